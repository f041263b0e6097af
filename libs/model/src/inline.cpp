// Inline runs: the variants' JSON words and the walks over runs. The walks keep their own
// stack, so that a run list built in memory may nest to any depth.
#include "model/inline.h"

#include <utility>

namespace marrowleaf::model {

const char* const kInlineTypeNames[kInlineVariantCount] = {
    "text",     "emphasis", "strong", "small-caps", "redacted", "superscript",
    "subscript", "link",    "footnote", "line-break"};

namespace {

// The nested run list of a styled run or link; nullptr for the others.
const std::vector<Inline>* nested_runs(const Inline& run) {
  return std::visit(
      [](const auto& v) -> const std::vector<Inline>* {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, Inline::Text> || std::is_same_v<V, Inline::Footnote> ||
                      std::is_same_v<V, Inline::LineBreak>) {
          return nullptr;
        } else {
          return &v.content;
        }
      },
      run.value);
}

using Cursor = std::pair<const std::vector<Inline>*, std::size_t>;

}  // namespace

std::string plain_text(const std::vector<Inline>& runs) {
  std::string out;
  std::vector<Cursor> stack{{&runs, 0}};
  while (!stack.empty()) {
    auto& [list, i] = stack.back();
    if (i == list->size()) {
      stack.pop_back();
      continue;
    }
    const Inline& run = (*list)[i++];
    if (const auto* text = run.get_if<Inline::Text>()) {
      out += text->text;
    } else if (run.is<Inline::LineBreak>()) {
      out += ' ';
    } else if (const auto* inner = nested_runs(run)) {
      stack.emplace_back(inner, 0);  // may invalidate list and i; both are done with
    }
  }
  return out;
}

bool contains_footnote(const Inline& run) {
  if (run.is<Inline::Footnote>()) return true;
  const auto* first = nested_runs(run);
  if (first == nullptr) return false;
  std::vector<const std::vector<Inline>*> pending{first};
  while (!pending.empty()) {
    const auto* list = pending.back();
    pending.pop_back();
    for (const Inline& r : *list) {
      if (r.is<Inline::Footnote>()) return true;
      if (const auto* inner = nested_runs(r)) pending.push_back(inner);
    }
  }
  return false;
}

}  // namespace marrowleaf::model
