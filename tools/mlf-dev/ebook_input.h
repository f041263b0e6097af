// What the e-book commands hand the builder, made as the window's e-book export makes it: the
// options read off the book's design and the pictures the e-book can use.
#pragma once

#include <optional>
#include <vector>

#include "app_api/job_engine.h"
#include "epub/records.h"
#include "model/book.h"
#include "model/project.h"

namespace marrowleaf::dev {

// The export's options for the book's resolved design; prints the reason on failure (a broken
// built-in theme).
std::optional<epub::EpubOptions> design_epub_options(const model::Book& book, const app::EpubJobOptions& task);

// The e-book's pictures without those the engine cannot decode, except the cover (whose own
// findings name it); they view `pictures`.
epub::EbookPictures ebook_pictures(const model::Book& book, const std::vector<model::Asset>& pictures);

}  // namespace marrowleaf::dev
