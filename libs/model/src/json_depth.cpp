// Nesting depth of the book's JSON form, measured without writing it: the writers refuse a
// record that would open more levels than the JSON text reader accepts. Each walk stops as
// soon as it passes the limit, so it never recurses deeper than the limit itself.
#include "records.h"

#include <algorithm>

namespace marrowleaf::model {

namespace {

// Finds the deepest level of arrays and objects a record would open, counted on top of the levels
// already open in depth. Each walker adds one for the container it opens, passes that level down
// and takes the maximum over its children; scalars add nothing, so [[1]] at depth 0 gives 2. Block
// and inline walkers reach each other through the list overloads, since blocks hold runs and
// footnotes hold blocks. A result above the limit only means too deep: the walk may have stopped
// before the true maximum.
std::size_t value_depth(const json::Value& v, std::size_t depth, std::size_t limit) {
  if (!v.is_array() && !v.is_object()) return depth;
  const std::size_t inner = depth + 1;
  std::size_t deepest = inner;
  if (inner > limit) return deepest;
  if (v.is_array()) {
    for (const auto& item : v.as_array()) {
      deepest = std::max(deepest, value_depth(item, inner, limit));
      if (deepest > limit) break;
    }
  } else {
    for (const auto& [key, item] : v.as_object()) {
      deepest = std::max(deepest, value_depth(item, inner, limit));
      if (deepest > limit) break;
    }
  }
  return deepest;
}

// Entries of a map written as members of an object that is open at `depth`.
std::size_t map_depth(const json::Object& map, std::size_t depth, std::size_t limit) {
  // An empty map gives depth itself, because the object around its entries is already counted.
  std::size_t deepest = depth;
  for (const auto& [key, item] : map) {
    deepest = std::max(deepest, value_depth(item, depth, limit));
    if (deepest > limit) break;
  }
  return deepest;
}

// A list written as an array, each element measured by `element`.
template <typename T, typename F>
std::size_t list_depth(const std::vector<T>& items, std::size_t depth, std::size_t limit,
                       F element) {
  // The array counts even when it is empty: an empty list at depth 3 gives 4.
  const std::size_t inner = depth + 1;
  std::size_t deepest = inner;
  if (inner > limit) return deepest;
  for (const auto& item : items) {
    deepest = std::max(deepest, element(item, inner));
    if (deepest > limit) break;
  }
  return deepest;
}

// The extra entries sit in the cell's own object, so they are measured from the same level as the
// content.
std::size_t cell_depth(const TableCell& cell, std::size_t depth, std::size_t limit) {
  const std::size_t object = depth + 1;
  if (object > limit) return object;
  return std::max({object, depth_of(cell.content, object, limit), map_depth(cell.extra, object, limit)});
}

// Takes the level of the table's object, which the block walker has already opened, not the level
// outside it. With that object at 3, the rows array is 4, a row 5, a cell 6 and the cell's run
// list 7.
std::size_t table_depth(const Table& t, std::size_t object, std::size_t limit) {
  std::size_t deepest = list_depth(t.columns, object, limit, [&](const TableColumn& c, std::size_t d) {
    return std::max(d + 1, map_depth(c.extra, d + 1, limit));
  });
  deepest = std::max(deepest, list_depth(t.rows, object, limit, [&](const auto& row, std::size_t d) {
    return list_depth(row, d, limit, [&](const TableCell& c, std::size_t e) { return cell_depth(c, e, limit); });
  }));
  if (t.caption) deepest = std::max(deepest, depth_of(*t.caption, object, limit));
  return deepest;
}

std::size_t block_depth(const Block& block, std::size_t depth, std::size_t limit) {
  const std::size_t object = depth + 1;
  // Returning before the visit is what bounds the recursion: nested blocks come back here, each at
  // a higher level.
  if (object > limit) return object;
  std::size_t deepest = std::max(object, map_depth(block.extra(), object, limit));
  // These two adapters carry the limit into list_depth, which hands its element function only the
  // item and its level. They measure the inner lists of verse lines and list items.
  const auto runs = [&](const std::vector<Inline>& r, std::size_t d) { return depth_of(r, d, limit); };
  const auto blocks = [&](const std::vector<Block>& b, std::size_t d) { return depth_of(b, d, limit); };
  const std::size_t members = std::visit(
      [&](const auto& v) -> std::size_t {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, Block::Paragraph> || std::is_same_v<V, Block::Heading>) {
          return depth_of(v.content, object, limit);
        } else if constexpr (std::is_same_v<V, Block::BlockQuote>) {
          return depth_of(v.blocks, object, limit);
        } else if constexpr (std::is_same_v<V, Block::Verse>) {
          return std::max(list_depth(v.lines, object, limit, runs), object + 1);
        } else if constexpr (std::is_same_v<V, Block::Image>) {
          return v.caption ? depth_of(*v.caption, object, limit) : object;
        } else if constexpr (std::is_same_v<V, Block::List>) {
          return list_depth(v.items, object, limit, blocks);
        } else if constexpr (std::is_same_v<V, Table>) {
          return table_depth(v, object, limit);
        } else {
          // Any other variant counts as flat. A new one with nested content needs a branch of its
          // own, or its depth is measured too low.
          return object;
        }
      },
      block.value);
  return std::max(deepest, members);
}

std::size_t inline_depth(const Inline& run, std::size_t depth, std::size_t limit) {
  const std::size_t object = depth + 1;
  if (object > limit) return object;
  return std::visit(
      [&](const auto& v) -> std::size_t {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, Inline::Text> || std::is_same_v<V, Inline::LineBreak>) {
          return object;
        } else if constexpr (std::is_same_v<V, Inline::Footnote>) {
          // Leads back into the block walker. From a run to a run inside its footnote's paragraph
          // is four levels: blocks array, block object, content array, run object.
          return depth_of(v.blocks, object, limit);
        } else {
          // Unlike the block walker's last branch, this one expects a content member, so a variant
          // without one fails to compile until it gets a branch.
          return depth_of(v.content, object, limit);
        }
      },
      run.value);
}

}  // namespace

std::size_t depth_of(const std::vector<Inline>& runs, std::size_t depth, std::size_t limit) {
  return list_depth(runs, depth, limit,
                    [limit](const Inline& r, std::size_t d) { return inline_depth(r, d, limit); });
}

std::size_t depth_of(const std::vector<Block>& blocks, std::size_t depth, std::size_t limit) {
  return list_depth(blocks, depth, limit,
                    [limit](const Block& b, std::size_t d) { return block_depth(b, d, limit); });
}

std::size_t depth_of(const Section& s, std::size_t depth, std::size_t limit) {
  const std::size_t object = depth + 1;
  if (object > limit) return object;
  std::size_t deepest = object + 1;  // numbering
  // The epigraph is an object of its own, so its text starts one level below the section's
  // members.
  if (s.epigraph) deepest = std::max(deepest, depth_of(s.epigraph->text, object + 1, limit));
  if (!s.style.empty()) deepest = std::max(deepest, map_depth(s.style, object + 1, limit));
  return std::max(deepest, depth_of(s.blocks, object, limit));
}

std::size_t depth_of(const StyleSettings& s, std::size_t depth, std::size_t limit) {
  const std::size_t object = depth + 1;
  if (object > limit) return object;
  std::size_t deepest = std::max(object + 1, map_depth(s.params, object + 1, limit));  // trim, params
  for (const auto& [group, params] : s.kinds) {
    // The map of kinds is at object + 1 and each group opens another map inside it, so even an
    // empty group reaches object + 2.
    deepest = std::max(deepest, std::max(object + 2, map_depth(params, object + 2, limit)));
  }
  if (s.custom_theme) deepest = std::max(deepest, map_depth(s.custom_theme->extra, object + 1, limit));
  return std::max(deepest, map_depth(s.extra, object, limit));
}

std::size_t depth_of(const Book& b, std::size_t depth, std::size_t limit) {
  const std::size_t object = depth + 1;
  if (object > limit) return object;
  std::size_t deepest = std::max(depth_of(b.metadata, object, limit), depth_of(b.style, object, limit));
  // From depth 0 the book is level 1, the sections array 2, a section 3 and its blocks array 4.
  deepest = std::max(deepest, list_depth(b.sections, object, limit, [limit](const Section& s, std::size_t d) {
    return depth_of(s, d, limit);
  }));
  return std::max(deepest, map_depth(b.extra, object, limit));
}

}  // namespace marrowleaf::model
