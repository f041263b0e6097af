// Reading the book arguments shared by several commands.
#include "book_args.h"

#include "model/book_json.h"
#include "model/json_text.h"
#include "model/picture.h"

namespace marrowleaf::dev {

namespace json = model::json;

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
  for (const std::string& option : assets) {
    const auto eq = option.find('=');
    if (eq == std::string::npos) {
      fail("--asset wants ID=PATH, got " + option);
      return std::nullopt;
    }
    auto bytes = read_file(option.substr(eq + 1));
    if (!bytes) return std::nullopt;
    model::Asset asset;
    asset.id = option.substr(0, eq);
    const auto kind = model::picture_kind(*bytes);
    asset.media_type = kind.accepted ? std::string(kind.media_type) : "application/octet-stream";
    if (auto size = model::picture_size(*bytes)) {
      asset.width_px = size->width_px;
      asset.height_px = size->height_px;
      asset.dpi = size->dpi;
    }
    asset.bytes = std::move(*bytes);
    project.assets.push_back(std::move(asset));
  }
  return project;
}

std::optional<model::PrintTarget> target_option(ArgReader& reader) {
  model::PrintTarget target;
  target.bleed = reader.flag("bleed");
  if (auto name = reader.option("retailer")) {
    if (*name == "none") return target;
    for (std::size_t i = 0; i < 4; ++i) {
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
