// The undo history through the services: merges of keyed edits, a save in between, the entry
// and weight bounds, redo emptied by a new edit, serials and revisions.
#include "app_api/history.h"

#include <gtest/gtest.h>

#include "app_api/edit.h"
#include "app_api/project.h"
#include "support/books.h"
#include "support/scratch.h"

namespace marrowleaf::app {
namespace {

using namespace testing;

// Builds one operation that replaces the text of a block in section 0. Tests that want a merge
// pass it alone to apply_ops, since a call with two operations gets no key.
Op first_chapter_edit(std::uint64_t block, const std::string& s) { return Op::EditParagraph{{0, block}, text(s)}; }

// Ten edits of the same paragraph should act as a single step for the user.
TEST(History, KeyedEditsMerge) {
  Workspace ws = open_three();
  const std::string before = book_text(ws);
  // Every round is a separate call with one operation on block 0, so each edit after the first
  // joins the entry already on top of the undo list.
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(apply_ops(ws, {first_chapter_edit(0, "x" + std::to_string(i))}).ok());
  EXPECT_EQ(ws.project->history.undo.size(), 1u);
  // The flag chooses the direction: true undoes and false redoes.
  ASSERT_TRUE(undo_redo(ws, true).ok());
  // The merged entry has to keep the inverse of the first edit. Had it kept the last one, the undo
  // would bring back "x8" and not the text from before "x0".
  EXPECT_EQ(book_text(ws), before);
  // Undoing the whole run returns to the state that was opened, so nothing is left to save.
  EXPECT_FALSE(workspace_status(ws).dirty);
}

// If edits merged across a save, one undo would jump past the saved state and the user could not
// get back to it.
TEST(History, SaveBetweenSplitsTheRun) {
  ScratchDir dir;
  Workspace ws = open_three();
  // Set by hand so that the save below has a target inside the scratch folder.
  ws.project->project_path = dir / "b.marrowleaf";
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(apply_ops(ws, {first_chapter_edit(0, "x" + std::to_string(i))}).ok());
  ASSERT_TRUE(save_current_project(ws).ok());
  const std::string saved = book_text(ws);
  for (int i = 5; i < 10; ++i) ASSERT_TRUE(apply_ops(ws, {first_chapter_edit(0, "x" + std::to_string(i))}).ok());
  // The first edit after the save, "x5", opens a second entry and "x6" to "x9" join it.
  EXPECT_EQ(ws.project->history.undo.size(), 2u);
  auto undone = undo_redo(ws, true);
  ASSERT_TRUE(undone.ok());
  EXPECT_EQ(book_text(ws), saved);
  // The undo lands on "x4", the text that was saved, so the status it returns is clean although
  // the history still holds an older step.
  EXPECT_FALSE(undone->status.dirty);
}

// Follows the length of the undo list through each case that must start a new entry: 2 after the
// edits of two blocks, 4 after the pair and the single edit, and 4 again after an undo and a new
// edit.
TEST(History, WhatDoesNotMerge) {
  Workspace ws = open_three();
  ASSERT_TRUE(apply_ops(ws, {first_chapter_edit(0, "a")}).ok());
  ASSERT_TRUE(apply_ops(ws, {first_chapter_edit(1, "b")}).ok());  // another block
  EXPECT_EQ(ws.project->history.undo.size(), 2u);
  ASSERT_TRUE(apply_ops(ws, {first_chapter_edit(1, "c"), first_chapter_edit(1, "d")}).ok());  // two operations: no key
  // The pair above left an entry without a key, so this edit has nothing to join even though it
  // touches the same block.
  ASSERT_TRUE(apply_ops(ws, {first_chapter_edit(1, "e")}).ok());
  EXPECT_EQ(ws.project->history.undo.size(), 4u);
  ASSERT_TRUE(undo_redo(ws, true).ok());
  ASSERT_TRUE(apply_ops(ws, {first_chapter_edit(1, "f")}).ok());  // after an undo
  // The undo took the list from 4 to 3, and "f" brings it back to 4. A merge with the entry below
  // would have left 3.
  EXPECT_EQ(ws.project->history.undo.size(), 4u);
  EXPECT_TRUE(ws.project->history.redo.empty());
  EXPECT_EQ(undo_redo(ws, false).error().message(), "there is nothing to redo");

  // Design values: numbers merge for the same section and name, a choice never does.
  Workspace d = open_three();
  // Captures the workspace by reference, so all calls build up one history. The operation is
  // passed alone, which leaves the kind of value as the thing that decides about merging.
  auto set = [&](std::uint64_t section, const char* name, model::json::Value v) {
    return apply_ops(d, {Op::SetSectionDesign{section, name, std::move(v)}});
  };
  ASSERT_TRUE(set(0, "initial", model::json::Value("none")).ok());
  ASSERT_TRUE(set(0, "initial", model::json::Value("dropped")).ok());
  EXPECT_EQ(d.project->history.undo.size(), 2u);
}

// A serial belongs to a state of the book and comes back when that state does; a revision goes on
// counting through edits, undos and redos.
TEST(History, SerialsAndRevisions) {
  Workspace ws = open_three();
  EXPECT_EQ(ws.project->serial, 1u);
  auto e = apply_ops(ws, {first_chapter_edit(0, "x")});
  ASSERT_TRUE(e.ok());
  EXPECT_EQ(ws.project->serial, 2u);
  ASSERT_TRUE(undo_redo(ws, true).ok());
  EXPECT_EQ(ws.project->serial, 1u);
  ASSERT_TRUE(undo_redo(ws, false).ok());
  EXPECT_EQ(ws.project->serial, 2u);
  auto last = undo_redo(ws, true);
  ASSERT_TRUE(last.ok());
  EXPECT_EQ(ws.project->serial, 1u);
  // One edit, two undos and one redo are four changes, which take the revision from 1 to 5 while
  // the serial merely moves between 1 and 2.
  EXPECT_EQ(last->status.revision, 5u);
  // The counter hands out serials for new edits. Undo and redo reuse the ones stored in the entry,
  // so it stays at 2.
  EXPECT_EQ(ws.serial_counter, 2u);
}

// Title edits of one section are not merged, so 501 calls give 501 entries, one more than the list
// may hold.
TEST(History, Bounds) {
  Workspace ws = open_three();
  for (int i = 0; i < 501; ++i)
    ASSERT_TRUE(apply_ops(ws, {Op::SetSectionTitle{0, "t" + std::to_string(i)}}).ok());
  const auto& h = ws.project->history;
  EXPECT_EQ(h.undo.size(), 500u);
  EXPECT_EQ(h.undo.front().before, 2u);  // the step from serial 1 is gone

  // A step heavier than the limit goes at once, and the entries below with it.
  auto book = three_chapters();
  // The text alone is as long as the limit, so the entry's fixed weight and the JSON around the
  // text push it over.
  book.sections[1].blocks[0] = para(std::string(kUndoWeightLimit, 'x'));
  Workspace heavy;
  install_project(heavy, std::nullopt, project_of(book), true);
  // Gives the list a light entry below the heavy one, to show that it is dropped too.
  ASSERT_TRUE(apply_ops(heavy, {Op::SetSectionTitle{0, "small"}}).ok());
  ASSERT_TRUE(apply_ops(heavy, {Op::RemoveBlock{{1, 0}}}).ok());  // its inverse carries the block
  EXPECT_TRUE(heavy.project->history.undo.empty());
  EXPECT_EQ(undo_redo(heavy, true).error().message(), "there is nothing to undo");
  // Dropped entries have to be taken off the running total, or later edits would be measured
  // against weight that is no longer there.
  EXPECT_EQ(heavy.project->history.total_weight, 0u);
}

// An entry weighs 64 plus what its changes carry: the 5 bytes of "Title", nothing for a move that
// holds two indexes, and the length of the JSON for blocks, which is 62 for the paragraph written
// out below.
TEST(History, Weights) {
  std::vector<BookChange> head;
  head.push_back(BookChange::SetSectionHead{std::string("Title"), {}, model::SectionKind::Chapter, 0});
  EXPECT_EQ(entry_weight(std::move(head), 1, 2).weight, 64u + 5u);
  std::vector<BookChange> move;
  move.push_back(BookChange::MoveSection{0, 1});
  EXPECT_EQ(entry_weight(std::move(move), 1, 2).weight, 64u);
  std::vector<BookChange> blocks;
  blocks.push_back(BookChange::SpliceBlocks{{para("ab")}, 0, 0, 0});
  // [{"type":"paragraph","content":[{"type":"text","text":"ab"}]}]
  EXPECT_EQ(entry_weight(std::move(blocks), 1, 2).weight, 64u + 62u);
}

// An inverse that cannot be applied means that history and book have drifted apart, so the older
// steps cannot be relied on either.
TEST(History, StepThatNoLongerFitsClearsAll) {
  Workspace ws = open_three();
  ASSERT_TRUE(apply_ops(ws, {first_chapter_edit(0, "x")}).ok());
  // Replaces the real inverse with a splice into section 9, which a book of three chapters does
  // not have.
  ws.project->history.undo.back().changes = {BookChange::SpliceBlocks{{}, 9, 0, 0}};
  auto r = undo_redo(ws, true);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(),
            "internal error, please report this problem: the undo history does not fit the book: there is no "
            "section 9");
  // The failed undo empties the list and does not leave the broken step on top, where every
  // further undo would meet it again.
  EXPECT_TRUE(ws.project->history.undo.empty());
  EXPECT_EQ(ws.project->history.total_weight, 0u);
}

}  // namespace
}  // namespace marrowleaf::app
