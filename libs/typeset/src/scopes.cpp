// Values of kind groups and single sections: checked against the theme's definitions, merged
// group first and section over it, with the colour cycle's turns and the fixed settings of a
// plain page; and the numbers the chapters and parts print.
#include "typeset/scopes.h"

#include <algorithm>
#include <limits>

namespace marrowleaf::typeset {
namespace {

using model::SectionKind;

// The order matters: kind_group picks by index, resolve_section_params keeps its four group lists
// in the same order, and the colour cycle skips entries 0 and 3.
constexpr std::string_view kGroups[] = {"front-matter", "chapters", "parts", "back-matter"};
// A section whose value for one of these differs from the book's sets section_heads in
// resolve_section_params.
constexpr std::string_view kHeadNames[] = {"folio", "head-verso", "head-recto", "head-style",
                                           "running-heads", "accent-colour", "edge-strip-colour"};

// Replaces the value where it stands or appends it, so a name already in the list does not appear
// twice. This is how section values win over group values.
void set_value(ParamList& list, std::string_view name, ParamValue value) {
  for (auto& [n, v] : list) {
    if (n == name) {
      v = std::move(value);
      return;
    }
  }
  list.emplace_back(std::string(name), std::move(value));
}

void remove_value(ParamList& list, std::string_view name) {
  list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& e) { return e.first == name; }), list.end());
}

// A missing value, or one that is not a choice, counts as not plain; a choice other than "off"
// counts as plain.
bool is_plain_page(const ParamList& list) {
  const ParamValue* v = find_value(list, "plain-page");
  const auto* choice = v ? std::get_if<ChoiceValue>(v) : nullptr;
  return choice && choice->value != "off";
}

// Lets callers skip resolving when no section stores values of its own.
bool any_section_style(const model::Book& book) {
  return std::any_of(book.sections.begin(), book.sections.end(), [](const auto& s) { return !s.style.empty(); });
}

bool contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

const json::Value* member(const json::Object& map, std::string_view key) {
  auto it = map.find(key);
  return it == map.end() ? nullptr : &it->second;
}

// Checks the form alone: an opener image is a name or false, so true is refused, and the other
// names kept apart need an array. Whether the names exist is checked in resolve_section_params.
bool shape_ok(std::string_view name, const json::Value& value) {
  if (name == "opener-image") return value.is_string() || (value.is_bool() && !value.as_bool());
  return value.is_array();
}

}  // namespace

std::string_view kind_group(SectionKind kind) {
  switch (kind) {
    case SectionKind::HalfTitle:
    case SectionKind::TitlePage:
    case SectionKind::Copyright:
    case SectionKind::Dedication:
    case SectionKind::Epigraph:
    case SectionKind::TableOfContents:
    case SectionKind::Foreword:
    case SectionKind::Preface: return kGroups[0];
    case SectionKind::Part: return kGroups[2];
    case SectionKind::Afterword:
    case SectionKind::Acknowledgments:
    case SectionKind::AboutTheAuthor:
    case SectionKind::AlsoBy: return kGroups[3];
    // Chapters and any kind not listed above share the chapters group, so a new section kind lands
    // here unless it gets a case.
    default: return kGroups[1];
  }
}

// Turns stored JSON into typed values for one group or section. Entries that cannot be used are
// left out with a warning, so one bad value does not cost the others and the value below it still
// applies.
ParamList resolve_scope(const json::Object& stored, const ScopePlace& place, const std::vector<ParamDef>& defs,
                        const std::vector<std::string_view>& apart, std::vector<ParamWarning>& warnings) {
  ParamList out;
  auto problem = [&](const std::string& name, ScopeProblem p) {
    warnings.push_back(warning::ScopeValue{place, name, std::move(p)});
  };
  for (const auto& [name, value] : stored) {
    // Names in apart never enter the result; they are checked for shape before the lookup, so they
    // need no definition in the theme.
    if (std::find(apart.begin(), apart.end(), name) != apart.end()) {
      if (!shape_ok(name, value)) problem(name, {ScopeProblem::Type::Invalid, value, 0, 0});
      continue;
    }
    const ParamDef* def = find_def(defs, name);
    if (!def) {
      problem(name, {ScopeProblem::Type::Unknown, {}, 0, 0});
      continue;
    }
    if (!def->allows(place.level)) {
      // Tells a setting that would work on a group from one that belongs to the whole book, so the
      // warning can name the right level.
      bool kind_only = place.level == Scope::Section && def->allows(Scope::Kind);
      problem(name, {kind_only ? ScopeProblem::Type::KindOnly : ScopeProblem::Type::BookOnly, {}, 0, 0});
      continue;
    }
    ValueOutcome outcome = value_from_json(*def, value);
    if (outcome.status == ValueOutcome::Status::Accepted) {
      out.emplace_back(name, std::move(*outcome.value));
    } else if (outcome.status == ValueOutcome::Status::Clamped) {
      // An out-of-range number is kept at the value it was brought to, and the warning carries
      // both: a stored 9 brought to 5 reports 9 and 5, and 5 is used.
      double used = value_to_json(*outcome.value).as_double();
      problem(name, {ScopeProblem::Type::OutOfRange, {}, value.as_double(), used});
      out.emplace_back(name, std::move(*outcome.value));
    } else {
      problem(name, {ScopeProblem::Type::Invalid, value, 0, 0});
    }
  }
  return out;
}

// Builds one list per section, in book order, holding just what differs in source from the book's
// values. The steps run in a fixed order: group, section, cycle colour, part clean-up, plain-page
// settings.
SectionParams resolve_section_params(const model::Book& book, const ResolvedDesign& design) {
  SectionParams out;
  const ParamValue* cycle_value = book_param(design, "accent-cycle");
  const auto* cycle = cycle_value ? std::get_if<ColoursValue>(cycle_value) : nullptr;
  const bool has_cycle = cycle && !cycle->values.empty();
  const auto& style = book.style;
  // With nothing to resolve, sections and book stay empty. Readers must allow for that, as
  // section_param does by returning null for an index past the end.
  if (!has_cycle && style.kinds.empty() && !any_section_style(book)) return out;

  const auto& defs = design.theme->manifest.params;
  std::optional<ParamList> group_lists[4];
  for (const auto& [key, map] : style.kinds) {
    auto g = std::find(std::begin(kGroups), std::end(kGroups), key);
    if (g == std::end(kGroups)) {
      out.warnings.push_back(warning::ScopeUnknownKind{key});
      continue;
    }
    group_lists[g - std::begin(kGroups)] =
        resolve_scope(map, ScopePlace{Scope::Kind, 0, key}, defs, {}, out.warnings);
  }

  // The names the book defines, against which the sections' references are checked below. If the
  // book defines none, each name a section gives is warned about.
  std::vector<std::string> opener_names, strip_names;
  if (const ParamValue* v = book_param(design, "opener-images")) {
    if (const auto* pictures = std::get_if<PicturesValue>(v)) {
      for (const auto& e : pictures->entries) opener_names.push_back(e.name);
    }
  }
  if (const ParamValue* v = book_param(design, "edge-strip-items")) {
    if (const auto* items = std::get_if<StripItemsValue>(v)) {
      for (const auto& i : items->items) strip_names.push_back(i.name);
    }
  }

  // Set apart for sections alone; in a group these names go through the theme's definitions like
  // any other.
  static const std::vector<std::string_view> kApart = {"opener-image", "edge-strip-items", "edge-strip-slots"};
  std::size_t counter = 0;
  out.sections.reserve(book.sections.size());
  for (std::size_t i = 0; i < book.sections.size(); ++i) {
    const auto& section = book.sections[i];
    const std::string_view group = kind_group(section.kind);
    const auto g = std::find(std::begin(kGroups), std::end(kGroups), group) - std::begin(kGroups);
    // A copy, since the changes below must not reach the other sections of the group.
    ParamList list = group_lists[g] ? *group_lists[g] : ParamList{};
    if (!section.style.empty()) {
      ParamList own = resolve_scope(section.style, ScopePlace{Scope::Section, i, {}}, defs, kApart, out.warnings);
      for (auto& [name, value] : own) set_value(list, name, std::move(value));
      const json::Value* opener = member(section.style, "opener-image");
      if (opener && opener->is_string() && !contains(opener_names, opener->as_string())) {
        out.warnings.push_back(warning::ScopeName{i, "opener-image", opener->as_string()});
      }
      const json::Value* items = member(section.style, "edge-strip-items");
      if (items && items->is_array()) {
        for (const auto& item : items->as_array()) {
          if (item.is_string() && !contains(strip_names, item.as_string())) {
            out.warnings.push_back(warning::ScopeName{i, "edge-strip-items", item.as_string()});
          }
        }
      }
    }
    // Front and back matter take no colour and use no turn. A part takes the colour of the chapter
    // after it without using the turn: with colours A and B, the run chapter, part, chapter,
    // chapter gets A, B, B, A.
    if (has_cycle && group != kGroups[0] && group != kGroups[3]) {
      const std::size_t next = section.kind == SectionKind::Part ? counter : counter + 1;
      // A colour set by the group or section stays, but a chapter still uses up its turn, so later
      // chapters keep their colours.
      if (!find_value(list, "accent-colour")) {
        list.emplace_back("accent-colour", ColourValue{cycle->values[counter % cycle->values.size()]});
      }
      counter = next;
    }
    // Parts cannot be plain pages. This must come before the test below, or a part would get the
    // fixed settings.
    if (section.kind == SectionKind::Part) {
      remove_value(list, "plain-page");
      remove_value(list, "plain-page-title");
    }
    // Applied after merging, so these settings win over what the group or section stored.
    if (is_plain_page(list)) {
      set_value(list, "initial", ChoiceValue{"none"});
      set_value(list, "lead-in", BoolValue{false});
      set_value(list, "block-paragraphs", BoolValue{true});
      set_value(list, "text-align", ChoiceValue{"ragged"});
    }
    out.sections.push_back(std::move(list));
  }

  out.book = design.values;
  for (const auto& list : out.sections) {
    for (const auto& [name, value] : list) {
      if (std::find(std::begin(kHeadNames), std::end(kHeadNames), name) == std::end(kHeadNames)) continue;
      // A name the book has no value for counts as a difference. Cycle colours are in the lists by
      // now, so an accent that differs from the book's sets the flag too.
      const ParamValue* book_value = find_value(out.book, name);
      if (!book_value || !param_values_equal(*book_value, value)) out.section_heads = true;
    }
  }
  return out;
}

const ParamValue* section_param(const SectionParams& params, std::size_t index, std::string_view name) {
  if (index >= params.sections.size()) return nullptr;
  return find_value(params.sections[index], name);
}

// Only group and section values count, so a colour cycle alone needs no work here. Warnings are
// dropped, and a design that does not resolve gives false throughout.
std::vector<bool> plain_page_sections(const model::Book& book) {
  std::vector<bool> out(book.sections.size(), false);
  if (book.style.kinds.empty() && !any_section_style(book)) return out;
  auto design = resolve_design(book.style);
  if (!design) return out;
  SectionParams params = resolve_section_params(book, *design);
  for (std::size_t i = 0; i < params.sections.size() && i < out.size(); ++i) {
    out[i] = is_plain_page(params.sections[i]);
  }
  return out;
}

// Chapters and parts count separately, and a part does not restart the chapters. For chapters set
// to auto, explicit 5, none and auto, expected is 1, 2, 6, 6 and the numbers are 1, 5, nothing, 6.
std::vector<SectionNumber> printed_section_numbers(const model::Book& book) {
  const std::vector<bool> plain = plain_page_sections(book);
  constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();
  std::uint32_t chapters = 0, parts = 0;
  std::vector<SectionNumber> out;
  out.reserve(book.sections.size());
  for (std::size_t i = 0; i < book.sections.size(); ++i) {
    const auto& section = book.sections[i];
    SectionNumber number;
    if (section.kind != SectionKind::Chapter && section.kind != SectionKind::Part) {
      out.push_back(number);
      continue;
    }
    std::uint32_t& counter = section.kind == SectionKind::Chapter ? chapters : parts;
    // At the largest value the count stays put, where adding one would wrap to 0.
    const std::uint32_t expected = counter == kMax ? kMax : counter + 1;
    number.expected = expected;
    model::Numbering numbering = section.numbering;
    // A plain page drops automatic numbering and leaves the counter alone; an explicit number is
    // still printed.
    if (plain[i] && numbering.kind == model::Numbering::Kind::Auto) numbering = model::Numbering::none();
    switch (numbering.kind) {
      case model::Numbering::Kind::Auto:
        counter = expected;
        number.number = expected;
        break;
      case model::Numbering::Kind::None:
        break;
      case model::Numbering::Kind::Explicit:
        // Later automatic numbers go on from here, even when this is lower than the count so far.
        counter = numbering.value;
        number.number = numbering.value;
        break;
    }
    out.push_back(number);
  }
  return out;
}

}  // namespace marrowleaf::typeset
