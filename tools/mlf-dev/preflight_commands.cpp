// mlf-dev commands of the print preflight: the metadata findings of a book, and the whole
// preflight of a book or project against a folder compiled as its layout.
#include <algorithm>
#include <iostream>

#include "book_args.h"
#include "command.h"
#include "layout_folder.h"
#include "model/json_text.h"
#include "typeset/finding_json.h"
#include "typeset/layout.h"
#include "typeset/pdf.h"
#include "typeset/preflight.h"

namespace marrowleaf::dev {
namespace {

using namespace marrowleaf::typeset;

int metadata_command(const Args& args) {
  if (args.size() != 1) return usage_error("metadata-findings");
  auto book = read_book_arg(args[0]);
  if (!book) return kFailed;
  std::cout << findings_json(metadata_findings(book->metadata)) << "\n";
  return kOk;
}

bool ends_with(const std::string& s, std::string_view tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

int preflight_command(const Args& args) {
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

  model::ProjectFile project;
  model::PrintTarget project_target;
  if (ends_with(input, ".json")) {
    auto loaded = load_project(input, assets);
    if (!loaded) return kFailed;
    project = std::move(*loaded);
  } else {
    if (!assets.empty()) return usage_error("preflight");
    auto opened = model::open_project(input);
    if (!opened.ok()) return fail(opened.error().message());
    project = std::move(opened).value();
    project_target = model::installed_print_target(project.meta, project.book);
  }
  if (sets_target) project_target = *target;

  if (!layout_dir) {
    return fail("preflight without --layout typesets the book, which this build cannot do yet; give --layout DIR");
  }
  std::optional<PageSetup> setup;
  if (setup_path) {
    setup = read_setup(*setup_path);
    if (!setup) return kFailed;
  }
  const auto doc = compile_folder(*layout_dir, project.assets);
  if (!doc) return kFailed;
  const LayoutMarks marks = read_marks(*doc);
  const std::vector<std::string> labels = page_labels(*doc, marks.body_start);
  std::string pdf;
  if (pdf_path) {
    auto bytes = read_file(*pdf_path);
    if (!bytes) return kFailed;
    pdf = std::move(*bytes);
  } else {
    auto written = write_pdf(*doc, Sources{project.book.style.theme, "", "", {}});
    if (!written.ok()) return fail(written.error().log ? written.error().log->details : "the PDF cannot be written");
    pdf = std::move(written).value();
  }
  const PreflightLayout layout{*doc, labels, marks.tables, marks.contents_pages, setup, project_target};
  std::cout << findings_json(preflight_print(project.book, project.assets, layout, pdf)) << "\n";
  return kOk;
}

MLF_DEV_COMMAND("metadata-findings", "BOOK.json", "the metadata findings of a book, in step order, as JSON",
                metadata_command);
MLF_DEV_COMMAND("preflight",
                "BOOK.json|PROJECT [--asset ID=PATH]... [--retailer R] [--bleed] [--layout DIR] [--setup FILE] "
                "[--pdf FILE]",
                "the print preflight's sorted findings of a book against a compiled layout, as JSON", preflight_command);

}  // namespace
}  // namespace marrowleaf::dev
