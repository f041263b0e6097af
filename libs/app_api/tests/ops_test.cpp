// Edit operations in batches: the checks and their order, what each operation makes of the
// book, all-or-nothing batches, automatic bleed, and every operation undone giving back the
// book.json, section ids and pictures of before.
#include "app_api/ops.h"

#include <gtest/gtest.h>

#include "app_api/edit.h"
#include "app_api/project.h"
#include "support/books.h"

namespace marrowleaf::app {
namespace {

using namespace testing;
using model::Numbering;

// One batch that must be refused whole. The index is the zero-based place of the operation at
// fault, and the error is compared with its positions, so a case also fixes which block or section
// gets the blame.
struct Refusal {
  const char* name;
  std::vector<Op> batch;
  std::uint64_t index;
  OpError error;
};

// Every batch runs against a new workspace and must fail with exactly the listed error, leaving
// the book text, section ids, revision and undo list as they were.
TEST(Ops, Refusals) {
  Block::Image missing;
  missing.asset = "missing.png";
  Block::List list;
  // The unknown picture sits in a footnote, in a paragraph, in a list item, so the check has to
  // descend through nested blocks and inlines to find it.
  list.items = {{Block::Paragraph{{Inline::Footnote{{Block{missing}}}}}}};
  Block::Heading deep;
  deep.level = 4;
  deep.content = text("h");
  Block::Image wide;
  // This picture is in the project of every case, so only the width can be what gets refused.
  wide.asset = "p.png";
  wide.width = 101;
  // Positions are section, then block, both from zero. Section 0 has three blocks, so splitting at
  // 3 is an edge while 4 is no block at all. Several cases fix the order of checks: section 9 with
  // level 0 reports the level, not the section. A wrap reports the first block that stops it
  // rather than its start: two blocks from block 2 blame block 3.
  const std::vector<Refusal> cases = {
      {"split at block 0", {Op::SplitSection{{0, 0}, {}}}, 0, OpError::SplitAtEdge{{0, 0}}},
      {"split at the block count", {Op::SplitSection{{0, 3}, {}}}, 0, OpError::SplitAtEdge{{0, 3}}},
      {"split past the count", {Op::SplitSection{{0, 4}, {}}}, 0, OpError::NoBlock{{0, 4}}},
      {"merge the last", {Op::MergeSections{2}}, 0, OpError::NothingToMerge{2}},
      {"merge past the end", {Op::MergeSections{5}}, 0, OpError::NoSection{5}},
      {"keep-title level 0 before the section", {Op::MergeSectionsKeepTitle{9, 0}}, 0, OpError::BadHeadingLevel{0}},
      {"keep-title level 4", {Op::MergeSectionsKeepTitle{0, 4}}, 0, OpError::BadHeadingLevel{4}},
      {"block kind level 1 on a quote", {Op::SetBlockKind{{1, 2}, 1}}, 0, OpError::NotText{{1, 2}}},
      {"block kind on a table", {Op::SetBlockKind{{1, 1}, {}}}, 0, OpError::NotText{{1, 1}}},
      {"wrap count 0", {Op::WrapBlocks{{0, 1}, 0, WrapForm::BlockQuote}}, 0, OpError::NoBlock{{0, 1}}},
      {"wrap over a table", {Op::WrapBlocks{{1, 0}, 3, WrapForm::Verse}}, 0, OpError::NotWrappable{{1, 1}}},
      {"wrap past the end", {Op::WrapBlocks{{0, 2}, 2, WrapForm::Verse}}, 0, OpError::NoBlock{{0, 3}}},
      {"nested in a paragraph", {Op::EditNested{{0, 0}, 0, text("x")}}, 0, OpError::NotWrappable{{0, 0}}},
      {"nested child past the quote", {Op::EditNested{{1, 2}, 2, text("x")}}, 0, OpError::NoChild{{1, 2}, 2}},
      {"cell past the stored row", {Op::EditTableCell{{1, 1}, 0, 2, text("x")}}, 0, OpError::NoCell{{1, 1}, 0, 2}},
      {"cell in a paragraph", {Op::EditTableCell{{1, 0}, 0, 0, text("x")}}, 0, OpError::NotATable{{1, 0}}},
      {"paragraph edit of a table", {Op::EditParagraph{{1, 1}, text("x")}}, 0, OpError::NotText{{1, 1}}},
      {"insert a missing picture in a footnote in a list",
       {Op::InsertBlock{{0, 0}, Block{list}}}, 0, OpError::NoImage{"missing.png"}},
      {"insert a heading of level 4", {Op::InsertBlock{{0, 0}, Block{deep}}}, 0, OpError::BadHeadingLevel{4}},
      {"insert a picture 101 % wide", {Op::InsertBlock{{0, 0}, Block{wide}}}, 0, OpError::BadImageWidth{101}},
      {"insert past the end", {Op::InsertBlock{{0, 4}, para("x")}}, 0, OpError::NoBlock{{0, 4}}},
      {"set-image width 9", {Op::SetImage{{0, 0}, 9}}, 0, OpError::BadImageWidth{9}},
      {"set-image on a paragraph", {Op::SetImage{{0, 0}, 50}}, 0, OpError::NotImage{{0, 0}}},
      {"kind design for a kind, not a group", {Op::SetKindDesign{"chapter", "initial", model::json::Value("none")}},
       0, OpError::NoKind{"chapter"}},
      {"unknown design value", {Op::SetSectionDesign{0, "no-such-setting", model::json::Value(1)}}, 0,
       OpError::UnknownDesign{"no-such-setting"}},
      {"move to n", {Op::MoveSection{0, 3}}, 0, OpError::NoSection{3}},
      {"third of a batch", {Op::RemoveBlock{{0, 0}}, Op::RemoveBlock{{0, 0}}, Op::RemoveBlock{{0, 5}}}, 2,
       OpError::NoBlock{{0, 5}}},
      {"cover naming no picture", {Op::SetMetadata{[] {
                                     model::Metadata m;
                                     // The project's only picture is p.png, so this cover names
                                     // nothing it holds.
                                     m.cover = "c.png";
                                     return m;
                                   }()}},
       0, OpError::NoImage{"c.png"}},
  };
  for (const auto& c : cases) {
    Workspace ws = open_three({png_asset("p.png")});
    const std::string before = book_text(ws);
    // A copy, so that the comparison after the refusal is with the ids from before the call.
    const auto ids = ws.project->section_ids;
    auto result = apply_ops(ws, c.batch);
    ASSERT_FALSE(result.ok()) << c.name;
    // This has to stop the test on another kind of error, because the next line reads the error as
    // an InvalidOp.
    ASSERT_TRUE(result.error().is<AppError::InvalidOp>()) << c.name << ": " << result.error().message();
    const auto& op = result.error().as<AppError::InvalidOp>();
    EXPECT_EQ(op.index, c.index) << c.name;
    EXPECT_EQ(op.source, c.error) << c.name << ": " << op.source.text();
    // Matters most for the "third of a batch" case: its first two removals are valid by
    // themselves, yet the book must still hold all its blocks.
    EXPECT_EQ(book_text(ws), before) << c.name;
    EXPECT_EQ(ws.project->section_ids, ids) << c.name;
    // Installing the project leaves it at revision 1, and a refused batch must not use up a
    // number.
    EXPECT_EQ(ws.project->revision, 1u) << c.name;
    EXPECT_TRUE(ws.project->history.undo.empty()) << c.name;
  }
}

TEST(Ops, MessageCountsFromOne) {
  Workspace ws = open_three();
  auto r = apply_ops(ws, {Op::RemoveBlock{{0, 0}}, Op::RemoveBlock{{0, 0}}, Op::MergeSections{7}});
  ASSERT_FALSE(r.ok());
  // The failing operation has index 2 and is shown to the reader as change 3. The section number
  // is printed just as the operation gave it, without adding one.
  EXPECT_EQ(r.error().message(), "change 3 of the book could not be made: there is no section 7");
}

// Each scope opens its own workspace, so the positions in one do not depend on the edits of
// another.
TEST(Ops, Results) {
  {
    Workspace ws = open_three();
    // Operations see the result of those before them: the edit at block 0 changes the paragraph
    // just inserted there, not the one that used to be first.
    ASSERT_TRUE(apply_ops(ws, {Op::InsertBlock{{0, 0}, para("new")}, Op::EditParagraph{{0, 0}, text("edited")}}).ok());
    EXPECT_EQ(ws.project->book->sections[0].blocks[0], para("edited"));
    EXPECT_EQ(ws.project->book->sections[0].blocks.size(), 4u);
  }
  {
    Workspace ws = open_three();
    auto book = *ws.project->book;
    // An explicit number on the section being split shows that the new half starts with automatic
    // numbering instead of copying the 5.
    book.sections[0].numbering = Numbering::explicit_number(5);
    install_project(ws, std::nullopt, project_of(book), true);
    auto r = apply_ops(ws, {Op::SplitSection{{0, 1}, std::string("Half")}});
    ASSERT_TRUE(r.ok());
    const auto& s = ws.project->book->sections;
    ASSERT_EQ(s.size(), 4u);
    EXPECT_EQ(s[1].numbering, Numbering::automatic());
    EXPECT_EQ(s[1].title, "Half");
    // Splitting at block 1 leaves block 0 in the first section and moves blocks 1 and 2 to the new
    // one.
    EXPECT_EQ(s[0].blocks.size(), 1u);
    EXPECT_EQ(s[1].blocks.size(), 2u);
    // The new section's id is the value the workspace counter has reached, so it differs from the
    // ids already given out.
    EXPECT_EQ(ws.project->section_ids[1], ws.section_id_counter);
    EXPECT_TRUE(r->changes.outline);
  }
  {
    Workspace ws = open_three();
    auto book = *ws.project->book;
    book.sections[1].title = "  Two  ";
    install_project(ws, std::nullopt, project_of(book), true);
    ASSERT_TRUE(apply_ops(ws, {Op::MergeSectionsKeepTitle{0, 2}}).ok());
    const auto& blocks = ws.project->book->sections[0].blocks;
    // Three blocks of section 0, the heading made from the title, then three blocks of section 1.
    // The heading therefore stands at index 3.
    ASSERT_EQ(blocks.size(), 7u);
    const auto* heading = blocks[3].get_if<Block::Heading>();
    ASSERT_TRUE(heading);
    EXPECT_EQ(heading->level, 2);
    // The spaces around the title are kept in the heading; they are not trimmed away.
    EXPECT_EQ(heading->content, text("  Two  "));
  }
  {
    Workspace ws = open_three();
    auto book = *ws.project->book;
    book.sections[1].title = "   ";
    install_project(ws, std::nullopt, project_of(book), true);
    ASSERT_TRUE(apply_ops(ws, {Op::MergeSectionsKeepTitle{0, 2}}).ok());
    // A title of nothing but spaces makes no heading, so only the 3 + 3 blocks of the two sections
    // remain.
    EXPECT_EQ(ws.project->book->sections[0].blocks.size(), 6u);
  }
  {
    // Verse from two paragraphs: a, break, b and c give the lines a, b, c.
    Workspace ws = open_three();
    ASSERT_TRUE(apply_ops(ws, {Op::EditParagraph{{0, 0}, {Inline::Text{"a"}, Inline::LineBreak{}, Inline::Text{"b"}}},
                               Op::WrapBlocks{{0, 0}, 2, WrapForm::Verse}})
                    .ok());
    const auto* verse = ws.project->book->sections[0].blocks[0].get_if<Block::Verse>();
    ASSERT_TRUE(verse);
    // The edited paragraph breaks at its line break into two lines, and the untouched second
    // paragraph adds one more, whose text is b.
    EXPECT_EQ(verse->lines, (std::vector<std::vector<Inline>>{text("a"), text("b"), text("b")}));
  }
  {
    // Taking a quote apart, and a verse line edited to nothing keeps one empty run.
    Workspace ws = open_three();
    ASSERT_TRUE(apply_ops(ws, {Op::SetBlockKind{{1, 2}, {}}, Op::EditNested{{2, 1}, 0, {}}}).ok());
    // With no level given, the quote is replaced by its two children: 3 - 1 + 2 = 4 blocks.
    EXPECT_EQ(ws.project->book->sections[1].blocks.size(), 4u);
    const auto* verse = ws.project->book->sections[2].blocks[1].get_if<Block::Verse>();
    ASSERT_TRUE(verse);
    EXPECT_EQ(verse->lines[0], (std::vector<Inline>{Inline::Text{}}));
  }
  {
    Workspace ws = open_three();
    // Moving a section to the place it already has is accepted, but must not be reported as a
    // change of the outline.
    auto r = apply_ops(ws, {Op::MoveSection{2, 2}});
    ASSERT_TRUE(r.ok());
    EXPECT_FALSE(r->changes.outline);
  }
  {
    // A batch editing sections 2 and 1, then removing section 2's id: only 1 is reported.
    Workspace ws = open_three();
    auto r = apply_ops(ws, {Op::EditParagraph{{2, 0}, text("x")}, Op::EditParagraph{{1, 0}, text("y")},
                            Op::MergeSections{1}});
    ASSERT_TRUE(r.ok());
    // Changes list section ids, not indexes: index 1 has id 2. The merge takes index 2 into index
    // 1, so id 3 no longer exists and must not be reported although it was edited.
    EXPECT_EQ(r->changes.sections, (std::vector<std::uint64_t>{2}));
  }
  {
    Workspace ws = open_three();
    ASSERT_TRUE(apply_ops(ws, {Op::SetKindDesign{"chapters", "initial", model::json::Value("none")}}).ok());
    EXPECT_EQ(ws.project->book->style.kinds.count("chapters"), 1u);
    // A null value removes the setting. As it was the only one of its group, the group's own entry
    // must go from the style too.
    ASSERT_TRUE(apply_ops(ws, {Op::SetKindDesign{"chapters", "initial", model::json::Value(nullptr)}}).ok());
    EXPECT_EQ(ws.project->book->style.kinds.count("chapters"), 0u);
  }
}

TEST(Ops, AutomaticBleed) {
  Block::Image bleed;
  bleed.asset = "p.png";
  bleed.placement = model::Placement::Bleed;
  {
    Workspace ws = open_three({png_asset("p.png")});
    // The book has no bleed picture yet, so this insert also switches on the target's bleed and
    // reports the target as changed.
    auto r = apply_ops(ws, {Op::InsertBlock{{0, 0}, Block{bleed}}});
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(r->changes.target);
    EXPECT_TRUE(ws.project->target.bleed);
    // The switch belongs to the same undo step as the insert, so one undo takes back both.
    ASSERT_TRUE(undo_redo(ws, true).ok());
    EXPECT_FALSE(ws.project->target.bleed);
    EXPECT_EQ(ws.project->book->sections[0].blocks.size(), 3u);
  }
  {
    auto book = three_chapters();
    // With a bleed picture already in the book, the insert below is not the first one and must
    // leave the author's choice alone.
    book.sections[2].blocks.push_back(Block{bleed});
    Workspace ws;
    install_project(ws, std::nullopt, project_of(book, {png_asset("p.png")}), true);
    ws.project->target.bleed = false;  // the author switched it off
    auto r = apply_ops(ws, {Op::InsertBlock{{0, 0}, Block{bleed}}});
    ASSERT_TRUE(r.ok());
    EXPECT_FALSE(r->changes.target);
    EXPECT_FALSE(ws.project->target.bleed);
  }
  {
    // A run of picture-panel edits is one undo step; the last one places the picture at bleed,
    // and undoing the step switches the bleed off again.
    Block::Image inline_picture = bleed;
    inline_picture.placement = model::Placement::Inline;
    auto book = three_chapters();
    book.sections[0].blocks.insert(book.sections[0].blocks.begin(), Block{inline_picture});
    Workspace ws;
    install_project(ws, std::nullopt, project_of(book, {png_asset("p.png")}), true);
    // A copy of the block, kept to compare with after the edits and the undo.
    const Block original = ws.project->book->sections[0].blocks[0];
    Op::SetImage set;
    set.at = {0, 0};
    set.alt = "a harbour";
    ASSERT_TRUE(apply_ops(ws, {set}).ok());
    set.placement = model::Placement::Bleed;
    // This edits the same picture again, so it joins the step before it: one undo entry for two
    // calls. The joined step must still record that bleed was off before the run.
    ASSERT_TRUE(apply_ops(ws, {set}).ok());
    ASSERT_TRUE(ws.project->target.bleed);
    EXPECT_EQ(ws.project->history.undo.size(), 1u);
    auto undone = undo_redo(ws, true);
    ASSERT_TRUE(undone.ok());
    EXPECT_TRUE(undone->changes.target);
    EXPECT_FALSE(ws.project->target.bleed);
    EXPECT_EQ(ws.project->book->sections[0].blocks[0], original);
    // One undo takes back the alt text and the placement together, which brings the project back
    // to its installed, unchanged state.
    EXPECT_FALSE(undone->status.dirty);
    auto redone = undo_redo(ws, false);
    ASSERT_TRUE(redone.ok());
    EXPECT_TRUE(redone->changes.target);
    EXPECT_TRUE(ws.project->target.bleed);
  }
}

// Every operation applied and undone gives back book.json, ids and pictures; redone, the
// changed state again.
TEST(Ops, UndoGivesBackTheBook) {
  model::Metadata metadata;
  metadata.title = "New";
  metadata.lang = "de";
  // The cover must name a picture of the project, or the batch would be refused.
  metadata.cover = "p.png";
  Block::Image image;
  image.asset = "p.png";
  // Each batch has to be valid for the three-chapter book and really change it. The insert and the
  // picture edit share a batch because block 2 of section 2 is a picture only after the insert.
  const std::vector<std::vector<Op>> batches = {
      {Op::MoveSection{0, 2}},
      {Op::SplitSection{{0, 1}, std::string("t")}},
      {Op::MergeSections{0}},
      {Op::MergeSectionsKeepTitle{1, 3}},
      {Op::SetBlockKind{{0, 1}, 2}},
      {Op::WrapBlocks{{0, 0}, 3, WrapForm::BlockQuote}},
      {Op::EditNested{{1, 2}, 1, text("nested")}},
      {Op::SetSectionDesign{1, "initial", model::json::Value("none")}},
      {Op::SetKindDesign{"back-matter", "initial", model::json::Value("none")}},
      {Op::SetSectionKind{0, model::SectionKind::Prologue}},
      {Op::SetSectionTitle{0, std::nullopt}},
      {Op::SetSectionNumbering{0, Numbering::none()}},
      {Op::EditParagraph{{0, 0}, text("edited")}},
      {Op::EditTableCell{{1, 1}, 1, 0, text("cell")}},
      {Op::InsertBlock{{2, 2}, Block{image}}, Op::SetImage{{2, 2}, 50, model::Placement::Page}},
      {Op::RemoveBlock{{1, 1}}},
      {Op::SetMetadata{metadata}},
  };
  for (std::size_t i = 0; i < batches.size(); ++i) {
    Workspace ws = open_three({png_asset("p.png")});
    const std::string before = book_text(ws);
    const auto ids = ws.project->section_ids;
    auto r = apply_ops(ws, batches[i]);
    ASSERT_TRUE(r.ok()) << i << ": " << r.error().message();
    const std::string after = book_text(ws);
    // Guards the checks below: if a batch changed nothing, undoing it would prove nothing.
    EXPECT_NE(after, before) << i;
    ASSERT_TRUE(undo_redo(ws, true).ok()) << i;
    EXPECT_EQ(book_text(ws), before) << i;
    EXPECT_EQ(ws.project->section_ids, ids) << i;
    // The picture list has to survive the undo as well, including for batches that name p.png as a
    // cover or in a block.
    EXPECT_EQ(picture_ids(ws), "p.png;") << i;
    ASSERT_TRUE(undo_redo(ws, false).ok()) << i;
    // Redo is compared with the text saved right after the batch, so it must rebuild the same
    // state, not just some valid one.
    EXPECT_EQ(book_text(ws), after) << i;
  }
}

// An empty batch succeeds but makes no revision, no changes and no undo step.
TEST(Ops, EmptyBatchChangesNothing) {
  Workspace ws = open_three();
  auto r = apply_ops(ws, {});
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->status.revision, 1u);
  EXPECT_EQ(r->changes, Changes{});
  EXPECT_TRUE(ws.project->history.undo.empty());
  // An open project is required even when there is nothing to do: a bare workspace refuses the
  // empty batch.
  EXPECT_FALSE(apply_ops(*std::make_unique<Workspace>(), {}).ok());
}

}  // namespace
}  // namespace marrowleaf::app
