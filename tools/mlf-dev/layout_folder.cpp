// Compiling a folder of Typst sources for the layout and preflight commands, and reading a page
// setup from JSON.
#include "layout_folder.h"

#include <algorithm>
#include <filesystem>
#include <iostream>

#include "command.h"
#include "model/json_text.h"
#include "typeset/diagnostics.h"
#include "typeset/engine_base.h"

namespace marrowleaf::dev {

namespace fs = std::filesystem;
using namespace marrowleaf::typeset;

// Asset ids are bare file names, so a picture is known by "map.png" and not by its path. Only
// regular files directly inside the folder are taken; one unreadable file discards the whole list,
// so a caller gets a complete set or nullopt.
std::optional<std::vector<model::Asset>> folder_pictures(const std::string& dir) {
  std::vector<model::Asset> pictures;
  std::error_code ec;
  const fs::path assets = fs::path(dir) / "assets";
  if (!fs::is_directory(assets, ec)) return pictures;
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(assets, ec)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  // directory_iterator gives entries in no specified order; sorting makes the list the same for
  // the same files.
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    auto bytes = read_file(file.string());
    if (!bytes) return std::nullopt;
    model::Asset asset;
    asset.id = file.filename().string();
    asset.bytes = std::move(*bytes);
    pictures.push_back(std::move(asset));
  }
  return pictures;
}

// Builds a world from main.typ, the two optional texts and the pictures, then compiles it. The
// world must outlive the compile step, because diagnostics are rendered against its sources.
std::optional<Document> compile_folder(const std::string& dir, const std::vector<model::Asset>& pictures,
                                       std::vector<std::string>* warnings) {
  const fs::path root = dir;
  auto main = read_file((root / "main.typ").string());
  if (!main) return std::nullopt;
  // A missing or unreadable optional file becomes empty text, which leaves main.typ as the one
  // required source.
  auto optional_text = [&](const char* name) {
    std::error_code ec;
    return fs::is_regular_file(root / name, ec) ? read_file((root / name).string()).value_or("") : "";
  };
  std::vector<PictureView> views;
  for (const model::Asset& a : pictures) views.push_back({a.id, a.bytes});
  BookWorld world(engine_base(),
                  make_generated_sources(*main, optional_text("params.typ"), optional_text("theme.typ")),
                  std::move(views));
  CompileOutcome out = compile_world(world);
  if (!out.document) {
    std::cerr << engine_diagnostics_text(world.sources(), out.diagnostics);
    return std::nullopt;
  }
  if (warnings != nullptr) {
    // Diagnostics can accompany a finished document. Errors are skipped here, and each warning is
    // rendered alone so that it becomes its own string in the list.
    for (const EngineDiagnostic& d : out.diagnostics) {
      if (!d.error) warnings->push_back(engine_diagnostics_text(world.sources(), {d}));
    }
  }
  // The document is a member of a local, which return would copy; the explicit move avoids that.
  return std::move(out.document);
}

// Keys that are absent keep the defaults of PageSetup. Wrongly typed numbers are gathered through
// ok, so one run can report several, while a bad page_count or bleed returns at once.
std::optional<PageSetup> read_setup(const std::string& path) {
  auto refuse = [&](const std::string& why) -> std::optional<PageSetup> {
    fail(path + ": " + why);
    return std::nullopt;
  };
  auto text = read_file(path);
  if (!text) return std::nullopt;
  auto value = model::json::parse(*text);
  if (!value) return refuse(value.error().text());
  if (!value->is_object()) return refuse("a page setup is a JSON object");
  PageSetup setup;
  bool ok = true;
  // The value is cast to the type of the target field. An absent key leaves the field alone, but a
  // JSON null is refused as not a number.
  auto number = [&](const model::json::Value& object, const char* key, auto& out) {
    const auto* v = object.find(key);
    if (v == nullptr) return;
    if (!v->is_number()) {
      refuse(std::string(key) + " is not a number");
      ok = false;
      return;
    }
    out = static_cast<std::remove_reference_t<decltype(out)>>(v->as_double());
  };
  number(*value, "width_mm", setup.width_mm);
  number(*value, "height_mm", setup.height_mm);
  number(*value, "margin_inside", setup.margin_inside);
  number(*value, "margin_outside", setup.margin_outside);
  number(*value, "margin_top", setup.margin_top);
  number(*value, "margin_bottom", setup.margin_bottom);
  number(*value, "header_ascent", setup.header_ascent);
  number(*value, "footer_descent", setup.footer_descent);
  number(*value, "hang_inside", setup.hang_inside);
  number(*value, "hang_outside", setup.hang_outside);
  if (const auto* count = value->find("page_count")) {
    if (!count->is_unsigned()) return refuse("page_count is not a count");
    setup.page_count = count->as_unsigned();
  }
  // An empty object still sets a bleed, with the defaults of PageBleed; null and an absent key
  // both leave setup.bleed untouched.
  if (const auto* bleed = value->find("bleed"); bleed != nullptr && !bleed->is_null()) {
    if (!bleed->is_object()) return refuse("bleed is an object or null");
    PageBleed b;
    number(*bleed, "size_mm", b.size_mm);
    if (const auto* inside = bleed->find("inside")) {
      if (!inside->is_bool()) return refuse("bleed.inside is not a boolean");
      b.inside = inside->as_bool();
    }
    setup.bleed = b;
  }
  // Tested after the last number, so that a bad bleed.size_mm is caught as well.
  if (!ok) return std::nullopt;
  return setup;
}

}  // namespace marrowleaf::dev
