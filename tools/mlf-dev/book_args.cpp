// Reading the book arguments shared by several commands.
#include "book_args.h"

#include "project_args.h"

#include "model/book_json.h"
#include "model/json_text.h"
#include "model/picture.h"

namespace marrowleaf::dev {

namespace json = model::json;

// Parsing and reading are separate steps, so a JSON syntax error and a value that is no valid book
// each print their own message. Nothing is added when read_file fails, as it has printed the
// reason itself.
std::optional<model::Book> read_book_arg(const std::string& path) {
  auto text = read_file(path);
  if (!text) return std::nullopt;
  auto value = json::parse(*text);
  if (!value) {
    fail(value.error().text());
    return std::nullopt;
  }
  auto book = model::read_book(*value);
  if (!book) {
    fail(book.error());
    return std::nullopt;
  }
  return std::move(*book);
}

std::optional<model::ProjectFile> load_project(const std::string& book_path,
                                               const std::vector<std::string>& assets) {
  auto text = read_file(book_path);
  if (!text) return std::nullopt;
  auto book = model::book_from_json(*text);
  if (!book.ok()) {
    fail(book.error().message());
    return std::nullopt;
  }
  model::ProjectFile project;
  project.book = std::move(book).value();
  project.meta.created_with = "Marrowleaf 0.2.0";
  // Pictures come after the book, so a bad book is reported before a bad --asset. A picture that
  // cannot be read fails the whole project.
  if (!read_asset_options(assets, project.assets)) return std::nullopt;
  return project;
}

std::optional<model::PrintTarget> target_option(ArgReader& reader) {
  model::PrintTarget target;
  target.bleed = reader.flag("bleed");
  if (auto name = reader.option("retailer")) {
    // "none" leaves the retailer empty but keeps the bleed flag read above, the same result as
    // leaving --retailer out.
    if (*name == "none") return target;
    for (std::size_t i = 0; i < 4; ++i) {
      // The position in the name table becomes the enum value, so the table and the enumerators
      // must keep the same order, and the bound of 4 must match both.
      if (*name == model::kRetailerNames[i]) target.retailer = static_cast<model::Retailer>(i);
    }
    if (!target.retailer) {
      fail("unknown retailer " + *name + " (kdp, ingram-spark, bod, generic or none)");
      return std::nullopt;
    }
  }
  return target;
}

}  // namespace marrowleaf::dev
