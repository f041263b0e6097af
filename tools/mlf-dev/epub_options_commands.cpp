// mlf-dev epub-options: the options the e-book export would hand the builder for a book, as JSON.
#include <iostream>

#include "app_api/epub_options.h"
#include "book_args.h"
#include "command.h"
#include "epub/epub.h"
#include "epub/options_json.h"

using namespace marrowleaf;
using namespace marrowleaf::dev;

namespace {

// Prints as JSON the options an e-book export would start from, by resolving the book's design and
// passing it with the command's own settings to the shared option builder; no e-book is made.
int epub_options(const Args& args) {
  ArgReader reader(args);
  const bool kindle = reader.flag("kindle");
  const auto modified = reader.option("modified");
  const auto rest = reader.positional();
  if (!rest || rest->size() != 1 || reader.bad()) return usage_error("epub-options");
  // A wrong time is refused before the book is loaded. The clock's own time, used when the option
  // is absent, does not pass through this check.
  if (modified && !epub::valid_modified(*modified)) return fail("--modified wants YYYY-MM-DDTHH:MM:SSZ");
  auto project = load_project((*rest)[0], {});
  if (!project) return kFailed;
  auto design = typeset::resolve_design(project->book.style);
  if (!design.ok()) return fail(design.error().display());
  const app::EpubJobOptions task{modified ? *modified : model::utc_timestamp(), std::nullopt, kindle};
  std::cout << epub::epub_options_to_json(app::build_epub_options(task, project->book, *design)) << "\n";
  return kOk;
}

}  // namespace

MLF_DEV_COMMAND("epub-options", "BOOK.json [--kindle] [--modified TIME]",
                "print the e-book options the export takes from the book's design, as JSON", epub_options);
