// Names of the parameter vocabulary, value equality, and the JSON form of a definition.
#include "typeset/params.h"

#include <algorithm>

namespace marrowleaf::typeset {
namespace {

// Translates the enums and kinds of the parameter vocabulary to their names and back, and offers
// lookups over definitions. Each table is indexed by the enum's number or the variant's index, so
// its order must match the declaration: a name inserted in the wrong place would shift the later
// ones without a compile error. Names are matched exactly, and an unknown one gives nullopt.
constexpr std::string_view kGroupNames[] = {"page", "type", "chapters", "first-words",
                                            "breaks", "pictures", "heads", "special"};
constexpr std::string_view kScopeNames[] = {"book", "kind", "section"};
constexpr std::string_view kUnitNames[] = {"pt", "mm", "em", "percent"};
// The order here is shared with the alternatives of ParamKind, read through index(), and with the
// cases in kind_from_name.
constexpr std::string_view kKindNames[] = {"length", "number", "integer", "bool", "choice",
                                           "image", "pictures", "strip-items", "colour", "colours"};

template <typename E, std::size_t N>
std::optional<E> from_name(const std::string_view (&names)[N], std::string_view name) {
  // The position found is cast straight to the enum: "mm" stands at index 1 of the units and gives
  // the LengthUnit with the number 1.
  for (std::size_t i = 0; i < N; ++i) {
    if (names[i] == name) return static_cast<E>(i);
  }
  return std::nullopt;
}

}  // namespace

std::string_view group_name(ParamGroup group) { return kGroupNames[static_cast<int>(group)]; }
std::optional<ParamGroup> group_from_name(std::string_view name) {
  return from_name<ParamGroup>(kGroupNames, name);
}
std::string_view scope_name(Scope scope) { return kScopeNames[static_cast<int>(scope)]; }
std::optional<Scope> scope_from_name(std::string_view name) { return from_name<Scope>(kScopeNames, name); }
std::string_view unit_name(LengthUnit unit) { return kUnitNames[static_cast<int>(unit)]; }
std::optional<LengthUnit> unit_from_name(std::string_view name) {
  return from_name<LengthUnit>(kUnitNames, name);
}

std::string_view kind_name(const ParamKind& kind) { return kKindNames[kind.index()]; }

std::optional<ParamKind> kind_from_name(std::string_view name) {
  for (std::size_t i = 0; i < std::size(kKindNames); ++i) {
    if (kKindNames[i] != name) continue;
    // A variant's alternative cannot be picked by a runtime index, hence the switch. The kind
    // returned is default-constructed, without values from a definition. The last case is the
    // default, so a name added to the table needs a case of its own or it would yield ColoursKind.
    switch (i) {
      case 0: return LengthKind{};
      case 1: return NumberKind{};
      case 2: return IntegerKind{};
      case 3: return BoolKind{};
      case 4: return ChoiceKind{};
      case 5: return ImageKind{};
      case 6: return PicturesKind{};
      case 7: return StripItemsKind{};
      case 8: return ColourKind{};
      default: return ColoursKind{};
    }
  }
  return std::nullopt;
}

bool is_picture_or_list(const ParamKind& kind) {
  return std::holds_alternative<ImageKind>(kind) || std::holds_alternative<PicturesKind>(kind) ||
         std::holds_alternative<StripItemsKind>(kind) || std::holds_alternative<ColoursKind>(kind);
}

bool ParamDef::allows(Scope scope) const {
  // An empty list of scopes allows none, not all.
  return std::find(scopes.begin(), scopes.end(), scope) != scopes.end();
}

const ParamDef* find_def(const std::vector<ParamDef>& defs, std::string_view name) {
  for (const auto& def : defs) {
    // The first match wins. The pointer refers into the caller's vector and is valid only until
    // that vector is changed or destroyed.
    if (def.name == name) return &def;
  }
  return nullptr;
}

}  // namespace marrowleaf::typeset
