// Reading the book of a command from any of the forms the tool accepts.
#include "book_input.h"

#include <algorithm>

#include "import/manuscript.h"
#include "project_args.h"
#include "model/picture.h"

namespace marrowleaf::dev {

namespace {

// path is a copy, so lowering it does not touch the caller's string. Only A to Z are changed,
// independent of the locale: "Draft.DOCX" matches ".docx". The suffix itself must be given in
// lower case.
bool ends_with_lower(std::string path, std::string_view suffix) {
  std::transform(path.begin(), path.end(), path.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return path.ends_with(suffix);
}

}  // namespace

// The file name alone picks the reader; the content is not probed. Whatever has none of the known
// endings is opened as a project, so a mistyped ending shows up as a project error.
std::optional<BookInput> load_book_input(const std::string& path,
                                         const std::vector<std::string>& assets) {
  BookInput input;
  if (ends_with_lower(path, ".json")) {
    auto text = read_file(path);
    if (!text) return std::nullopt;
    auto book = model::book_from_json(*text);
    if (!book.ok()) {
      fail(book.error().message());
      return std::nullopt;
    }
    input.book = std::move(book).value();
  } else if (ends_with_lower(path, ".md") || ends_with_lower(path, ".markdown") ||
             ends_with_lower(path, ".docx")) {
    auto outcome = import::import_file(path);
    if (!outcome.ok()) {
      fail(import::manuscript_error_message(outcome.error()));
      return std::nullopt;
    }
    input.book = std::move(outcome->book);
    input.pictures = std::move(outcome->pictures);
    input.warnings = std::move(outcome->warnings);
    input.is_docx = ends_with_lower(path, ".docx");
  } else {
    auto project = model::open_project(path);
    if (!project.ok()) {
      fail(project.error().message());
      return std::nullopt;
    }
    // Must come before the move on the next line, because the target is worked out from the book
    // as well as the metadata.
    input.target = model::installed_print_target(project->meta, project->book);
    input.book = std::move(project->book);
    input.pictures = std::move(project->assets);
    input.is_project = true;
  }
  // Runs for each of the three forms, into the list that may already hold a manuscript's or a
  // project's pictures.
  if (!read_asset_options(assets, input.pictures)) return std::nullopt;
  return input;
}

// Keeps "nothing given" apart from "none given", unlike target_option(): with neither option given
// is nullopt, while --retailer none yields a target without retailer or bleed. --bleed alone also
// yields a whole target, with an empty retailer, so a caller can tell whether to replace a
// project's installed target.
bool read_target_options(ArgReader& reader, std::optional<model::PrintTarget>& given) {
  const bool bleed = reader.flag("bleed");
  const auto name = reader.option("retailer");
  given.reset();
  if (!bleed && !name) return true;
  model::PrintTarget target;
  target.bleed = bleed;
  if (name && *name != "none") {
    for (std::size_t i = 0; i < 4; ++i) {
      // The table index is cast to the enum, so names and enumerators must stay in the same order.
      if (*name == model::kRetailerNames[i]) target.retailer = static_cast<model::Retailer>(i);
    }
    if (!target.retailer) {
      fail("unknown retailer " + *name + " (kdp, ingram-spark, bod, generic or none)");
      return false;
    }
  }
  given = target;
  return true;
}

}  // namespace marrowleaf::dev
