// The package document (metadata, manifest, spine) and the book's identifier.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "epub/records.h"

namespace marrowleaf::epub {

struct EpubItem {
  std::string id;
  std::string href;
  std::string media_type;
  std::optional<std::string> properties{};
};

struct PackageInput {
  std::string_view lang_tag;
  std::string_view identifier;
  std::string_view title;
  std::optional<std::string> subtitle;
  std::vector<std::string> authors;
  std::optional<std::string> publisher;
  std::vector<std::string> rights;  // the copyright line and the rights text, when given
  std::string_view modified;
  bool has_cover = false;
  std::vector<EpubItem> items;
  const std::vector<EpubDocument>* documents = nullptr;
  const std::vector<std::string>* texts = nullptr;  // the documents' texts, same order
};

std::string write_package_document(const PackageInput& input);

// "urn:uuid:" and the name-based UUID of the title, authors and language as stored.
std::string book_uuid(const model::Metadata& metadata);

}  // namespace marrowleaf::epub
