// Reading the design files into their raw records under the shared TOML reading rules.
#include "raw_design.h"

namespace marrowleaf::typeset {
namespace {

using toml_in::Field;
using toml_in::Node;

// Position is the value here: read_param casts the index that read_name gives straight to
// ParamGroup, so the names must stand in the order of that enum's values. A name added or moved on
// one side alone would put parameters in the wrong group without an error.
constexpr std::string_view kRawGroupNames[] = {"page", "type", "chapters", "first-words",
                                            "breaks", "pictures", "heads", "special"};
// Unlike the lists around it, this one is not cast to an enum. The index is turned back into its
// name for kind_from_name, so the order is free, but each name must be one which that function
// knows, because its answer is dereferenced without a test.
constexpr std::string_view kRawKindNames[] = {"length", "number", "integer", "bool", "choice",
                                           "image", "pictures", "strip-items", "colour", "colours"};
// Cast by index to LengthUnit: "em" is at index 2 and becomes the unit whose value is 2.
constexpr std::string_view kRawUnitNames[] = {"pt", "mm", "em", "percent"};
// Cast by index to Scope, so the order must follow that enum as well.
constexpr std::string_view kRawScopeNames[] = {"book", "kind", "section"};

// Walks the table in the map's own order and gives one pair per key. Neither the parameter names
// nor the types of the values are checked here. The first value that is not an array ends the read
// with an error carrying its path.
Result<RawConditions, std::string> read_conditions_table(const Node& node, const std::string& path) {
  MLF_TRY(map, toml_in::read_map(node, path, "a table of parameter names to arrays of values"));
  RawConditions out;
  for (const auto& [key, value] : *map) {
    std::string at = toml_in::member_path(path, key);
    MLF_TRY(items, toml_in::read_array(*value, at, "an array of values"));
    std::vector<Node> values;
    // The nodes are copied because the parsed tree is a local of read_library or read_manifest and
    // is gone when they return; the pointers in `items` would then dangle.
    for (const Node* item : *items) values.push_back(*item);
    out.emplace_back(key, std::move(values));
  }
  return out;
}

// Reads one definition by position: fields[i] belongs to kFields[i] and is null when an optional
// key is absent. Keys marked true are dereferenced without a test, which relies on read_record
// having failed if one is missing. Checks that span several keys, such as `choices` against
// `type`, are not made here.
Result<RawParam, std::string> read_param(const Node& node, const std::string& path) {
  // The order is tied to the numeric indexes below. "unit" is 11 and "choices" is 12, so a key put
  // in before them shifts both, and the indexes in the body must change with it. A new key is
  // least trouble at the end.
  static constexpr Field kFields[] = {
      {"name", true},        {"group", true},        {"advanced", false},  {"part-of", false},
      {"label", true},       {"keywords", false},    {"hint", false},      {"type", true},
      {"default", false},    {"min", false},         {"max", false},       {"unit", false},
      {"choices", false},    {"choice-labels", false}, {"show-when", false}, {"show-when-any", false},
      {"enabled-when", false}, {"disabled-hint", false}, {"languages", false}, {"scopes", false}};
  MLF_TRY(f, toml_in::read_record(node, path, "a parameter definition", kFields));
  const auto& fields = *f;
  // Takes the key from the same table as the value, so the path in an error matches the field
  // being read as long as both use the same index.
  auto at = [&](std::size_t i) { return toml_in::member_path(path, kFields[i].key); };
  RawParam out;
  MLF_TRY(name, toml_in::read_string(*fields[0], at(0)));
  out.name = std::move(*name);
  MLF_TRY(group, toml_in::read_name(*fields[1], at(1), "group name", kRawGroupNames));
  out.group = static_cast<ParamGroup>(*group);
  // Kept as an unread node, like the default and the limits further down: a value of the wrong
  // type passes this point and has to be caught by whoever reads the node.
  if (fields[2]) out.advanced = *fields[2];
  if (fields[3]) {
    MLF_TRY(part_of, toml_in::read_string(*fields[3], at(3)));
    out.part_of = std::move(*part_of);
  }
  MLF_TRY(label, toml_in::read_words(*fields[4], at(4)));
  out.label = std::move(*label);
  if (fields[5]) {
    MLF_TRY(keywords, toml_in::read_keywords(*fields[5], at(5)));
    out.keywords = std::move(*keywords);
  }
  if (fields[6]) {
    MLF_TRY(hint, toml_in::read_words(*fields[6], at(6)));
    out.hint = std::move(*hint);
  }
  MLF_TRY(type, toml_in::read_name(*fields[7], at(7), "kind name", kRawKindNames));
  // The name was just matched against kRawKindNames, which is what makes the dereference valid.
  out.type = *kind_from_name(kRawKindNames[*type]);
  if (fields[8]) out.default_value = *fields[8];
  if (fields[9]) out.min = *fields[9];
  if (fields[10]) out.max = *fields[10];
  if (fields[11]) {
    MLF_TRY(unit, toml_in::read_name(*fields[11], at(11), "unit name", kRawUnitNames));
    out.unit = static_cast<LengthUnit>(*unit);
  }
  if (fields[12]) {
    MLF_TRY(choices, toml_in::read_strings(*fields[12], at(12)));
    out.choices = std::move(*choices);
  }
  if (fields[13]) {
    MLF_TRY(map, toml_in::read_map(*fields[13], at(13), "a table of choices to texts"));
    std::vector<std::pair<std::string, Words>> labels;
    // The keys are taken as they come; whether each is also listed in `choices` is not tested
    // here.
    for (const auto& [key, value] : *map) {
      MLF_TRY(words, toml_in::read_words(*value, toml_in::member_path(at(13), key)));
      labels.emplace_back(key, std::move(*words));
    }
    out.choice_labels = std::move(labels);
  }
  // The order matches keys 14, 15 and 16. With c = 1, fields[15] is "show-when-any" and its table
  // goes to out.show_when_any. Moving an entry on one side alone would swap the conditions without
  // an error.
  std::optional<RawConditions>* conditions[] = {&out.show_when, &out.show_when_any, &out.enabled_when};
  for (std::size_t c = 0; c < 3; ++c) {
    // An absent key leaves its optional unset, so later code can tell it from a table that was
    // written.
    if (!fields[14 + c]) continue;
    MLF_TRY(cond, read_conditions_table(*fields[14 + c], at(14 + c)));
    *conditions[c] = std::move(*cond);
  }
  if (fields[17]) {
    MLF_TRY(hint, toml_in::read_words(*fields[17], at(17)));
    out.disabled_hint = std::move(*hint);
  }
  if (fields[18]) {
    MLF_TRY(languages, toml_in::read_strings(*fields[18], at(18)));
    out.languages = std::move(*languages);
  }
  if (fields[19]) {
    MLF_TRY(items, toml_in::read_array(*fields[19], at(19), "an array of scope names"));
    std::vector<Scope> scopes;
    for (std::size_t i = 0; i < items->size(); ++i) {
      // The path carries the element's index, so an unknown scope is reported at its own place in
      // the array. A scope listed twice is kept twice.
      MLF_TRY(scope, toml_in::read_name(*(*items)[i], toml_in::element_path(at(19), i),
                                        "scope name", kRawScopeNames));
      scopes.push_back(static_cast<Scope>(*scope));
    }
    out.scopes = std::move(scopes);
  }
  return out;
}

// Keeps the order of the file. One bad definition fails the whole array, and names that occur
// twice are not looked for here.
Result<std::vector<RawParam>, std::string> read_params(const Node& node, const std::string& path) {
  MLF_TRY(items, toml_in::read_array(node, path, "an array of parameter definitions"));
  std::vector<RawParam> out;
  out.reserve(items->size());
  for (std::size_t i = 0; i < items->size(); ++i) {
    MLF_TRY(param, read_param(*(*items)[i], toml_in::element_path(path, i)));
    out.push_back(std::move(*param));
  }
  return out;
}

Result<RawPage, std::string> read_page(const Node& node, const std::string& path) {
  static constexpr Field kFields[] = {{"reference", true}, {"inside", true},        {"outside", true},
                                      {"top", true},       {"bottom", true},        {"header-ascent", true},
                                      {"footer-descent", true}};
  MLF_TRY(f, toml_in::read_record(node, path, "a page geometry", kFields));
  const auto& fields = *f;
  RawPage out;
  MLF_TRY(reference, toml_in::read_string(*fields[0], toml_in::member_path(path, "reference")));
  out.reference = std::move(*reference);
  // The six measures are copied as nodes, with no check of type or unit yet. As all seven keys are
  // required, none of these pointers is tested.
  out.inside = *fields[1];
  out.outside = *fields[2];
  out.top = *fields[3];
  out.bottom = *fields[4];
  out.header_ascent = *fields[5];
  out.footer_descent = *fields[6];
  return out;
}

}  // namespace

Result<std::vector<RawParam>, std::string> read_library(std::string_view text) {
  MLF_TRY(root, toml_in::parse(text));
  static constexpr Field kFields[] = {{"param", true}};
  MLF_TRY(fields, toml_in::read_record(*root, "", "a parameter library", kFields));
  // The path starts at "param" with no prefix, since the root record was read under an empty path.
  // The result owns its strings and nodes, so `root` may go at return.
  return read_params(*(*fields)[0], "param");
}

Result<RawManifest, std::string> read_manifest(std::string_view text) {
  MLF_TRY(root, toml_in::parse(text));
  static constexpr Field kFields[] = {{"name", true},  {"description", true}, {"fonts", true},
                                      {"trims", true}, {"page", true},        {"defaults", false},
                                      {"param", false}};
  MLF_TRY(f, toml_in::read_record(*root, "", "a theme manifest", kFields));
  const auto& fields = *f;
  RawManifest out;
  MLF_TRY(name, toml_in::read_words(*fields[0], "name"));
  out.name = std::move(*name);
  MLF_TRY(description, toml_in::read_words(*fields[1], "description"));
  out.description = std::move(*description);
  MLF_TRY(fonts, toml_in::read_strings(*fields[2], "fonts"));
  out.fonts = std::move(*fonts);
  MLF_TRY(trims, toml_in::read_strings(*fields[3], "trims"));
  out.trims = std::move(*trims);
  MLF_TRY(page, read_page(*fields[4], "page"));
  out.page = std::move(*page);
  if (fields[5]) {
    MLF_TRY(defaults, toml_in::read_map(*fields[5], "defaults", "a table of parameter names to values"));
    // The pairs take the map's order, on which the ascending order promised in the header rests.
    // Whether a name belongs to a parameter is not checked here.
    for (const auto& [key, value] : *defaults) out.defaults.emplace_back(key, *value);
  }
  // With no `param` key the list stays empty, which is a valid manifest that adds no parameters of
  // its own.
  if (fields[6]) {
    MLF_TRY(params, read_params(*fields[6], "param"));
    out.params = std::move(*params);
  }
  return out;
}

// Goes straight to the finished PageType, with no raw record between. The first bad entry fails
// the whole list; ids that occur twice are not looked for.
Result<std::vector<PageType>, std::string> read_page_types(std::string_view text) {
  MLF_TRY(root, toml_in::parse(text));
  static constexpr Field kRoot[] = {{"page-type", true}};
  MLF_TRY(rf, toml_in::read_record(*root, "", "a page-types file", kRoot));
  MLF_TRY(items, toml_in::read_array(*(*rf)[0], "page-type", "an array of page types"));
  static constexpr Field kFields[] = {{"id", true}, {"label", true}, {"hint", true}, {"params", true}};
  std::vector<PageType> out;
  for (std::size_t i = 0; i < items->size(); ++i) {
    std::string path = toml_in::element_path("page-type", i);
    MLF_TRY(f, toml_in::read_record(*(*items)[i], path, "a page type", kFields));
    const auto& fields = *f;
    PageType type;
    MLF_TRY(id, toml_in::read_string(*fields[0], toml_in::member_path(path, "id")));
    type.id = std::move(*id);
    MLF_TRY(label, toml_in::read_words(*fields[1], toml_in::member_path(path, "label")));
    type.label = std::move(*label);
    MLF_TRY(hint, toml_in::read_words(*fields[2], toml_in::member_path(path, "hint")));
    type.hint = std::move(*hint);
    MLF_TRY(params, toml_in::read_map(*fields[3], toml_in::member_path(path, "params"),
                                      "a table of parameter names to values"));
    // Converted to JSON here, so the page type holds no TOML nodes.
    for (const auto& [key, value] : *params) type.params.emplace(key, toml_in::to_json(*value));
    out.push_back(std::move(type));
  }
  return out;
}

}  // namespace marrowleaf::typeset
