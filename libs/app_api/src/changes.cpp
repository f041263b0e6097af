// The ten primitive changes of a book: each checks first, then allocates everything it needs
// (the inverse, room in the lists it grows), and only then changes the book with moves that
// cannot throw, so that a change either happens whole or not at all.
#include "app_api/changes.h"

#include <algorithm>
#include <iterator>
#include <type_traits>

#include "overloaded.h"

namespace marrowleaf::app {
namespace {

// The changes below move sections and blocks after their last allocation; a move that could throw
// there would leave the book half changed.
static_assert(std::is_nothrow_move_constructible_v<model::Section>);
static_assert(std::is_nothrow_move_assignable_v<model::Section>);
static_assert(std::is_nothrow_move_constructible_v<model::Block>);
static_assert(std::is_nothrow_move_assignable_v<model::Block>);

using Result_ = Result<BookChange, OpError>;

// Room for `more` ids in the summary, so that noting them later cannot throw.
void reserve_notes(Changes& changes, std::size_t more) { changes.sections.reserve(changes.sections.size() + more); }

// Replaces `remove` sections at `at` with the given ones. The inverse is the opposite splice at
// the same place: taking out 1 section at 2 and putting in 3 is undone by taking out 3 at 2 and
// putting back the 1, with its old id.
Result_ splice_sections(ChangeContext& c, BookChange::SpliceSections ch, Changes& changes) {
  auto& sections = c.book.sections;
  const std::uint64_t n = sections.size();
  // `remove` is compared first so that `n - remove` cannot wrap below zero. With 5 sections and
  // `remove` 2, `at` may be 0 to 3; with `remove` 0 it may be 5, which appends.
  if (ch.remove > n || ch.at > n - ch.remove) return err(OpError{OpError::NoSection{ch.at}});
  const std::size_t at = static_cast<std::size_t>(ch.at);
  const std::size_t remove = static_cast<std::size_t>(ch.remove);
  BookChange::SpliceSections inverse;
  inverse.at = ch.at;
  inverse.remove = ch.items.size();
  inverse.items.reserve(remove);
  const std::size_t size_after = sections.size() - remove + ch.items.size();
  // `sections` and `section_ids` run in parallel, index for index, so both get their room before
  // either changes.
  sections.reserve(size_after);
  c.section_ids.reserve(size_after);
  reserve_notes(changes, ch.items.size());
  // Nothing below allocates.
  for (std::size_t i = 0; i < remove; ++i)
    inverse.items.emplace_back(c.section_ids[at + i], std::move(sections[at + i]));
  sections.erase(sections.begin() + at, sections.begin() + at + remove);
  c.section_ids.erase(c.section_ids.begin() + at, c.section_ids.begin() + at + remove);
  std::size_t pos = at;
  for (auto& [id, section] : ch.items) {
    sections.insert(sections.begin() + pos, std::move(section));
    c.section_ids.insert(c.section_ids.begin() + pos, id);
    ++pos;
  }
  changes.outline = true;
  // Only sections put in are noted. Those taken out show through the outline flag alone.
  for (const auto& item : ch.items) note_section(changes, item.first);
  return BookChange{std::move(inverse)};
}

// `to` is the index the section has after the move. Moving 0 to 2 turns A B C D into B C A D, and
// the inverse moves 2 back to 0. Equal indexes pass as a change that does nothing and leaves the
// outline unmarked.
Result_ move_section(ChangeContext& c, BookChange::MoveSection ch, Changes& changes) {
  const std::uint64_t n = c.book.sections.size();
  if (ch.from >= n) return err(OpError{OpError::NoSection{ch.from}});
  if (ch.to >= n) return err(OpError{OpError::NoSection{ch.to}});
  // One lambda rotates both lists, which keeps each id beside its section. Rotating needs no extra
  // room, so there is nothing to reserve.
  auto move_in = [&](auto& list) {
    auto from = list.begin() + static_cast<std::ptrdiff_t>(ch.from);
    auto to = list.begin() + static_cast<std::ptrdiff_t>(ch.to);
    if (from < to)
      std::rotate(from, from + 1, to + 1);
    else if (to < from)
      std::rotate(to, from, from + 1);
  };
  move_in(c.book.sections);
  move_in(c.section_ids);
  if (ch.from != ch.to) changes.outline = true;
  return BookChange{BookChange::MoveSection{ch.to, ch.from}};
}

// Works like splice_sections, within one section. With 5 blocks, taking out 2 at 3 and putting in
// 1 needs room for 4, and the inverse takes out 1 at 3 and puts the 2 back.
Result_ splice_blocks(ChangeContext& c, BookChange::SpliceBlocks ch, Changes& changes) {
  if (ch.section >= c.book.sections.size()) return err(OpError{OpError::NoSection{ch.section}});
  auto& blocks = c.book.sections[ch.section].blocks;
  const std::uint64_t n = blocks.size();
  if (ch.remove > n || ch.at > n - ch.remove) return err(OpError{OpError::NoBlock{{ch.section, ch.at}}});
  const std::size_t at = static_cast<std::size_t>(ch.at);
  const std::size_t remove = static_cast<std::size_t>(ch.remove);
  BookChange::SpliceBlocks inverse;
  inverse.section = ch.section;
  inverse.at = ch.at;
  inverse.remove = ch.blocks.size();
  inverse.blocks.reserve(remove);
  blocks.reserve(blocks.size() - remove + ch.blocks.size());
  reserve_notes(changes, 1);
  std::move(blocks.begin() + at, blocks.begin() + at + remove, std::back_inserter(inverse.blocks));
  blocks.erase(blocks.begin() + at, blocks.begin() + at + remove);
  blocks.insert(blocks.begin() + at, std::make_move_iterator(ch.blocks.begin()),
                std::make_move_iterator(ch.blocks.end()));
  note_section(changes, c.section_ids[ch.section]);
  return BookChange{std::move(inverse)};
}

// After the swap `ch` holds the old content at the same address, so the change itself is returned
// as its own inverse. The head and style changes below use the same trick.
Result_ set_cell(ChangeContext& c, BookChange::SetCell ch, Changes& changes) {
  if (ch.section >= c.book.sections.size()) return err(OpError{OpError::NoSection{ch.section}});
  auto& blocks = c.book.sections[ch.section].blocks;
  const BlockRef at{ch.section, ch.block};
  if (ch.block >= blocks.size()) return err(OpError{OpError::NoBlock{at}});
  auto* table = blocks[ch.block].get_if<model::Table>();
  if (table == nullptr) return err(OpError{OpError::NotATable{at}});
  // The row is tested first because the cell count is read from that row; rows may differ in
  // length.
  if (ch.row >= table->rows.size() || ch.cell >= table->rows[ch.row].size())
    return err(OpError{OpError::NoCell{at, ch.row, ch.cell}});
  reserve_notes(changes, 1);
  std::swap(table->rows[ch.row][ch.cell].content, ch.content);
  note_section(changes, c.section_ids[ch.section]);
  return BookChange{std::move(ch)};
}

// The head is kind, title and numbering together, swapped as one so that a single inverse restores
// all three.
Result_ set_section_head(ChangeContext& c, BookChange::SetSectionHead ch, Changes& changes) {
  if (ch.section >= c.book.sections.size()) return err(OpError{OpError::NoSection{ch.section}});
  auto& section = c.book.sections[ch.section];
  reserve_notes(changes, 1);
  std::swap(section.kind, ch.kind);
  std::swap(section.title, ch.title);
  std::swap(section.numbering, ch.numbering);
  changes.outline = true;
  note_section(changes, c.section_ids[ch.section]);
  return BookChange{std::move(ch)};
}

Result_ set_section_style(ChangeContext& c, BookChange::SetSectionStyle ch, Changes& changes) {
  if (ch.section >= c.book.sections.size()) return err(OpError{OpError::NoSection{ch.section}});
  reserve_notes(changes, 1);
  std::swap(c.book.sections[ch.section].style, ch.style);
  changes.outline = true;
  note_section(changes, c.section_ids[ch.section]);
  return BookChange{std::move(ch)};
}

// Builds a new list and swaps the pointer only at the end, so a refusal halfway leaves the
// workspace's list as it was, and another holder of the old list sees no change. Nothing is
// written to the summary.
Result_ set_assets(ChangeContext& c, BookChange::SetAssets ch) {
  const auto& current = *c.pictures;
  for (const auto& name : ch.remove) {
    bool found = std::any_of(current.begin(), current.end(), [&](const model::Asset& a) { return a.id == name; });
    if (!found) return err(OpError{OpError::NoImage{name}});
  }
  auto next = std::make_shared<std::vector<model::Asset>>();
  next->reserve(current.size() + ch.add.size());
  BookChange::SetAssets inverse;
  // The inverse notes each removed picture with its old index, in ascending order, so that adding
  // them back in turn restores the order. Removing a and c from a b c notes (0, a) and (2, c): b
  // becomes a b, then a b c.
  for (std::size_t i = 0; i < current.size(); ++i) {
    const bool removed = std::find(ch.remove.begin(), ch.remove.end(), current[i].id) != ch.remove.end();
    if (removed)
      inverse.add.emplace_back(i, current[i]);
    else
      next->push_back(current[i]);
  }
  // Checked against the list after the removals, so one change may replace a picture under the
  // same id. Pictures added earlier in the same change count too, and ids differing only in ASCII
  // case clash.
  for (auto& [position, asset] : ch.add) {
    for (const auto& existing : *next)
      if (equal_ignoring_ascii_case(existing.id, asset.id)) return err(OpError{OpError::ImageExists{asset.id}});
    // The id must be copied before the asset is moved into the list.
    inverse.remove.push_back(asset.id);
    // A position past the end means the end, so a caller may give the length the list had before
    // the removals.
    const std::size_t at = position > next->size() ? next->size() : static_cast<std::size_t>(position);
    next->insert(next->begin() + static_cast<std::ptrdiff_t>(at), std::move(asset));
  }
  c.pictures = std::move(next);
  return BookChange{std::move(inverse)};
}

}  // namespace

// Folds only A to Z; other bytes, such as those of accented letters in UTF-8, must match exactly.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Keeps each id once, in the order first noted. It throws nothing when the caller has reserved
// room, which the changes above do before touching the book.
void note_section(Changes& changes, std::uint64_t id) {
  if (std::find(changes.sections.begin(), changes.sections.end(), id) == changes.sections.end())
    changes.sections.push_back(id);
}

// Puts the noted ids into book order and drops those whose section is no longer in the book: noted
// 7, 9, 3 with the book at 3, 5, 7 becomes 3, 7.
void order_changed_sections(Changes& changes, const std::vector<std::uint64_t>& section_ids) {
  std::vector<std::uint64_t> ordered;
  ordered.reserve(changes.sections.size());
  for (std::uint64_t id : section_ids)
    if (std::find(changes.sections.begin(), changes.sections.end(), id) != changes.sections.end())
      ordered.push_back(id);
  changes.sections = std::move(ordered);
}

// Returns the change that undoes this one, or an error with the book untouched. The whole-value
// cases swap old and new and hand `ch` back as the inverse; they have no index to check.
Result<BookChange, OpError> apply_change(ChangeContext& context, BookChange change, Changes& changes) {
  using C = BookChange;
  return std::visit(
      Overloaded{
          [&](C::SpliceSections& ch) { return splice_sections(context, std::move(ch), changes); },
          [&](C::MoveSection& ch) { return move_section(context, ch, changes); },
          [&](C::SpliceBlocks& ch) { return splice_blocks(context, std::move(ch), changes); },
          [&](C::SetCell& ch) { return set_cell(context, std::move(ch), changes); },
          [&](C::SetSectionHead& ch) { return set_section_head(context, std::move(ch), changes); },
          [&](C::SetMetadata& ch) -> Result_ {
            std::swap(context.book.metadata, ch.metadata);
            changes.metadata = true;
            return BookChange{std::move(ch)};
          },
          [&](C::SetStyle& ch) -> Result_ {
            std::swap(context.book.style, ch.style);
            changes.style = true;
            return BookChange{std::move(ch)};
          },
          [&](C::SetSectionStyle& ch) { return set_section_style(context, std::move(ch), changes); },
          [&](C::SetPrintTarget& ch) -> Result_ {
            std::swap(context.target, ch.target);
            changes.target = true;
            return BookChange{ch};
          },
          [&](C::SetAssets& ch) { return set_assets(context, std::move(ch)); },
      },
      change.value);
}

// Applies the list as a whole or not at all. The inverses come back last first, since each one
// fits only the book as its own change left it: A, B, C yields undo C, undo B, undo A. After an
// error the summary may still hold notes of changes taken back, so the caller must drop it.
Result<std::vector<BookChange>, OpError> apply_changes(std::vector<BookChange> list, ChangeContext& context,
                                                       Changes& changes) {
  std::vector<BookChange> inverses;
  try {
    // Reserved up front so that the push_back below cannot throw. If it did, a change already
    // applied would have lost its inverse.
    inverses.reserve(list.size());
    for (auto& change : list) {
      auto inverse = apply_change(context, std::move(change), changes);
      if (!inverse) {
        std::reverse(inverses.begin(), inverses.end());
        revert_changes(std::move(inverses), context);
        return err(std::move(inverse).error());
      }
      inverses.push_back(std::move(inverse).value());
    }
  } catch (...) {
    std::reverse(inverses.begin(), inverses.end());
    revert_changes(std::move(inverses), context);
    throw;
  }
  std::reverse(inverses.begin(), inverses.end());
  return inverses;
}

// Expects the list already in undoing order and applies it front to back. Its notes go to a
// scratch summary, and failures are passed over because the callers are already reporting one.
void revert_changes(std::vector<BookChange> list, ChangeContext& context) noexcept {
  for (auto& change : list) {
    try {
      Changes scratch;
      (void)apply_change(context, std::move(change), scratch);
    } catch (...) {
      // Out of memory while rolling back: the next change is still tried.
    }
  }
}

}  // namespace marrowleaf::app
