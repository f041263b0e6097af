// Design data commands: the built-in themes and page types, checks of manifest and library
// texts, and (below) the resolution, upgrade and edit check of a book's design values.
#include <iostream>

#include "base/number_format.h"
#include "command.h"
#include "model/json_text.h"
#include "typeset/design.h"
#include "typeset/page_types.h"
#include "typeset/theme.h"

namespace marrowleaf::dev {
namespace {

namespace json = model::json;
using namespace marrowleaf::typeset;

json::Value words(const Words& w) {
  json::Object o;
  o.emplace("de", w.de);
  o.emplace("en", w.en);
  return json::Value(std::move(o));
}

int themes(const Args& args) {
  if (!args.empty()) return usage_error("themes");
  auto list = built_in_themes();
  if (!list) return fail(list.error().display());
  json::Array out;
  for (const auto& theme : *list) {
    json::Object o;
    o.emplace("id", theme.id);
    o.emplace("name", theme.manifest.name.en);
    o.emplace("definitions", json::Value(static_cast<std::uint64_t>(theme.manifest.params.size())));
    json::Array owned, fonts, trims;
    for (const auto& n : theme.manifest.owned) owned.emplace_back(n);
    for (const auto& f : theme.manifest.fonts) fonts.emplace_back(f);
    for (const auto& t : theme.manifest.trims) {
      trims.emplace_back(base::format_f32(t.width_mm) + "x" + base::format_f32(t.height_mm) + "mm");
    }
    o.emplace("owned", json::Value(std::move(owned)));
    o.emplace("fonts", json::Value(std::move(fonts)));
    o.emplace("trims", json::Value(std::move(trims)));
    out.emplace_back(std::move(o));
  }
  std::cout << json::to_pretty(json::Value(std::move(out))) << "\n";
  return kOk;
}

int page_type_list(const Args& args) {
  if (!args.empty()) return usage_error("page-types");
  auto list = page_types();
  if (!list) return fail(list.error().display());
  json::Array out;
  for (const auto& type : *list) {
    json::Object o;
    o.emplace("id", type.id);
    o.emplace("label", words(type.label));
    o.emplace("hint", words(type.hint));
    o.emplace("params", json::Value(type.params));
    out.emplace_back(std::move(o));
  }
  std::cout << json::to_pretty(json::Value(std::move(out))) << "\n";
  return kOk;
}

int check_manifest(const Args& args) {
  if (args.size() != 1) return usage_error("check-manifest");
  auto text = read_file(args[0]);
  if (!text) return kFailed;
  auto checked = check_manifest_text(*text);
  if (!checked) return fail(checked.error());
  std::cout << "ok\n";
  return kOk;
}

int check_library(const Args& args) {
  if (args.size() != 1) return usage_error("check-library");
  auto text = read_file(args[0]);
  if (!text) return kFailed;
  auto checked = check_library_text(*text);
  if (!checked) return fail(checked.error().display());
  std::cout << "ok\n";
  return kOk;
}

MLF_DEV_COMMAND("themes", "", "the built-in themes: id, name, definitions, owned names, fonts, trims", themes);
MLF_DEV_COMMAND("page-types", "", "the built-in page types", page_type_list);
MLF_DEV_COMMAND("check-manifest", "FILE", "check a theme manifest against the built-in parameter library",
                check_manifest);
MLF_DEV_COMMAND("check-library", "FILE", "check a parameter library text with the built-in manifests",
                check_library);

}  // namespace
}  // namespace marrowleaf::dev
