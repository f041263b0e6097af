// The e-book export's options and pictures for the tool's commands.
#include "ebook_input.h"

#include "app_api/epub_options.h"
#include "command.h"
#include "epub/pictures.h"
#include "typeset/design.h"
#include "typeset/engine_base.h"

namespace marrowleaf::dev {

// Resolves the book's design into export options and filters its pictures; a design failure is
// printed here, so a caller that gets nullopt just returns its failure code.
std::optional<epub::EpubOptions> design_epub_options(const model::Book& book, const app::EpubJobOptions& task) {
  auto design = typeset::resolve_design(book.style);
  if (!design.ok()) {
    fail(design.error().display());
    return std::nullopt;
  }
  return app::build_epub_options(task, book, *design);
}

epub::EbookPictures ebook_pictures(const model::Book& book, const std::vector<model::Asset>& pictures) {
  // Passed as a callback, so epub::ebook_pictures chooses the pictures while the typesetting
  // engine judges whether it can read one.
  const auto unreadable = [](const model::Asset& p) { return typeset::check_picture(p); };
  return epub::ebook_pictures(book, pictures, unreadable);
}

}  // namespace marrowleaf::dev
