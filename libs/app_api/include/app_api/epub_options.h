// The e-book builder's options read off a book's resolved design: fonts, the additions to the
// theme's e-book style sheet, the book-level switches, the opener pictures and each section's
// departures from the book.
#pragma once

#include "app_api/job_engine.h"
#include "epub/records.h"
#include "model/book.h"
#include "typeset/design.h"

namespace marrowleaf::app {

// `design` is the book's resolved design (its theme set).
epub::EpubOptions build_epub_options(const EpubJobOptions& task, const model::Book& book,
                                     const typeset::ResolvedDesign& design);

}  // namespace marrowleaf::app
