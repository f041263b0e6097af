// The EPUB 3 builder: one book, its pictures and the options in; the bytes of the e-book out.
// Opens no file and reads no clock.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"
#include "epub/pictures.h"
#include "epub/records.h"
#include "model/project.h"

namespace marrowleaf::epub {

struct EpubError {
  enum class Kind { InvalidModified, InvalidIdentifier, Zip, Io };
  Kind kind = Kind::InvalidModified;
  std::string text;  // InvalidModified: the given time; Zip and Io: the writer's message
  bool operator==(const EpubError&) const = default;
};

std::string epub_error_message(const EpubError& error);

struct BuiltEpub {
  std::string bytes;
  std::string identifier;
  std::vector<std::string> spine;     // document ids in reading order
  std::vector<std::string> pictures;  // archive paths below OEBPS, in order
  std::vector<std::string> fonts;     // file names, in order
};

// The archive bytes with what went into it.
Result<BuiltEpub, EpubError> build_epub_package(const model::Book& book,
                                                const std::vector<model::Asset>& pictures,
                                                const EpubOptions& options);
// The same from pictures already made into the e-book's (`ebook_pictures`).
Result<BuiltEpub, EpubError> build_epub_from(const model::Book& book, const EbookPictures& pictures,
                                             const EpubOptions& options);
// The archive bytes.
Result<std::string, EpubError> build_epub(const model::Book& book,
                                          const std::vector<model::Asset>& pictures,
                                          const EpubOptions& options);

// The time must be "YYYY-MM-DDTHH:MM:SSZ" with month, day, hour, minute and second in range.
bool valid_modified(std::string_view text);

}  // namespace marrowleaf::epub
