// The checks of one parameter definition, in their fixed order: name, texts, fields of other
// kinds, the kind's own fields, choice labels, hints, languages, scopes, advanced, conditions.
#include "param_checks.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "base/unicode.h"
#include "typeset/design.h"

namespace marrowleaf::typeset {
namespace {

// Turns the raw fields of one parameter into a ParamDef, or returns the message of the first rule
// they break. check_param drives the work: it looks at the name and texts, lets check_kind settle
// the default and its range, and then checks the optional fields against the kind and scopes
// settled so far. Nothing is kept between calls, and the ParamDef is filled only once every check
// has passed. check_engine_param is a separate step that takes a finished ParamDef and tests its
// kind by name.
bool blank(std::string_view text) { return base::unicode::trim_white_space(text).empty(); }

// Each piece between hyphens must start with a letter and go on with letters or digits.
// `body-size` passes, while `size-2` fails because its second piece starts with a digit.
bool is_kebab_case(std::string_view name) {
  if (name.empty()) return false;
  std::size_t start = 0;
  while (true) {
    std::size_t end = name.find('-', start);
    std::string_view piece = name.substr(start, end == std::string_view::npos ? name.npos : end - start);
    if (piece.empty() || !(piece[0] >= 'a' && piece[0] <= 'z')) return false;
    for (char c : piece) {
      if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    }
    if (end == std::string_view::npos) return true;
    // After a trailing hyphen this equals the name's size, which substr still accepts; the empty
    // piece it gives is then refused, as is the one in `a--b`.
    start = end + 1;
  }
}

std::optional<std::string> check_keyword_list(const std::vector<std::string>& words, std::string_view lang) {
  if (words.empty()) return "`keywords` is empty in " + bt(lang);
  std::vector<std::string> seen;
  for (const auto& word : words) {
    if (blank(word)) return "`keywords` has an empty word in " + bt(lang);
    // Trimming can only shorten the word, so equal sizes prove that there was nothing to trim.
    if (base::unicode::trim_white_space(word).size() != word.size()) {
      return "`keywords` word " + bt(word) + " in " + bt(lang) + " has spaces around it";
    }
    // Repeats are found without regard to case, so `Font` after `font` is refused; the message
    // still quotes the word as it was written.
    std::string lower = base::unicode::lower_case(word);
    if (std::find(seen.begin(), seen.end(), lower) != seen.end()) {
      return "`keywords` lists " + bt(word) + " twice in " + bt(lang);
    }
    seen.push_back(std::move(lower));
  }
  return std::nullopt;
}

bool is_language_code(std::string_view code) {
  if (code.size() < 2 || code.size() > 3) return false;
  return std::all_of(code.begin(), code.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

// Both ends belong to the range, and `min` may equal `max`. The order of the ends is tested first,
// because with crossed ends every default would be reported as outside.
template <typename T>
std::optional<std::string> check_range(T min, T max, T def, auto text) {
  if (min > max) return "`min` " + text(min) + " is above `max` " + text(max);
  if (def < min || def > max) return "`default` " + text(def) + " is outside " + text(min) + "..=" + text(max);
  return std::nullopt;
}

// std::to_string is overloaded and cannot be passed for an `auto` parameter, so check_range gets
// this single function instead.
std::string int_text(std::int64_t n) { return std::to_string(n); }

// The kind's own fields (step 6).
Result<ParamKind, std::string> check_kind(const RawParam& raw) {
  // Shared by lengths and plain numbers. A length runs it before its unit test, so a bad number is
  // reported ahead of a missing unit.
  auto number_kind = [&]() -> Result<NumberKind, std::string> {
    MLF_TRY(def, read_number_field(raw.default_value, "default"));
    MLF_TRY(min, read_number_field(raw.min, "min"));
    MLF_TRY(max, read_number_field(raw.max, "max"));
    if (auto m = check_range(*min, *max, *def, message_number)) return err(*m);
    return NumberKind{*def, *min, *max};
  };
  // The case numbers are positions in the ParamKind variant, and check_param relies on the same
  // positions. Reordering the variant's alternatives means changing both places.
  switch (raw.type.index()) {
    case 0: {
      MLF_TRY(n, number_kind());
      if (!raw.unit) return err(std::string("a length needs a `unit`"));
      return ParamKind(LengthKind{*raw.unit, n->default_value, n->min, n->max});
    }
    case 1: {
      MLF_TRY(n, number_kind());
      return ParamKind(*n);
    }
    case 2: {
      MLF_TRY(def, read_integer_field(raw.default_value, "default"));
      MLF_TRY(min, read_integer_field(raw.min, "min"));
      MLF_TRY(max, read_integer_field(raw.max, "max"));
      if (auto m = check_range(*min, *max, *def, int_text)) return err(*m);
      return ParamKind(IntegerKind{*def, *min, *max});
    }
    case 3:
      if (!raw.default_value || !raw.default_value->is_bool()) {
        return err(std::string("`default` must be true or false"));
      }
      return ParamKind(BoolKind{raw.default_value->boolean});
    case 4: {
      if (!raw.choices || raw.choices->empty()) return err(std::string("a choice needs `choices`"));
      const auto& choices = *raw.choices;
      // Each choice is searched for among those before it, hence the start at 1. In a, b, a the
      // third finds the first and is refused.
      for (std::size_t i = 1; i < choices.size(); ++i) {
        if (std::find(choices.begin(), choices.begin() + static_cast<std::ptrdiff_t>(i), choices[i]) !=
            choices.begin() + static_cast<std::ptrdiff_t>(i)) {
          return err(std::string("`choices` lists a value twice"));
        }
      }
      if (!raw.default_value || !raw.default_value->is_string() ||
          std::find(choices.begin(), choices.end(), raw.default_value->text) == choices.end()) {
        return err(std::string("`default` must be one of `choices`"));
      }
      return ParamKind(ChoiceKind{raw.default_value->text, choices});
    }
    case 5:
      if (raw.default_value) return err(std::string("an image has no `default`: absent means none"));
      return ParamKind(ImageKind{});
    case 8: {
      std::optional<std::string> colour;
      // What read_colour returns is stored, not the text as written. A missing or non-string
      // default leaves `colour` empty and gets the same message as text that is no colour.
      if (raw.default_value && raw.default_value->is_string()) colour = read_colour(raw.default_value->text);
      if (!colour) return err(std::string("`default` must be a colour like \"#8a2b1c\""));
      return ParamKind(ColourKind{std::move(*colour)});
    }
    default:
      if (raw.default_value) return err(std::string("a list has no `default`: absent means empty"));
      // Nothing needs converting for these kinds, so the type as read becomes the kind.
      return raw.type;
  }
}

// `true` stands for all of the parameter's scopes, and `false` or an absent field for none. With
// scopes book and kind, `true` gives both, while a list naming `section` is refused.
Result<std::vector<Scope>, std::string> check_advanced(const RawParam& raw, const std::vector<Scope>& scopes) {
  if (!raw.advanced) return std::vector<Scope>{};
  const toml_in::Node& node = *raw.advanced;
  if (node.is_bool()) return node.boolean ? scopes : std::vector<Scope>{};
  if (!node.is_array()) return err(std::string("`advanced` is true, false or a list of scopes (`[\"book\"]`)"));
  if (node.items.empty()) return err(std::string("`advanced` lists no scope; leave it out or write `false`"));
  std::vector<Scope> out;
  for (const auto& item : node.items) {
    std::optional<Scope> scope;
    if (item.is_string()) scope = scope_from_name(item.text);
    if (!scope) {
      return err("`advanced` lists " + toml_in::toml_text(item) + ", which is no scope (`book`, `kind`, `section`)");
    }
    if (std::find(out.begin(), out.end(), *scope) != out.end()) {
      return err(std::string("`advanced` lists a scope twice"));
    }
    if (std::find(scopes.begin(), scopes.end(), *scope) == scopes.end()) {
      return err("`advanced` lists " + toml_in::toml_text(item) + ", which is not in its `scopes`");
    }
    out.push_back(*scope);
  }
  return out;
}

}  // namespace

// Fixed notation never shows an exponent, and a whole value has no decimal point: 12.0 becomes
// "12". Even the longest double needs fewer than 400 characters here, so the conversion cannot run
// out of room.
std::string message_number(double value) {
  char buffer[400];
  auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed).ptr;
  return std::string(buffer, end);
}

std::optional<std::string> check_words(const Words& words, std::string_view field) {
  if (blank(words.en)) return bt(field) + " is empty in `en`";
  if (blank(words.de)) return bt(field) + " is empty in `de`";
  return std::nullopt;
}

// The first failing check returns, so the order decides which message a definition with several
// mistakes gets.
Result<ParamDef, std::string> check_param(const RawParam& raw) {
  if (!is_kebab_case(raw.name)) return err(std::string("the name must be kebab-case (`body-size`)"));
  if (auto m = check_words(raw.label, "label")) return err(*m);
  if (raw.hint) {
    if (auto m = check_words(*raw.hint, "hint")) return err(*m);
  }
  if (raw.keywords) {
    if (auto m = check_keyword_list(raw.keywords->en, "en")) return err(*m);
    if (auto m = check_keyword_list(raw.keywords->de, "de")) return err(*m);
  }
  const std::size_t type = raw.type.index();
  const bool numeric = type <= 2;
  // Fields that belong to another kind are refused rather than ignored, and this happens before
  // check_kind reads any of them.
  if (!numeric && (raw.min || raw.max)) return err(std::string("`min` and `max` are only for numbers"));
  if (type != 0 && raw.unit) return err(std::string("`unit` is only for lengths"));
  const bool is_choice = std::holds_alternative<ChoiceKind>(raw.type);
  if (!is_choice && raw.choices) return err(std::string("`choices` is only for choices"));
  MLF_TRY(kind, check_kind(raw));

  std::map<std::string, Words, std::less<>> labels;
  if (raw.choice_labels) {
    if (!is_choice) return err(std::string("`choice-labels` is only for choices"));
    for (const auto& [key, words] : *raw.choice_labels) labels.emplace(key, words);
  }
  // Labels and choices must match both ways. Choices a and b with labels a and c fail first on the
  // missing b. A choice without any `choice-labels` fails here too, since check_kind guarantees at
  // least one choice.
  if (const auto* choice = std::get_if<ChoiceKind>(&*kind)) {
    for (const auto& c : choice->choices) {
      if (labels.find(c) == labels.end()) return err("`choice-labels` lacks " + bt(c));
    }
    for (const auto& [key, words] : labels) {
      if (std::find(choice->choices.begin(), choice->choices.end(), key) == choice->choices.end()) {
        return err("`choice-labels` has " + bt(key) + ", which is not one of `choices`");
      }
    }
    for (const auto& [key, words] : labels) {
      if (auto m = check_words(words, "choice-labels." + key)) return err(*m);
    }
  }

  if (raw.enabled_when) {
    if (!raw.disabled_hint) return err(std::string("`enabled-when` needs a `disabled-hint`"));
    if (auto m = check_words(*raw.disabled_hint, "disabled-hint")) return err(*m);
  } else if (raw.disabled_hint) {
    return err(std::string("`disabled-hint` is only for `enabled-when`"));
  }

  // Stays empty when the field is absent, which means every book; that is why a written empty list
  // is refused.
  std::vector<std::string> languages;
  if (raw.languages) {
    if (raw.languages->empty()) return err(std::string("`languages` is empty; leave it out for every book"));
    for (const auto& code : *raw.languages) {
      if (!is_language_code(code)) {
        return err("language " + bt(code) + ": expected a lowercase primary subtag such as `de`");
      }
    }
    for (std::size_t i = 0; i < raw.languages->size(); ++i) {
      for (std::size_t j = 0; j < i; ++j) {
        if ((*raw.languages)[i] == (*raw.languages)[j]) return err(std::string("`languages` lists a language twice"));
      }
    }
    languages = *raw.languages;
  }

  // A parameter that names no scopes belongs to the book alone.
  std::vector<Scope> scopes{Scope::Book};
  if (raw.scopes) {
    const auto& s = *raw.scopes;
    auto has = [&](Scope x) { return std::find(s.begin(), s.end(), x) != s.end(); };
    if (s.empty() || !has(Scope::Book)) return err(std::string("`scopes` must list `book`"));
    for (std::size_t i = 0; i < s.size(); ++i) {
      for (std::size_t j = 0; j < i; ++j) {
        if (s[i] == s[j]) return err(std::string("`scopes` lists a scope twice"));
      }
    }
    // Together with the rules above this leaves three sets: book; book and kind; or all three
    // scopes. The order they were written in is kept.
    if (has(Scope::Section) && !has(Scope::Kind)) {
      return err(std::string("`scopes` lists `section` only together with `kind`"));
    }
    // `book` is required and repeats are already refused, so a size of 1 means exactly `book`.
    if (is_picture_or_list(*kind) && s.size() != 1) {
      return err(std::string("a picture or a list is the book's: `scopes` can only be `book`"));
    }
    scopes = s;
  }
  // Has to follow the scopes, because `advanced = true` copies them and a list is checked against
  // them.
  MLF_TRY(advanced, check_advanced(raw, scopes));
  if (raw.show_when && raw.show_when_any) {
    return err(std::string("a parameter has `show-when` or `show-when-any`, not both"));
  }
  if (raw.part_of && *raw.part_of == raw.name) return err(std::string("`part-of` names the parameter itself"));
  MLF_TRY(show_when, read_conditions("show-when", raw.show_when));
  MLF_TRY(show_when_any, read_conditions("show-when-any", raw.show_when_any));
  MLF_TRY(enabled_when, read_conditions("enabled-when", raw.enabled_when));

  ParamDef def;
  def.name = raw.name;
  def.group = raw.group;
  def.advanced = std::move(*advanced);
  def.part_of = raw.part_of;
  def.label = raw.label;
  def.keywords = raw.keywords;
  def.hint = raw.hint;
  // The kind is moved out only here, after the last check that reads it; `choice` above points
  // into it and must not be used from here on.
  def.kind = std::move(*kind);
  def.choice_labels = std::move(labels);
  def.show_when = std::move(*show_when);
  def.show_when_any = std::move(*show_when_any);
  def.enabled_when = std::move(*enabled_when);
  def.disabled_hint = raw.disabled_hint;
  def.languages = std::move(languages);
  def.scopes = std::move(scopes);
  return def;
}

// Names outside this chain pass with whatever kind they have.
std::optional<std::string> check_engine_param(const ParamDef& def) {
  const std::string_view name = def.name;
  bool fits = true;
  if (name == "body-size") {
    // get_if gives nullptr for another kind, so the test below it fails without reading a unit.
    const auto* length = std::get_if<LengthKind>(&def.kind);
    fits = length && length->unit == LengthUnit::Pt;
  } else if (name == "large-print") {
    fits = std::holds_alternative<BoolKind>(def.kind);
  } else if (name == "hyphenation") {
    fits = std::holds_alternative<ChoiceKind>(def.kind);
  } else if (name == "hyphen-left" || name == "hyphen-right") {
    fits = std::holds_alternative<IntegerKind>(def.kind);
  } else if (name == "german-quotes") {
    const auto* choice = std::get_if<ChoiceKind>(&def.kind);
    // A subset is enough: offering only `guillemets` fits, but one further value makes the
    // parameter unfit.
    fits = choice && std::all_of(choice->choices.begin(), choice->choices.end(), [](const std::string& c) {
             return c == "low-high" || c == "guillemets";
           });
  }
  if (fits) return std::nullopt;
  return "the engine reads this parameter and needs another type (see `ENGINE_PARAMS`)";
}

}  // namespace marrowleaf::typeset
