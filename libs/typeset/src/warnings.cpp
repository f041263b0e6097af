// The kinds and JSON forms of the warnings of design resolution.
#include "model/json_text.h"
#include "typeset/design.h"

namespace marrowleaf::typeset {
namespace {

// Writes two members into an object the caller has already opened and will close, so it can serve
// both the outer warning and the nested "used" object.
void trim(json::Writer& w, float width, float height) {
  w.key("width_mm");
  w.number_f32(width);
  w.key("height_mm");
  w.number_f32(height);
}

// A section is told apart by its index, while the other levels are named by their kind; the reader
// of the JSON must look at "level" first to know which key follows.
void write_scope_place(json::Writer& w, const ScopePlace& at) {
  w.begin_object();
  w.key("level");
  w.string(scope_name(at.level));
  if (at.level == Scope::Section) {
    w.key("index");
    w.number(static_cast<std::uint64_t>(at.index));
  } else {
    w.key("kind");
    w.string(at.kind);
  }
  w.end_object();
}

void problem(json::Writer& w, const ScopeProblem& p) {
  // Looked up by the number of the problem type, so the order here must match the order of
  // ScopeProblem::Type.
  static constexpr std::string_view kNames[] = {"invalid", "unknown", "book-only", "kind-only", "out-of-range"};
  w.begin_object();
  w.key("problem");
  w.string(kNames[static_cast<int>(p.type)]);
  // An invalid value is written as the JSON it was stored as, since it may be of any type. An
  // out-of-range one gives two numbers, the stored and the used, and the other types have only
  // their name.
  if (p.type == ScopeProblem::Type::Invalid) {
    w.key("value");
    w.value(p.value);
  } else if (p.type == ScopeProblem::Type::OutOfRange) {
    w.key("value");
    w.number_f64(p.stored);
    w.key("used");
    w.number_f64(p.used);
  }
  w.end_object();
}

}  // namespace

// The variant's index picks the name, so this table must list the names in the order of the
// alternatives in ParamWarning. Adding or moving an alternative without changing the table would
// mislabel warnings with no compile error.
std::string_view warning_kind(const ParamWarning& w) {
  static constexpr std::string_view kKinds[] = {"unknown-theme", "out-of-range",       "invalid",
                                                "unknown-param", "list-entries",       "scope-unknown-kind",
                                                "scope-value",   "scope-name",         "unsupported-trim",
                                                "trim-out-of-range"};
  return kKinds[w.index()];
}

void write_warning(json::Writer& w, const ParamWarning& warning) {
  w.begin_object();
  w.key("kind");
  w.string(warning_kind(warning));
  // Writes a key and its string together; numbers, JSON values and nested objects need their key
  // written separately just before them.
  auto text = [&](std::string_view key, std::string_view value) {
    w.key(key);
    w.string(value);
  };
  std::visit(
      [&](const auto& v) {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, warning::UnknownTheme>) {
          text("requested", v.requested);
          text("used", v.used);
        } else if constexpr (std::is_same_v<V, warning::OutOfRange>) {
          text("param", v.param);
          w.key("value");
          w.number_f64(v.value);
          w.key("used");
          w.number_f64(v.used);
        } else if constexpr (std::is_same_v<V, warning::Invalid>) {
          text("param", v.param);
          w.key("value");
          w.value(v.value);
          w.key("used");
          w.value(v.used);
        } else if constexpr (std::is_same_v<V, warning::UnknownParam>) {
          text("param", v.param);
        } else if constexpr (std::is_same_v<V, warning::ListEntries>) {
          text("param", v.param);
          w.key("dropped");
          w.number(v.dropped);
        } else if constexpr (std::is_same_v<V, warning::ScopeUnknownKind>) {
          text("name", v.name);
        } else if constexpr (std::is_same_v<V, warning::ScopeValue>) {
          // The place and the problem are objects of their own, and each helper opens and closes
          // its object after the key written here.
          w.key("at");
          write_scope_place(w, v.at);
          text("param", v.param);
          w.key("problem");
          problem(w, v.problem);
        } else if constexpr (std::is_same_v<V, warning::ScopeName>) {
          w.key("index");
          w.number(v.index);
          text("key", v.key);
          text("name", v.name);
        } else if constexpr (std::is_same_v<V, warning::UnsupportedTrim>) {
          trim(w, v.width_mm, v.height_mm);
        } else {
          // The closing branch is for a trim out of range. The requested size stands in the outer
          // object and the size used in a nested one, so the same two keys do not clash.
          trim(w, v.width_mm, v.height_mm);
          w.key("used");
          w.begin_object();
          trim(w, v.used.width_mm, v.used.height_mm);
          w.end_object();
        }
      },
      warning);
  w.end_object();
}

}  // namespace marrowleaf::typeset
