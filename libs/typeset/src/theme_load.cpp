// A theme manifest checked step by step against the parameter library: defaults, texts,
// fonts, trims, every definition (in the library's order, then the manifest's), their
// references and the page geometry. The first failing step gives the message.
#include "theme_load.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "base/unicode.h"
#include "param_checks.h"

namespace marrowleaf::typeset {
namespace {

// Reads one side of a trim. std::from_chars accepts no leading space or plus sign, and the whole
// text must be used up, so `6 ` and `9x2` both fail. It does accept a minus sign, `inf` and `nan`,
// hence the tests for finite and above 0.
std::optional<float> read_side(std::string_view text) {
  if (text.empty()) return std::nullopt;
  float value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (!std::isfinite(value) || !(value > 0)) return std::nullopt;
  return value;
}

Result<double, std::string> read_length(const toml_in::Node& node, std::string_view field) {
  double value = 0;
  if (node.is_integer()) {
    value = static_cast<double>(node.integer);
  } else if (node.is_float()) {
    value = node.number;
  } else {
    return err(bt(field) + " must be a number");
  }
  // TOML floats can be written as `inf` or `nan`, so a value of the right type still needs this
  // test before it reaches the margin sums.
  if (!std::isfinite(value)) return err(bt(field) + " must be finite");
  if (!(value > 0)) return err(bt(field) + " must be above 0");
  return value;
}

}  // namespace

// Cuts the unit off the end, splits the rest at the first `x` and scales both sides to
// millimetres: `6x9in` gives 152.4 by 228.6. A second `x` lands in the height text, where
// read_side refuses it.
std::optional<model::TrimSize> parse_trim(std::string_view text) {
  // For a shorter text size() - 2 would wrap around and substr would throw.
  if (text.size() < 2) return std::nullopt;
  std::string_view unit = text.substr(text.size() - 2);
  float factor = 0;
  if (unit == "mm") factor = 1.0f;
  else if (unit == "cm") factor = 10.0f;
  else if (unit == "in") factor = 25.4f;
  else return std::nullopt;
  std::string_view rest = text.substr(0, text.size() - 2);
  std::size_t x = rest.find('x');
  if (x == std::string_view::npos) return std::nullopt;
  auto width = read_side(rest.substr(0, x));
  auto height = read_side(rest.substr(x + 1));
  if (!width || !height) return std::nullopt;
  return model::TrimSize{*width * factor, *height * factor};
}

Result<std::vector<model::TrimSize>, std::string> parse_trims(const std::vector<std::string>& texts) {
  std::vector<model::TrimSize> out;
  for (const auto& text : texts) {
    auto trim = parse_trim(text);
    if (!trim) return err("trim " + bt(text) + ": expected e.g. `6x9in` or `148x210mm`");
    out.push_back(*trim);
  }
  return out;
}

Result<PageGeometry, std::string> check_page_geometry(const RawPage& page) {
  auto reference = parse_trim(page.reference);
  if (!reference) return err("reference " + bt(page.reference) + ": expected e.g. `6x9in` or `148x210mm`");
  PageGeometry out;
  out.reference = *reference;
  // Rows must stay in the order of kNames, since the loop uses one index for both: the row gives
  // source and target, the name goes into the message.
  const std::pair<const toml_in::Node*, double*> lengths[] = {
      {&page.inside, &out.inside},   {&page.outside, &out.outside},
      {&page.top, &out.top},         {&page.bottom, &out.bottom},
      {&page.header_ascent, &out.header_ascent}, {&page.footer_descent, &out.footer_descent}};
  constexpr std::string_view kNames[] = {"inside", "outside", "top", "bottom", "header-ascent", "footer-descent"};
  for (std::size_t i = 0; i < 6; ++i) {
    MLF_TRY(value, read_length(*lengths[i].first, kNames[i]));
    *lengths[i].second = *value;
  }
  if (out.outside > out.inside) return err(std::string("`inside` must be at least `outside`"));
  const double width = static_cast<double>(reference->width_mm);
  const double height = static_cast<double>(reference->height_mm);
  // Both sums must stay strictly below half the side. For `6x9in` the limits are 76.2 mm across
  // and 114.3 mm down, so 40 + 36 passes and 40 + 37 fails.
  if (!(out.inside + out.outside < width / 2) || !(out.top + out.bottom < height / 2)) {
    return err(std::string("the margins leave less than half the page for text"));
  }
  return out;
}

Result<LoadedTheme, std::string> load_theme(const std::vector<RawParam>& library, std::string_view text) {
  MLF_TRY(manifest, read_manifest(text));
  LoadedTheme out;
  for (const auto& [key, value] : manifest->defaults) out.manifest.owned.push_back(key);
  for (const auto& key : out.manifest.owned) {
    // Only library names count here, so a [defaults] key naming one of the manifest's own params
    // is refused.
    bool known = std::any_of(library.begin(), library.end(), [&](const RawParam& p) { return p.name == key; });
    if (!known) return err(bt(key) + " in [defaults] is not a parameter of the library");
  }
  std::vector<RawParam> raws;
  raws.reserve(library.size() + manifest->params.size());
  for (const auto& param : library) {
    // The default is replaced on the copy, which leaves the shared library untouched and lets
    // check_param below judge the new value like any other.
    raws.push_back(param);
    for (const auto& [key, value] : manifest->defaults) {
      if (key == param.name) raws.back().default_value = value;
    }
  }
  for (auto& param : manifest->params) raws.push_back(std::move(param));

  if (auto m = check_words(manifest->name, "name")) return err(*m);
  if (auto m = check_words(manifest->description, "description")) return err(*m);
  if (manifest->fonts.empty() || std::any_of(manifest->fonts.begin(), manifest->fonts.end(), [](const std::string& f) {
        return base::unicode::trim_white_space(f).empty();
      })) {
    return err(std::string("`fonts` must list at least one family, none empty"));
  }
  if (manifest->trims.empty()) return err(std::string("`trims` is empty"));
  MLF_TRY(trims, parse_trims(manifest->trims));

  auto& defs = out.manifest.params;
  defs.reserve(raws.size());
  for (const auto& raw : raws) {
    auto def = check_param(raw);
    if (!def) return err("param " + bt(raw.name) + ": " + def.error());
    // Library definitions come first in raws, so a manifest param that reuses a library name ends
    // here too; it cannot override one.
    if (find_def(defs, def->name)) return err("param " + bt(def->name) + " is defined twice");
    if (auto m = check_engine_param(*def)) return err("param " + bt(raw.name) + ": " + *m);
    defs.push_back(std::move(*def));
  }
  // Links need a second pass: a definition may refer to one that comes later, so defs has to be
  // complete first.
  for (const auto& def : defs) {
    if (auto m = check_param_links(def, defs)) return err("param " + bt(def.name) + ": " + *m);
  }
  auto page = check_page_geometry(manifest->page);
  if (!page) return err("[page]: " + page.error());
  // Moving out of the manifest waits until every check has passed its last read of these fields.
  out.manifest.name = std::move(manifest->name);
  out.manifest.description = std::move(manifest->description);
  out.manifest.fonts = std::move(manifest->fonts);
  out.manifest.trims = std::move(*trims);
  out.page = *page;
  return out;
}

}  // namespace marrowleaf::typeset
