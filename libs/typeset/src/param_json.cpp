// The JSON form of a parameter definition for the design views: fields in declaration order,
// absent optionals as null, the kind as an object whose first key is "type".
#include "typeset/param_json.h"

#include "model/json_text.h"

namespace marrowleaf::typeset {
namespace {

// Streams one parameter definition to a JSON writer, with a small helper for each shape that
// recurs. A helper writes exactly one complete value, so it has to be called straight after a key
// or inside an array; a helper that wrote nothing would leave a key without a value. For that
// reason missing optionals become null instead of being left out, and the outer object has the
// same keys for every definition. write_param_def sets the order of the keys and hands the nested
// parts to the helpers.
void words(json::Writer& w, const Words& words) {
  w.begin_object();
  w.key("en");
  w.string(words.en);
  w.key("de");
  w.string(words.de);
  w.end_object();
}

void optional_words(json::Writer& w, const std::optional<Words>& value) {
  if (value) words(w, *value);
  else w.null();
}

void strings(json::Writer& w, const std::vector<std::string>& list) {
  w.begin_array();
  for (const auto& s : list) w.string(s);
  w.end_array();
}

void scopes(json::Writer& w, const std::vector<Scope>& list) {
  w.begin_array();
  for (Scope s : list) w.string(scope_name(s));
  w.end_array();
}

// An absent map becomes null. Otherwise each parameter name leads to an array, even for a single
// value, and the values keep their JSON type: {"frame": [true]} holds a boolean, not the text
// "true".
void conditions(json::Writer& w, const std::optional<ConditionMap>& map) {
  if (!map) {
    w.null();
    return;
  }
  w.begin_object();
  for (const auto& [name, values] : *map) {
    w.key(name);
    w.begin_array();
    for (const auto& v : values) w.value(v);
    w.end_array();
  }
  w.end_object();
}

void kind(json::Writer& w, const ParamKind& kind) {
  w.begin_object();
  w.key("type");
  w.string(kind_name(kind));
  // The branches are chosen at compile time, since fields such as k.unit exist only in some of the
  // kinds. Kinds without a branch, namely image, pictures, strip-items and colours, write nothing
  // here, so their object holds just "type". A new kind with a default needs its own branch, as
  // the compiler will not report its absence.
  std::visit(
      [&](const auto& k) {
        using K = std::decay_t<decltype(k)>;
        // The caller passes the function that writes a value, so the same key order serves
        // decimals and integers.
        auto range = [&](auto def, auto min, auto max, auto put) {
          w.key("default");
          put(def);
          w.key("min");
          put(min);
          w.key("max");
          put(max);
        };
        auto f64 = [&](double d) { w.number_f64(d); };
        if constexpr (std::is_same_v<K, LengthKind>) {
          w.key("unit");
          w.string(unit_name(k.unit));
          range(k.default_value, k.min, k.max, f64);
        } else if constexpr (std::is_same_v<K, NumberKind>) {
          range(k.default_value, k.min, k.max, f64);
        } else if constexpr (std::is_same_v<K, IntegerKind>) {
          // Integers keep their own writer call: a detour through double would lose digits above
          // 2^53, where 9007199254740993 becomes 9007199254740992.
          range(k.default_value, k.min, k.max, [&](std::int64_t i) { w.number(i); });
        } else if constexpr (std::is_same_v<K, BoolKind>) {
          w.key("default");
          w.boolean(k.default_value);
        } else if constexpr (std::is_same_v<K, ChoiceKind>) {
          w.key("default");
          w.string(k.default_value);
          w.key("choices");
          strings(w, k.choices);
        } else if constexpr (std::is_same_v<K, ColourKind>) {
          w.key("default");
          w.string(k.default_value);
        }
      },
      kind);
  w.end_object();
}

}  // namespace

void write_param_def(json::Writer& w, const ParamDef& def) {
  w.begin_object();
  w.key("name");
  w.string(def.name);
  w.key("group");
  w.string(group_name(def.group));
  // A list of scopes, not a flag; with no scopes it is written as [].
  w.key("advanced");
  scopes(w, def.advanced);
  w.key("part_of");
  if (def.part_of) w.string(*def.part_of);
  else w.null();
  w.key("label");
  words(w, def.label);
  w.key("keywords");
  if (def.keywords) {
    w.begin_object();
    w.key("en");
    strings(w, def.keywords->en);
    w.key("de");
    strings(w, def.keywords->de);
    w.end_object();
  } else {
    w.null();
  }
  w.key("hint");
  optional_words(w, def.hint);
  w.key("kind");
  kind(w, def.kind);
  w.key("choice_labels");
  // Written as an object even when there are no labels, so a reader gets {} here and not null.
  w.begin_object();
  for (const auto& [choice, label] : def.choice_labels) {
    w.key(choice);
    words(w, label);
  }
  w.end_object();
  w.key("show_when");
  conditions(w, def.show_when);
  w.key("show_when_any");
  conditions(w, def.show_when_any);
  w.key("enabled_when");
  conditions(w, def.enabled_when);
  w.key("disabled_hint");
  optional_words(w, def.disabled_hint);
  w.key("languages");
  strings(w, def.languages);
  w.key("scopes");
  scopes(w, def.scopes);
  w.end_object();
}

}  // namespace marrowleaf::typeset
