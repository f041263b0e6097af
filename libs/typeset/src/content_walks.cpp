// The preflight's walks over the book's blocks, the notes-to-self scan and the design picture
// findings.
#include "typeset/content_walks.h"

#include <algorithm>

#include "base/unicode.h"
#include "generate/runs.h"
#include "model/table.h"
#include "typeset/conditions.h"
#include "typeset/inline_markup.h"

namespace marrowleaf::typeset {
namespace {

namespace uc = base::unicode;
using model::Block;
using model::Inline;
using Runs = std::vector<Inline>;

// Books come from readers that bound their nesting; this keeps a hand-made one from exhausting
// the stack.
constexpr int kMaxDepth = 256;

// The run lists that make up a block's own text, in order (a table's caption, then its cells
// in grid order, each cell's fragments in turn).
std::vector<const Runs*> own_runs(const Block& block) {
  // The lists are not copied: the pointers serve only while the block stays alive and unchanged.
  std::vector<const Runs*> out;
  if (const auto* p = block.get_if<Block::Paragraph>()) out.push_back(&p->content);
  if (const auto* h = block.get_if<Block::Heading>()) out.push_back(&h->content);
  if (const auto* v = block.get_if<Block::Verse>()) {
    for (const Runs& line : v->lines) out.push_back(&line);
  }
  if (const auto* i = block.get_if<Block::Image>(); i && i->caption) out.push_back(&*i->caption);
  if (const auto* t = block.get_if<model::Table>()) {
    if (t->caption) out.push_back(&*t->caption);
    for (const model::GridCell& cell : model::table_grid(*t).cells) {
      for (const Runs* fragment : cell.fragments) out.push_back(fragment);
    }
  }
  return out;
}

// Declared ahead because the two walks call each other: runs lead to footnote blocks, and blocks
// lead to runs.
template <typename Visit>
void walk_block(const Block& block, Visit& visit, int depth);

// Goes down through nested runs to reach footnotes; the visitor is never called for a run itself.
// A new kind of run needs either a content list or a branch of its own here, or the template does
// not compile.
template <typename Visit>
void walk_runs(const Runs& runs, Visit& visit, int depth) {
  // Both walks count on one depth, so the limit covers any mix of them: a block at 0 has its runs
  // at 1 and the blocks of a footnote there at 2. What lies deeper than 256 is left out without a
  // report.
  if (depth > kMaxDepth) return;
  for (const Inline& run : runs) {
    std::visit(
        [&](const auto& r) {
          using R = std::decay_t<decltype(r)>;
          if constexpr (std::is_same_v<R, Inline::Footnote>) {
            for (const Block& b : r.blocks) walk_block(b, visit, depth + 1);
          } else if constexpr (!std::is_same_v<R, Inline::Text> && !std::is_same_v<R, Inline::LineBreak>) {
            walk_runs(r.content, visit, depth + 1);
          }
        },
        run.value);
  }
}

// Visits the block, then what it holds: the blocks of footnotes in its own text, quotation
// children and list items.
template <typename Visit>
void walk_block(const Block& block, Visit& visit, int depth) {
  if (depth > kMaxDepth) return;
  // The holder comes before what it holds, so findings gathered by a visitor keep that order.
  visit(block);
  for (const Runs* runs : own_runs(block)) walk_runs(*runs, visit, depth + 1);
  if (const auto* q = block.get_if<Block::BlockQuote>()) {
    for (const Block& child : q->blocks) walk_block(child, visit, depth + 1);
  }
  if (const auto* l = block.get_if<Block::List>()) {
    for (const auto& item : l->items) {
      for (const Block& child : item) walk_block(child, visit, depth + 1);
    }
  }
}

// The visitor is copied once here and then passed down by reference, so visitors gather their
// results through what they capture.
template <typename Visit>
void walk(const Block& block, Visit visit) {
  walk_block(block, visit, 0);
}

// The walks pass the place of the block they were started on, so a finding deep in a list or
// footnote points to the outermost block.
FindingLocation at_block(std::uint64_t section, std::uint64_t index) { return location::Block{section, index}; }

// A line break stands between two lists but not after the last, so the end of one verse line and
// the start of the next do not run together into one word.
std::string joined_plain_text(const std::vector<const Runs*>& parts) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += '\n';
    out += model::plain_text(*parts[i]);
  }
  return out;
}

// The text a block holds of its own, for the notes-to-self search.
std::string block_text(const Block& block) {
  // A table is read by whole cells rather than through own_runs, which would put a line break
  // between the fragments of one cell and could split a word or marker there.
  if (const auto* t = block.get_if<model::Table>()) {
    std::vector<std::string> parts;
    if (t->caption) parts.push_back(model::plain_text(*t->caption));
    for (const model::GridCell& cell : model::table_grid(*t).cells) parts.push_back(model::plain_text(model::cell_content(cell)));
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) out += (i > 0 ? "\n" : "") + parts[i];
    return out;
  }
  return joined_plain_text(own_runs(block));
}

// Quotations and lists are left out because the walk visits their children one by one; an image
// counts for its caption.
bool has_own_text(const Block& block) {
  return block.is<Block::Paragraph>() || block.is<Block::Heading>() || block.is<Block::Verse>() ||
         block.is<Block::Image>() || block.is<model::Table>();
}

// Characters (scalar values) of a text with their byte offsets.
std::vector<std::size_t> char_offsets(std::string_view text) {
  // For "aé b" this gives 0, 1, 3 and 4, since é takes two bytes. The size of the result is thus
  // the length in characters.
  std::vector<std::size_t> out;
  for (uc::Utf8Char c : uc::Utf8Chars(text)) out.push_back(c.offset);
  return out;
}

bool white_at(std::string_view text, std::size_t offset) {
  // The end of the text does not count as white space; the offset has to be the start of a
  // character.
  return offset < text.size() && uc::is_white_space(uc::decode_utf8(text, offset).code_point);
}

std::string collapse_white_space(std::string_view text) {
  // Words are gathered and joined by single spaces, so "  a \n b " becomes "a b" and a text of
  // white space alone becomes empty.
  std::string out, word;
  for (uc::Utf8Char c : uc::Utf8Chars(text)) {
    if (uc::is_white_space(c.code_point)) {
      if (!word.empty()) out += (out.empty() ? "" : " ") + word;
      word.clear();
    } else {
      word.append(text.substr(c.offset, c.length));
    }
  }
  if (!word.empty()) out += (out.empty() ? "" : " ") + word;
  return out;
}

}  // namespace

// Counts blocks, not redacted runs: a block with three redacted runs adds one. The totals build up
// in out over many calls, and the first place found is kept.
void redaction_walk(std::uint64_t section, std::uint64_t index, const Block& block, RedactionCount& out) {
  walk(block, [&](const Block& b) {
    for (const Runs* runs : own_runs(b)) {
      if (std::any_of(runs->begin(), runs->end(), [](const Inline& r) { return contains_redacted(r); })) {
        ++out.count;
        if (!out.first) out.first = BlockPlace{section, index};
        // Leaves the visitor for this block only; the walk still goes on to the blocks it holds.
        return;
      }
    }
  });
}

// Looks at the given block alone and does not walk into it, so a bleed picture inside a quotation
// or list is not counted.
void bleed_picture_walk(std::uint64_t section, std::uint64_t index, const Block& block, BleedPictures& out) {
  const auto* picture = block.get_if<Block::Image>();
  if (picture == nullptr || picture->placement != model::Placement::Bleed) return;
  ++out.count;
  if (!out.first) out.first = BlockPlace{section, index};
  if (picture->caption && !picture->caption->empty()) {
    out.findings.push_back(new_finding(Severity::Info, finding::CaptionNotPrinted{picture->asset}, at_block(section, index)));
  }
}

// The flag is only ever set, never cleared, so one flag can gather the answer over many blocks if
// the caller starts it at false.
void bleed_flag_walk(std::uint64_t, std::uint64_t, const Block& block, bool& flag) {
  const auto* picture = block.get_if<Block::Image>();
  if (picture != nullptr && picture->placement == model::Placement::Bleed) flag = true;
}

// Reports each place where a picture is used, so one missing picture used twice gives two errors.
// The status comes through the cache that the caller passes along.
void picture_state_walk(std::uint64_t section, std::uint64_t index, const Block& block, PictureStatusCache& cache,
                        std::vector<Finding>& out) {
  walk(block, [&](const Block& b) {
    const auto* picture = b.get_if<Block::Image>();
    if (picture == nullptr) return;
    switch (picture_status(cache, picture->asset)) {
      case PictureStatus::Missing:
        out.push_back(new_finding(Severity::Error, finding::MissingImage{picture->asset}, at_block(section, index)));
        break;
      case PictureStatus::Damaged:
        out.push_back(new_finding(Severity::Error, finding::DamagedImage{picture->asset}, at_block(section, index)));
        break;
      case PictureStatus::Fine: break;
    }
  });
}

// The findings already in out are the memory of which pictures were told, so the same vector has
// to be passed for every block. A description of white space alone counts as missing.
void alt_text_walk(std::uint64_t section, std::uint64_t index, const Block& block, std::vector<Finding>& out) {
  walk(block, [&](const Block& b) {
    const auto* picture = b.get_if<Block::Image>();
    if (picture == nullptr || !uc::trim_white_space(picture->alt).empty()) return;
    // One finding per picture, at its first place: more would read the same, and giving the
    // description there brings up the next place.
    const bool told = std::any_of(out.begin(), out.end(), [&](const Finding& f) {
      const auto* missing = std::get_if<finding::MissingAltText>(&f.kind);
      return missing != nullptr && missing->asset == picture->asset;
    });
    if (!told) out.push_back(new_finding(Severity::Warning, finding::MissingAltText{picture->asset}, at_block(section, index)));
  });
}

// Collects what stands before each soft hyphen of a word. The word is not cleared at the hyphen,
// so "ta-ble-cloth" with soft hyphens gives "ta" and "table".
void soft_hyphen_heads(std::string_view text, std::set<std::string>& heads) {
  std::string word;  // the letters of the word so far, without its soft hyphens
  for (const uc::Utf8Char c : uc::Utf8Chars(text)) {
    if (c.code_point == 0xAD) {
      // A soft hyphen before the first letter has nothing ahead of it and adds no head.
      if (!word.empty()) heads.insert(word);
    } else if (gen::is_word_letter(c.code_point)) {
      word.append(text.substr(c.offset, c.length));
    } else {
      word.clear();
    }
  }
}

void soft_hyphen_walk(const Block& block, std::set<std::string>& heads) {
  walk(block, [&](const Block& b) {
    if (has_own_text(b)) soft_hyphen_heads(block_text(b), heads);
  });
}

// Each visited block gives at most one finding, because leftover_markers reports only the earliest
// marker of a text.
void marker_walk(std::uint64_t section, std::uint64_t index, const Block& block, std::vector<Finding>& out) {
  walk(block, [&](const Block& b) {
    if (has_own_text(b)) leftover_markers(out, block_text(b), at_block(section, index));
  });
}

std::optional<std::size_t> find_marker(std::string_view text, std::string_view upper, std::string_view marker) {
  if (marker != "TODO") {
    const std::size_t at = upper.find(marker);
    return at == std::string_view::npos ? std::nullopt : std::optional<std::size_t>(at);
  }
  auto word_char = [](char32_t c) { return uc::is_alphabetic(c) || uc::is_number(c); };
  for (std::size_t at = text.find(marker); at != std::string_view::npos; at = text.find(marker, at + 1)) {
    if (at > 0) {
      // Steps back over UTF-8 continuation bytes to the start of the character before; in "éTODO"
      // the byte just before the marker is the second half of é.
      std::size_t start = at - 1;
      while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
      if (word_char(uc::decode_utf8(text, start).code_point)) continue;
    }
    const std::size_t after = at + marker.size();
    if (after < text.size() && word_char(uc::decode_utf8(text, after).code_point)) continue;
    return at;
  }
  return std::nullopt;
}

void leftover_markers(std::vector<Finding>& out, std::string_view text, const FindingLocation& location) {
  std::string upper(text);  // ASCII letters only, so byte positions stay
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  static constexpr std::string_view kMarkers[] = {"***", "[TK]", "TODO"};
  std::optional<std::size_t> best;
  std::string_view marker;
  for (std::string_view m : kMarkers) {
    const auto at = find_marker(text, upper, m);
    if (at && (!best || *at < *best)) {
      best = at;
      marker = m;
    }
  }
  if (!best) return;
  const std::size_t at = *best, marker_end = at + marker.size();
  // Before: at most 30 characters, begun at a word boundary when that cuts into a word.
  const std::vector<std::size_t> before = char_offsets(text.substr(0, at));
  std::string_view head = text.substr(0, at);
  if (before.size() > 30) {
    // With 40 characters before the marker this is the start of character 10, counted from 0,
    // which leaves 30 in the window.
    const std::size_t start = before[before.size() - 30];
    head = text.substr(start, at - start);
    // Character 9 of those 40 is the last one left out. If it is white, the window already begins
    // on a word; otherwise the start moves to the first white space inside, and a window without
    // any keeps its cut word.
    if (!white_at(text, before[before.size() - 31])) {
      for (uc::Utf8Char c : uc::Utf8Chars(head)) {
        if (uc::is_white_space(c.code_point)) {
          head = head.substr(c.offset);
          break;
        }
      }
    }
  }
  // After: the marker and at most 30 more characters, cut back to a word boundary when the
  // window ends inside a word.
  const std::vector<std::size_t> after = char_offsets(text.substr(marker_end));
  std::size_t end = text.size();
  if (after.size() > 30) {
    // after[30] is the first character left out, which exists only when more than 30 follow. If it
    // is white, the window ends on a whole word.
    end = marker_end + after[30];
    if (!white_at(text, end)) {
      std::size_t cut = std::string_view::npos;
      for (std::size_t i = 0; i < 30; ++i) {
        // The last white space in the window wins, so as many whole words as possible stay; with
        // none the cut word is kept.
        if (white_at(text, marker_end + after[i])) cut = marker_end + after[i];
      }
      if (cut != std::string_view::npos) end = cut;
    }
  }
  // The two halves are joined before collapsing, so the spacing around the marker stays as in the
  // text, and the white space left at the start of the head is dropped.
  const std::string context = collapse_white_space(std::string(head) + std::string(text.substr(at, end - at)));
  out.push_back(new_finding(Severity::Warning, finding::LeftoverMarker{std::string(marker), context}, location));
}

std::vector<Finding> design_picture_findings(const std::vector<std::pair<std::string, std::string>>& references,
                                             const ResolvedDesign& design, PictureStatusCache& cache) {
  std::vector<Finding> out;
  for (const auto& [param, picture] : references) {
    // A picture is not looked up while its parameter is hidden, so a missing file there gives no
    // finding until the conditions show the parameter.
    if (!param_shown(design, param)) continue;
    switch (picture_status(cache, picture)) {
      case PictureStatus::Missing:
        out.push_back(new_finding(Severity::Warning, finding::MissingDesignImage{picture, param}));
        break;
      case PictureStatus::Damaged:
        out.push_back(new_finding(Severity::Warning, finding::DamagedDesignImage{picture, param}));
        break;
      case PictureStatus::Fine: break;
    }
  }
  return out;
}

// A section's own value wins over the book's, even when it is a different choice. An index past
// the sections falls back to the book, and with no value in either the answer is false; the
// theme's default is not consulted.
bool section_choice_is(const std::vector<ParamList>& sections, const ParamList& book, std::size_t index,
                       std::string_view name, std::string_view choice) {
  const ParamValue* value = index < sections.size() ? find_value(sections[index], name) : nullptr;
  if (value == nullptr) value = find_value(book, name);
  return value != nullptr && param_values_equal(*value, ChoiceValue{std::string(choice)});
}

}  // namespace marrowleaf::typeset
