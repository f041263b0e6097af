// The kinds and JSON forms of the warnings of design resolution.
#include "typeset/design.h"

namespace marrowleaf::typeset {
namespace {

json::Value trim_json(float w, float h) {
  json::Object o;
  o.emplace("height_mm", static_cast<double>(h));
  o.emplace("width_mm", static_cast<double>(w));
  return json::Value(std::move(o));
}

json::Value place_json(const ScopePlace& at) {
  json::Object o;
  o.emplace("level", scope_name(at.level));
  if (at.level == Scope::Section) {
    o.emplace("index", json::Value(static_cast<std::uint64_t>(at.index)));
  } else {
    o.emplace("kind", at.kind);
  }
  return json::Value(std::move(o));
}

json::Value problem_json(const ScopeProblem& p) {
  static constexpr std::string_view kNames[] = {"invalid", "unknown", "book-only", "kind-only", "out-of-range"};
  json::Object o;
  o.emplace("kind", kNames[static_cast<int>(p.type)]);
  if (p.type == ScopeProblem::Type::Invalid) o.emplace("value", p.value);
  if (p.type == ScopeProblem::Type::OutOfRange) {
    o.emplace("value", p.stored);
    o.emplace("used", p.used);
  }
  return json::Value(std::move(o));
}

}  // namespace

std::string_view warning_kind(const ParamWarning& w) {
  static constexpr std::string_view kKinds[] = {"unknown-theme", "out-of-range",       "invalid",
                                                "unknown-param", "list-entries",       "scope-unknown-kind",
                                                "scope-value",   "scope-name",         "unsupported-trim",
                                                "trim-out-of-range"};
  return kKinds[w.index()];
}

json::Value warning_to_json(const ParamWarning& w) {
  json::Object o;
  o.emplace("kind", warning_kind(w));
  std::visit(
      [&](const auto& v) {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, warning::UnknownTheme>) {
          o.emplace("requested", v.requested);
          o.emplace("used", v.used);
        } else if constexpr (std::is_same_v<V, warning::OutOfRange>) {
          o.emplace("param", v.param);
          o.emplace("value", v.value);
          o.emplace("used", v.used);
        } else if constexpr (std::is_same_v<V, warning::Invalid>) {
          o.emplace("param", v.param);
          o.emplace("value", v.value);
          o.emplace("used", v.used);
        } else if constexpr (std::is_same_v<V, warning::UnknownParam>) {
          o.emplace("param", v.param);
        } else if constexpr (std::is_same_v<V, warning::ListEntries>) {
          o.emplace("param", v.param);
          o.emplace("dropped", json::Value(v.dropped));
        } else if constexpr (std::is_same_v<V, warning::ScopeUnknownKind>) {
          o.emplace("name", v.name);
        } else if constexpr (std::is_same_v<V, warning::ScopeValue>) {
          o.emplace("at", place_json(v.at));
          o.emplace("param", v.param);
          o.emplace("problem", problem_json(v.problem));
        } else if constexpr (std::is_same_v<V, warning::ScopeName>) {
          o.emplace("index", json::Value(v.index));
          o.emplace("key", v.key);
          o.emplace("name", v.name);
        } else if constexpr (std::is_same_v<V, warning::UnsupportedTrim>) {
          o.emplace("height_mm", static_cast<double>(v.height_mm));
          o.emplace("width_mm", static_cast<double>(v.width_mm));
        } else {
          o.emplace("height_mm", static_cast<double>(v.height_mm));
          o.emplace("used", trim_json(v.used.width_mm, v.used.height_mm));
          o.emplace("width_mm", static_cast<double>(v.width_mm));
        }
      },
      w);
  return json::Value(std::move(o));
}

}  // namespace marrowleaf::typeset
