// The design files as read, before their content is checked: a parameter definition, the
// parameter library, a theme manifest with its page, and the page-types file.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "toml_reader.h"
#include "typeset/page_types.h"
#include "typeset/params.h"

namespace marrowleaf::typeset {

// A condition as written: parameter name to the listed values, ascending byte order.
using RawConditions = std::vector<std::pair<std::string, std::vector<toml_in::Node>>>;

struct RawParam {
  std::string name;
  ParamGroup group = ParamGroup::Page;
  std::optional<toml_in::Node> advanced;
  std::optional<std::string> part_of;
  Words label;
  std::optional<Keywords> keywords;
  std::optional<Words> hint;
  ParamKind type;  // the kind named by `type`, attributes not yet read
  std::optional<toml_in::Node> default_value;
  std::optional<toml_in::Node> min;
  std::optional<toml_in::Node> max;
  std::optional<LengthUnit> unit;
  std::optional<std::vector<std::string>> choices;
  std::optional<std::vector<std::pair<std::string, Words>>> choice_labels;
  std::optional<RawConditions> show_when;
  std::optional<RawConditions> show_when_any;
  std::optional<RawConditions> enabled_when;
  std::optional<Words> disabled_hint;
  std::optional<std::vector<std::string>> languages;
  std::optional<std::vector<Scope>> scopes;
};

struct RawPage {
  std::string reference;
  toml_in::Node inside, outside, top, bottom, header_ascent, footer_descent;
};

struct RawManifest {
  Words name;
  Words description;
  std::vector<std::string> fonts;
  std::vector<std::string> trims;
  RawPage page;
  std::vector<std::pair<std::string, toml_in::Node>> defaults;  // ascending byte order
  std::vector<RawParam> params;
};

// Each gives the TOML reader's text on failure (no file name in front).
Result<std::vector<RawParam>, std::string> read_library(std::string_view text);
Result<RawManifest, std::string> read_manifest(std::string_view text);
Result<std::vector<PageType>, std::string> read_page_types(std::string_view text);

}  // namespace marrowleaf::typeset
