// mlf-dev commands of the print preflight: the metadata findings of a book, and the whole
// preflight of a book or project against a folder compiled as its layout.
#include <algorithm>
#include <iostream>

#include "book_args.h"
#include "book_input.h"
#include "command.h"
#include "layout_folder.h"
#include "model/json_text.h"
#include "typeset/compile.h"
#include "typeset/finding_json.h"
#include "typeset/layout.h"
#include "typeset/pdf.h"
#include "typeset/preflight.h"
#include "typeset/engine_base.h"
#include "typeset/typeset.h"

namespace marrowleaf::dev {
namespace {

using namespace marrowleaf::typeset;

// Prints print preflight findings as JSON, either from a book's metadata alone or from the whole
// laid-out book. The full command settles its input, pictures, print target and optional page
// setup first, then takes its layout from one of two sources: the typesetting engine or a compiled
// folder. Both routes fill a PreflightLayout, get their PDF through the same lambda and end in
// preflight_print. A failure returns before the findings are printed, so standard output never
// holds half a result.
int metadata_command(const Args& args) {
  if (args.size() != 1) return usage_error("metadata-findings");
  auto book = read_book_arg(args[0]);
  if (!book) return kFailed;
  std::cout << findings_json(metadata_findings(book->metadata)) << "\n";
  return kOk;
}

int preflight_command(const Args& args) {
  // Looks at the raw arguments because target_option yields a target even when neither option was
  // given; this flag tells a chosen target from a default one.
  const bool sets_target = std::any_of(args.begin(), args.end(), [](const std::string& a) {
    return a == "--retailer" || a == "--bleed";
  });
  ArgReader reader(args);
  const auto assets = reader.options("asset");
  const auto layout_dir = reader.option("layout");
  const auto setup_path = reader.option("setup");
  const auto pdf_path = reader.option("pdf");
  auto target = target_option(reader);
  if (!target) return kUsage;
  const auto rest = reader.positional();
  if (!rest || rest->size() != 1) return usage_error("preflight");
  const std::string& input = rest->front();

  auto loaded = load_book_input(input, assets);
  if (!loaded) return kFailed;
  // The command line replaces the loaded target as a whole: with --bleed alone, the retailer also
  // comes from target_option and not from the input.
  const model::PrintTarget print_target = sets_target ? *target : loaded->target;

  std::optional<PageSetup> setup;
  if (setup_path) {
    setup = read_setup(*setup_path);
    if (!setup) return kFailed;
  }
  // With --pdf the given file is checked and the document is not written out at all. An empty
  // result means the reason has already been reported, so callers just return kFailed.
  auto read_pdf = [&](const Document& doc, const Sources& sources) -> std::optional<std::string> {
    if (pdf_path) return read_file(*pdf_path);
    auto written = write_pdf(doc, sources);
    if (!written.ok()) {
      fail(written.error().log ? written.error().log->details : "the PDF cannot be written");
      return std::nullopt;
    }
    return std::move(written).value();
  };
  std::vector<Finding> findings;
  if (!layout_dir) {
    // The book as the print export sets it.
    auto output = typeset::typeset(engine_base(), loaded->book, loaded->pictures, print_target.bleed,
                                   print_target.retailer, std::nullopt, {});
    if (!output.ok()) {
      std::cerr << render_log_text(output.error());
      return kFailed;
    }
    const auto pdf = read_pdf(output->document, output->sources);
    if (!pdf) return kFailed;
    // A setup given with --setup wins over the one the engine used. The folder branch has no such
    // fallback and passes on an empty setup when the option is absent.
    const std::optional<PageSetup> used = setup ? setup : std::optional<PageSetup>(output->setup);
    const PreflightLayout layout{output->document, output->page_labels, output->tables,
                                 output->contents_pages, used, print_target, layout_settled(output->warnings)};
    findings = preflight_print(loaded->book, loaded->pictures, layout, *pdf);
  } else {
    std::vector<std::string> warnings;
    const auto doc = compile_folder(*layout_dir, loaded->pictures, &warnings);
    if (!doc) return kFailed;
    // One unsettled warning is enough to make the layout unsettled; a compile without warnings
    // counts as settled, since all_of is true for an empty list.
    const bool settled = std::all_of(warnings.begin(), warnings.end(), [](const std::string& w) { return layout_settled(w); });
    // The marks come first because page_labels needs the start of the body from them.
    const LayoutMarks marks = read_marks(*doc);
    const std::vector<std::string> labels = page_labels(*doc, marks.body_start);
    const auto pdf = read_pdf(*doc, Sources{loaded->book.style.theme, "", "", {}});
    if (!pdf) return kFailed;
    const PreflightLayout layout{*doc, labels, marks.tables, marks.contents_pages, setup, print_target, settled};
    findings = preflight_print(loaded->book, loaded->pictures, layout, *pdf);
  }
  std::cout << findings_json(findings) << "\n";
  return kOk;
}

MLF_DEV_COMMAND("metadata-findings", "BOOK.json", "the metadata findings of a book, in step order, as JSON",
                metadata_command);
MLF_DEV_COMMAND("preflight",
                "BOOK.json|MANUSCRIPT|PROJECT [--asset ID=PATH]... [--retailer R] [--bleed] [--layout DIR] "
                "[--setup FILE] [--pdf FILE]",
                "the print preflight's sorted findings of a book, typeset or against a compiled layout, as JSON",
                preflight_command);

}  // namespace
}  // namespace marrowleaf::dev
