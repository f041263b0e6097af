// The workspace and the project services: counters that outlive projects, the dirty rule, the
// print target at install, autosave suspension and the crash copy, saving and save-as names,
// the snapshot's pictures, FIFOs, failed opens and imports, and project-file paths.
#include "app_api/workspace.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "app_api/edit.h"
#include "app_api/project.h"
#include "support/books.h"
#include "support/scratch.h"

namespace marrowleaf::app {
namespace {

using namespace testing;

// Section and block are positions counted from 0, not the values in section_ids, which start at 1
// in a new workspace.
Op edit(std::uint64_t section, std::uint64_t block, const std::string& s) {
  return Op::EditParagraph{{section, block}, text(s)};
}

// A failed save ends this helper but not the test that called it, which goes on to its next line.
void write_project(const std::string& path, model::ProjectFile file) {
  ASSERT_TRUE(model::save_project(file, path).ok());
}

// The revision runs through the whole test: 1 and 2 for the two new books, 3 for the load, 4 for
// the edit and 5 for the second load. A counter restarted with a project could let an old number
// match a different book.
TEST(Workspace, CountersOutliveProjects) {
  ScratchDir dir;
  Workspace ws = workspace_with_autosave(dir / "Recovery");
  const auto first = new_project(ws);
  EXPECT_EQ(first.revision, 1u);
  EXPECT_FALSE(first.dirty);
  ASSERT_TRUE(ws.project->untitled_path);
  EXPECT_TRUE(ws.project->untitled_path->ends_with("-1.marrowleaf")) << *ws.project->untitled_path;
  EXPECT_NE(ws.project->untitled_path->find("untitled-"), std::string::npos);
  close_project(ws);
  new_project(ws);
  // Closing the first book did not give its number back, so the second untitled book cannot take
  // the same recovery file name.
  EXPECT_TRUE(ws.project->untitled_path->ends_with("-2.marrowleaf"));

  write_project(dir / "b.marrowleaf", project_of(three_chapters()));
  auto opened = load_project(ws, dir / "b.marrowleaf");
  ASSERT_TRUE(opened.ok());
  EXPECT_EQ(opened->status.revision, 3u);
  EXPECT_FALSE(opened->status.dirty);
  EXPECT_EQ(ws.project->section_ids, (std::vector<std::uint64_t>{1, 2, 3}));
  EXPECT_FALSE(ws.project->untitled_path);
  const std::uint64_t opened_key = ws.project->book_key;
  ASSERT_TRUE(apply_ops(ws, {edit(1, 0, "x")}).ok());  // a change keeps the book's key
  EXPECT_EQ(ws.project->book_key, opened_key);
  auto again = load_project(ws, dir / "b.marrowleaf");
  ASSERT_TRUE(again.ok());
  EXPECT_NE(ws.project->book_key, opened_key);  // every install is a book of its own
  EXPECT_EQ(again->status.revision, 5u);
  // The same file gets new section ids on the second load, so an id kept from the first install
  // matches no section of this one.
  EXPECT_EQ(ws.project->section_ids, (std::vector<std::uint64_t>{4, 5, 6}));
  EXPECT_EQ(again->status.file_name, "b.marrowleaf");
}

// Dirty means different from what was last loaded or saved, not merely edited: undoing back to
// that state makes the book clean again.
TEST(Workspace, DirtyRule) {
  ScratchDir dir;
  Workspace ws = workspace_with_autosave();
  write_project(dir / "b.marrowleaf", project_of(three_chapters()));
  ASSERT_TRUE(load_project(ws, dir / "b.marrowleaf").ok());
  auto changed = apply_ops(ws, {edit(0, 0, "x")});
  ASSERT_TRUE(changed.ok());
  EXPECT_TRUE(changed->status.dirty);
  auto undone = undo_redo(ws, true);
  ASSERT_TRUE(undone.ok());
  EXPECT_FALSE(undone->status.dirty);
  ASSERT_TRUE(apply_ops(ws, {edit(0, 0, "y")}).ok());
  auto saved = save_current_project(ws);
  ASSERT_TRUE(saved.ok());
  EXPECT_FALSE(saved->dirty);
  // The save made the text "y" the clean state and kept the undo history, so the same undo that
  // cleaned the book before now leads away from the file.
  auto after_save = undo_redo(ws, true);
  ASSERT_TRUE(after_save.ok());
  EXPECT_TRUE(after_save->status.dirty);

  auto sample = open_sample(ws, "DE");  // not exactly "de": the English sample
  // A sample is dirty from the start, with no edit made.
  EXPECT_TRUE(sample.status.dirty);
  EXPECT_EQ(ws.project->book->metadata.lang, "en");
  open_sample(ws, "de");
  EXPECT_EQ(ws.project->book->metadata.lang, "de");
  EXPECT_EQ(ws.project->book->style.params_version, 2u);
}

TEST(Workspace, NewBook) {
  // Built without autosave or a Recovery folder, unlike the workspaces of most tests around it.
  Workspace ws;
  new_project(ws);
  const auto& book = *ws.project->book;
  EXPECT_TRUE(book.sections.empty());
  EXPECT_EQ(book.metadata.lang, "en");
  EXPECT_EQ(book.style.theme, "classic");
  EXPECT_EQ(book.style.trim, (model::TrimSize{152.4f, 228.6f}));
  EXPECT_EQ(ws.project->meta.created_with, "Marrowleaf 0.2.0");
  EXPECT_FALSE(workspace_status(ws).dirty);
  EXPECT_FALSE(ws.project->untitled_path);  // no Recovery folder known
}

// The target stored in the project's extra metadata wins, unknown keys in it are ignored and a
// value of the wrong shape gives the defaults. With no stored target, bleed is set when the book
// holds a full-bleed picture.
TEST(Workspace, PrintTargetAtInstall) {
  namespace json = model::json;
  auto with_target = [](json::Value v) {
    auto file = project_of(three_chapters());
    file.meta.extra["print_target"] = std::move(v);
    return file;
  };
  Block::Image bleed;
  bleed.asset = "p.png";
  bleed.placement = model::Placement::Bleed;
  Block::List list;
  // One list item holding one picture block. The picture is not a direct block of its section, so
  // a search that stays at the top level would miss it and leave bleed off.
  list.items = {{Block{bleed}}};
  auto bleed_book = three_chapters();
  bleed_book.sections[1].blocks.push_back(Block{list});
  struct Case {
    const char* name;
    model::ProjectFile file;
    model::PrintTarget expected;
  };
  const std::vector<Case> cases = {
      {"bod with bleed and an unknown key",
       with_target(json::Object{{"retailer", "bod"}, {"bleed", true}, {"x", 1}}),
       {model::Retailer::Bod, true}},
      {"only bleed false", with_target(json::Object{{"bleed", false}}), {std::nullopt, false}},
      {"unreadable", with_target(json::Value("kdp")), {std::nullopt, false}},
      {"bleed picture in a list item, no target", project_of(bleed_book, {png_asset("p.png")}), {std::nullopt, true}},
  };
  for (const auto& c : cases) {
    Workspace ws;
    install_project(ws, std::nullopt, c.file, true);
    EXPECT_EQ(ws.project->target, c.expected) << c.name;
    // The target worked out at install is also taken as the saved one, so the two start equal even
    // when the file stored none.
    EXPECT_EQ(ws.project->saved_target, c.expected) << c.name;
  }
}

TEST(Workspace, SuspensionKeepsTheCrashCopy) {
  ScratchDir dir;
  const std::string path = dir / "b.marrowleaf";
  write_project(path, project_of(three_chapters()));
  // This text is no project file, and the load still succeeds and reports the copy, so finding it
  // does not depend on reading it. Plain text also makes any overwrite easy to see.
  write_file(path + ".autosave", "the crash copy");
  Workspace ws = workspace_with_autosave();
  auto opened = load_project(ws, path);
  ASSERT_TRUE(opened.ok());
  EXPECT_TRUE(opened->autosave_found);
  EXPECT_TRUE(opened->autosaved_at);
  EXPECT_TRUE(opened->saved_at);
  // Set because a copy was found: an autosave now would write over the one record of the earlier
  // session before the author has decided about it.
  EXPECT_TRUE(ws.project->autosave_suspended);
  ASSERT_TRUE(apply_ops(ws, {edit(0, 0, "x")}).ok());
  // With the suspension lifted, this flush would replace the copy with the edited book, as the
  // next test shows for a book that had no copy when it was loaded.
  flush(ws);
  EXPECT_EQ(read_file(path + ".autosave"), "the crash copy");
  // A save while the copy waits for a decision keeps the copy and the suspension.
  ASSERT_TRUE(save_current_project(ws).ok());
  EXPECT_EQ(read_file(path + ".autosave"), "the crash copy");
  EXPECT_TRUE(ws.project->autosave_suspended);
  // Closing normally deletes the copy beside the book; while the suspension holds it must not.
  close_project(ws);
  EXPECT_EQ(read_file(path + ".autosave"), "the crash copy");
}

TEST(Workspace, LeavingDeletesTheCopyOfUnsavedChanges) {
  ScratchDir dir;
  const std::string path = dir / "b.marrowleaf";
  write_project(path, project_of(three_chapters()));
  Workspace ws = workspace_with_autosave(dir / "Recovery");
  ASSERT_TRUE(load_project(ws, path).ok());
  ASSERT_TRUE(apply_ops(ws, {edit(0, 0, "x")}).ok());
  // Writes the pending autosave now. The check after it matters: without a file here, its absence
  // after closing would prove nothing.
  flush(ws);
  ASSERT_TRUE(exists(path + ".autosave"));
  close_project(ws);  // "Don't save": the changes and their copy go
  EXPECT_FALSE(exists(path + ".autosave"));
  auto reopened = load_project(ws, path);
  ASSERT_TRUE(reopened.ok());
  // A copy left behind would be offered here as a crash copy, although the author had chosen to
  // drop those changes.
  EXPECT_FALSE(reopened->autosave_found);

  // An untitled book's own file goes the same way when another book replaces it.
  close_project(ws);
  // With no path given, the book gets an untitled file in the Recovery folder, and its autosaves
  // go there.
  install_project(ws, std::nullopt, project_of(three_chapters()), true);
  ASSERT_TRUE(apply_ops(ws, {edit(0, 0, "x")}).ok());
  flush(ws);
  // Copied because new_project puts another project in place, with an untitled path of its own.
  const std::string untitled = *ws.project->untitled_path;
  ASSERT_TRUE(exists(untitled));
  new_project(ws);
  EXPECT_FALSE(exists(untitled));

  // A clean book's copy goes when the book is left.
  write_file(dir / "c.marrowleaf.autosave", "stale");
  write_project(dir / "c.marrowleaf", project_of(three_chapters()));
  Workspace clean = workspace_with_autosave();
  ASSERT_TRUE(load_project(clean, dir / "c.marrowleaf").ok());
  // The load found the stale copy and suspended autosave, and closing would then keep the file.
  // Lifting the suspension by hand leaves a clean book with a copy that is no longer protected.
  clean.project->autosave_suspended = false;
  close_project(clean);
  EXPECT_FALSE(exists(dir / "c.marrowleaf.autosave"));
}

TEST(Workspace, SaveAsNames) {
  // The extension is matched without regard to case and kept as typed. Any other ending stays and
  // gets the extension after it. A name made of nothing but ".marrowleaf" counts as a hidden file
  // without an extension, so it gets one too.
  const std::pair<std::string, std::string> cases[] = {
      {"/d/book", "/d/book.marrowleaf"},
      {"/d/book.txt", "/d/book.txt.marrowleaf"},
      {"/d/book.MARROWLEAF", "/d/book.MARROWLEAF"},
      {"/d/book.MarrowLeaf", "/d/book.MarrowLeaf"},
      {"/d/.marrowleaf", "/d/.marrowleaf.marrowleaf"},
      {"/d/book.marrowleafs", "/d/book.marrowleafs.marrowleaf"},
  };
  for (const auto& [given, saved] : cases) EXPECT_EQ(project_save_path(given), saved) << given;
  // Takes the extension without its dot.
  EXPECT_TRUE(has_project_extension("mArRoWlEaF"));
  EXPECT_FALSE(has_project_extension("marrowleafx"));
  EXPECT_FALSE(has_project_extension(""));
}

TEST(Workspace, SaveAsMovesTheCrashCopy) {
  ScratchDir dir;
  Workspace ws = workspace_with_autosave(dir / "Recovery");
  install_project(ws, std::nullopt, project_of(three_chapters()), false);
  ASSERT_TRUE(apply_ops(ws, {edit(0, 0, "x")}).ok());
  flush(ws);
  // Copied because the save below clears untitled_path, and the old name is needed to check that
  // its file is gone.
  const std::string recovery = *ws.project->untitled_path;
  ASSERT_TRUE(exists(recovery));
  auto saved = save_project_as(ws, dir / "named");
  ASSERT_TRUE(saved.ok());
  // The name given had no extension; the status shows the completed one.
  EXPECT_EQ(saved->file_name, "named.marrowleaf");
  EXPECT_EQ(saved->path, dir / "named.marrowleaf");
  EXPECT_FALSE(exists(recovery));
  EXPECT_FALSE(ws.project->untitled_path);

  // Another path: the copy beside the old path goes; the same path keeps the new file.
  ASSERT_TRUE(apply_ops(ws, {edit(0, 0, "y")}).ok());
  flush(ws);
  ASSERT_TRUE(exists(dir / "named.marrowleaf.autosave"));
  // After this save the project lives at the new path, so a copy left beside the old one would be
  // taken for a crash copy when that file is next opened.
  ASSERT_TRUE(save_project_as(ws, dir / "other.marrowleaf").ok());
  EXPECT_FALSE(exists(dir / "named.marrowleaf.autosave"));
  ASSERT_TRUE(save_project_as(ws, dir / "other.marrowleaf").ok());
  EXPECT_TRUE(exists(dir / "other.marrowleaf"));
}

TEST(Workspace, SaveAsOntoTheRecoveryFileKeepsIt) {
  ScratchDir dir;
  Workspace ws = workspace_with_autosave(dir / "Recovery");
  install_project(ws, std::nullopt, project_of(three_chapters()), false);
  ASSERT_TRUE(apply_ops(ws, {edit(0, 0, "x")}).ok());
  flush(ws);
  const std::string recovery = *ws.project->untitled_path;
  // Source and destination are the same file here. Removing the recovery copy after the save, as a
  // save to another path does, would delete the book just written.
  ASSERT_TRUE(save_project_as(ws, recovery).ok());
  EXPECT_TRUE(exists(recovery));
  // Opening it proves that a whole project is there, which the file's existence alone does not.
  EXPECT_TRUE(model::open_project(recovery).ok());
}

// The file written holds the pictures the book names, here the cover, while the workspace keeps
// both, so dropping a picture from the file loses nothing in the open book.
TEST(Workspace, SnapshotKeepsOnlyNamedPictures) {
  auto book = three_chapters();
  book.metadata.cover = "cover.png";
  Workspace ws;
  install_project(ws, std::nullopt, project_of(book, {png_asset("cover.png"), png_asset("unused.png")}), true);
  auto file = snapshot(ws);
  ASSERT_TRUE(file.ok());
  ASSERT_EQ(file->assets.size(), 1u);
  EXPECT_EQ(file->assets[0].id, "cover.png");

  // Saving, with the book and pictures held by nobody else and then shared with a job, leaves
  // them as they were and writes the same pictures.
  ScratchDir dir;
  // Taken before the first save as the reference for both saves.
  const std::string text = book_text(ws);
  ASSERT_TRUE(save_project_as(ws, dir / "a").ok());
  EXPECT_EQ(book_text(ws), text);
  EXPECT_EQ(picture_ids(ws), "cover.png;unused.png;");
  EXPECT_EQ((*ws.project->pictures)[0], png_asset("cover.png"));
  // These two hold the book and pictures as a running job would, up to the end of the test. The
  // first save ran without other holders, so both ways of saving are covered.
  const auto held_book = ws.project->book;
  const auto held_pictures = ws.project->pictures;
  ASSERT_TRUE(save_project_as(ws, dir / "b").ok());
  EXPECT_EQ(book_text(ws), text);
  // Both files must be alike, whether or not the data was shared while it was written.
  for (const char* name : {"a.marrowleaf", "b.marrowleaf"}) {
    auto opened = model::open_project(dir / name);
    ASSERT_TRUE(opened.ok()) << name;
    ASSERT_EQ(opened->assets.size(), 1u) << name;
    EXPECT_EQ(opened->assets[0], png_asset("cover.png")) << name;
  }
}

TEST(Workspace, FailuresChangeNothing) {
  ScratchDir dir;
  Workspace ws = workspace_with_autosave();
  write_project(dir / "b.marrowleaf", project_of(three_chapters()));
  ASSERT_TRUE(load_project(ws, dir / "b.marrowleaf").ok());
  // The state that each failed load or import below must leave unchanged; a book is open, so there
  // is something to lose.
  const auto before = workspace_status(ws);
  // Starts with the two letters of a ZIP archive and has no archive behind them, so it must be
  // reported as damaged.
  write_file(dir / "damaged.marrowleaf", "PK not really");
  auto damaged = load_project(ws, dir / "damaged.marrowleaf");
  ASSERT_FALSE(damaged.ok());
  EXPECT_EQ(error_code_wire(error_code(damaged.error())), "project-damaged");
  EXPECT_EQ(workspace_status(ws), before);

  // A FIFO fails at once instead of waiting for a writer.
  ASSERT_EQ(::mkfifo((dir / "fifo.marrowleaf").c_str(), 0600), 0);
  EXPECT_FALSE(load_project(ws, dir / "fifo.marrowleaf").ok());
  EXPECT_EQ(workspace_status(ws), before);

  auto missing = import_manuscript_file(ws, dir / "missing.md");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(error_code_wire(error_code(missing.error())), "not-found");
  // This file was never written either, and yet the error is not "not-found": the type is judged
  // by the name before the disk is asked.
  auto unsupported = import_manuscript_file(ws, dir / "notes.txt");
  ASSERT_FALSE(unsupported.ok());
  EXPECT_EQ(error_code_wire(error_code(unsupported.error())), "unsupported-file");
  EXPECT_EQ(workspace_status(ws), before);
  // A failed import leaves the book alone but is remembered: the manuscript names the last file
  // tried and is marked as failed.
  ASSERT_TRUE(ws.manuscript);
  EXPECT_EQ(ws.manuscript->path, dir / "notes.txt");
  EXPECT_TRUE(ws.manuscript->import_failed);

  write_file(dir / "m.md", "# One\n\nText.\n");
  auto imported = import_manuscript_file(ws, dir / "m.md");
  ASSERT_TRUE(imported.ok());
  EXPECT_TRUE(imported->status.dirty);
  // The successful import replaces that record, so the mark of the earlier failure does not stay.
  EXPECT_FALSE(ws.manuscript->import_failed);
  close_project(ws);
  EXPECT_FALSE(ws.manuscript);
  // No book is open after closing, so saving has nothing to write and returns an error.
  EXPECT_FALSE(save_current_project(ws).ok());
}

// A path counts as the project's own by the file it leads to, not by its spelling, and the
// autosave name counts as well. This lets a caller tell when some other output would land on the
// open book.
TEST(Workspace, ProjectFilePaths) {
  ScratchDir dir;
  Workspace ws;
  const std::string path = dir / "b.marrowleaf";
  write_project(path, project_of(three_chapters()));
  ASSERT_TRUE(load_project(ws, path).ok());
  EXPECT_TRUE(is_project_file(ws, path));
  // The added "/./" makes the text differ while the file stays the same.
  EXPECT_TRUE(is_project_file(ws, dir.path() + "/./b.marrowleaf"));
  // No autosave has been written here, so this name matches without a file behind it.
  EXPECT_TRUE(is_project_file(ws, path + ".autosave"));
  // The link has a name of its own and no project extension, so it can match only by being
  // followed to the book.
  ASSERT_EQ(::symlink(path.c_str(), (dir / "link").c_str()), 0);
  EXPECT_TRUE(is_project_file(ws, dir / "link"));
  // Sharing the folder and the stem with the book is not enough.
  EXPECT_FALSE(is_project_file(ws, dir / "b.pdf"));
}

}  // namespace
}  // namespace marrowleaf::app
