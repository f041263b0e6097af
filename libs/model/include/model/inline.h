// Inline runs: the ten kinds of running text (text, six styles, link, footnote, line break),
// and the two pure functions over them. A footnote holds blocks (block.h).
#pragma once

#include <cstddef>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace marrowleaf::model {

struct Block;
struct Inline;

// Members whose type holds Block or Inline have no default initialiser: Block and Inline are
// incomplete where these records are defined, and an initialiser would make some compilers
// instantiate their destructors there.

// The variants of Inline, named Inline::Text and so on.
namespace inline_variants {
struct Text {
  std::string text{};
  bool operator==(const Text&) const = default;
};
struct Emphasis {
  std::vector<Inline> content;
  bool operator==(const Emphasis&) const = default;
};
struct Strong {
  std::vector<Inline> content;
  bool operator==(const Strong&) const = default;
};
struct SmallCaps {
  std::vector<Inline> content;
  bool operator==(const SmallCaps&) const = default;
};
struct Redacted {
  std::vector<Inline> content;
  bool operator==(const Redacted&) const = default;
};
struct Superscript {
  std::vector<Inline> content;
  bool operator==(const Superscript&) const = default;
};
struct Subscript {
  std::vector<Inline> content;
  bool operator==(const Subscript&) const = default;
};
struct Link {
  std::string url{};
  std::vector<Inline> content;
  bool operator==(const Link&) const = default;
};
struct Footnote {
  std::vector<Block> blocks;
  bool operator==(const Footnote&) const = default;
};
struct LineBreak {
  bool operator==(const LineBreak&) const = default;
};
}  // namespace inline_variants

struct Inline {
  using Text = inline_variants::Text;
  using Emphasis = inline_variants::Emphasis;
  using Strong = inline_variants::Strong;
  using SmallCaps = inline_variants::SmallCaps;
  using Redacted = inline_variants::Redacted;
  using Superscript = inline_variants::Superscript;
  using Subscript = inline_variants::Subscript;
  using Link = inline_variants::Link;
  using Footnote = inline_variants::Footnote;
  using LineBreak = inline_variants::LineBreak;

  // Alternatives in the variants' index order (the index is the numeric tag).
  using Value = std::variant<Text, Emphasis, Strong, SmallCaps, Redacted, Superscript, Subscript,
                             Link, Footnote, LineBreak>;
  Value value;

  Inline() = default;
  template <typename V, typename = std::enable_if_t<std::is_constructible_v<Value, V&&>>>
  Inline(V&& v) : value(std::forward<V>(v)) {}

  std::size_t index() const { return value.index(); }
  template <typename V>
  bool is() const { return std::holds_alternative<V>(value); }
  template <typename V>
  const V* get_if() const { return std::get_if<V>(&value); }
  template <typename V>
  V* get_if() { return std::get_if<V>(&value); }

  bool operator==(const Inline&) const = default;
};

// Number of Inline variants and their JSON tag words, in index order.
inline constexpr std::size_t kInlineVariantCount = 10;
extern const char* const kInlineTypeNames[kInlineVariantCount];

// The text of the runs: footnotes left out, a line break as one space, nothing trimmed.
std::string plain_text(const std::vector<Inline>& runs);

// True when the run is a footnote or holds one in its content at any depth.
bool contains_footnote(const Inline& run);

}  // namespace marrowleaf::model

#include "model/block.h"
