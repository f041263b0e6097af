// The reading documents of an e-book: which documents a book becomes, in which order, with
// their ids, file names, titles and texts, and the pictures and style classes they used.
#pragma once

#include <string>
#include <vector>

#include "epub/pictures.h"
#include "epub/records.h"
#include "model/project.h"

namespace marrowleaf::epub {

struct EbookDocuments {
  DocumentContext context;
  std::vector<EpubDocument> documents;
  std::vector<std::string> texts;  // one per document, same order
  PictureRegistry pictures;
  StyleRegistry styles;
  bool has_cover = false;
};

// Writes every document of the book. The book and options must outlive the result.
EbookDocuments write_documents(const model::Book& book, const std::vector<model::Asset>& assets,
                               const EpubOptions& options);
// The same from pictures already made into the e-book's, which must outlive the result too.
EbookDocuments write_documents_from(const model::Book& book, const EbookPictures& pictures,
                                    const EpubOptions& options);

// The chapter number of every section (plain pages with automatic numbering count none).
std::vector<std::optional<std::uint32_t>> ebook_section_numbers(const model::Book& book,
                                                                const EpubOptions& options);

}  // namespace marrowleaf::epub
