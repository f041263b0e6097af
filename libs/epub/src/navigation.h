// The navigation of the e-book: the contents page, the navigation document with its landmarks,
// and the NCX, all built from the groups of documents and the listed sub-headings.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "epub/pictures.h"
#include "epub/records.h"

namespace marrowleaf::epub {

struct TocEntry {
  std::string id;    // "toc-{n}"
  std::string text;  // plain text, trimmed
  std::vector<TocEntry> children;
};

struct TocGroup {
  const EpubDocument* head = nullptr;
  std::vector<const EpubDocument*> children;
};

// The listed sub-headings of a section document, numbered as the block writer numbers them.
// Entries whose text would be written empty are left out, their children taking their place.
std::vector<TocEntry> heading_entries(std::uint8_t toc_depth, const EpubDocument& document,
                                      const model::Book& book);
std::vector<TocGroup> toc_groups(const std::vector<EpubDocument>& documents, const model::Book& book);
unsigned ncx_group_depth(const TocGroup& group, std::uint8_t toc_depth, const model::Book& book);

std::string write_contents_document(const DocumentContext& context,
                                    const std::vector<EpubDocument>& documents);
std::string write_nav_document(const DocumentContext& context,
                               const std::vector<EpubDocument>& documents);
std::string write_ncx(const DocumentContext& context, const std::vector<EpubDocument>& documents,
                      std::string_view identifier, unsigned depth);

}  // namespace marrowleaf::epub
