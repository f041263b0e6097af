// Recovery files and autosave copies over a real workspace and autosave thread.
#include "app_api/recovery.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include "app_api/project.h"
#include "model/book_json.h"
#include "support/scratch.h"

namespace marrowleaf::app {
namespace {

using namespace std::chrono_literals;
using testing::exists;
using testing::ScratchDir;
using testing::write_file;

// Builds a project from book JSON so that it passes through the real parser. Both arguments are
// pasted into the text unescaped and must not contain quotes or backslashes.
model::ProjectFile project_with(const std::string& title, const std::string& paragraph) {
  model::ProjectFile project = testing::small_project(title);
  auto book = model::book_from_json(
      R"({"format_version": 2, "metadata": {"title": ")" + title +
      R"(", "authors": ["A. Writer", "B. Other"], "lang": "en"}, "sections": [{"kind": "chapter", "numbering": {"type": "auto"}, "blocks": [{"type": "paragraph", "content": [{"type": "text", "text": ")" +
      paragraph + R"("}]}]}], "style": {"theme": "classic", "trim": {"width_mm": 152.4, "height_mm": 228.6}, "params": {}}})");
  // A function that returns a value cannot use ASSERT, so a parse error is recorded here and the
  // project keeps the book from small_project.
  EXPECT_TRUE(book.ok()) << (book.ok() ? "" : book.error().message());
  if (book.ok()) project.book = std::move(book).value();
  return project;
}

// Returns void because ASSERT needs it. A failure ends only this helper; the calling test runs on,
// already marked as failed.
void save_at(const std::string& path, model::ProjectFile project) {
  ASSERT_TRUE(model::save_project(project, path).ok()) << path;
}

// Sets access and modification time alike, down to the nanosecond, so that tests of the order need
// not wait for the clock.
void set_mtime(const std::string& path, std::int64_t sec, long nsec) {
  const struct timespec times[2] = {{static_cast<time_t>(sec), nsec}, {static_cast<time_t>(sec), nsec}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Provides a workspace whose autosave thread knows a recovery folder. The delays of 10 s keep it
// from writing on its own during a short test; tests that want the copy written call
// flush_autosave.
class RecoveryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = dir_ / "data/Recovery";
    std::filesystem::create_directories(folder_);
    auto handle = start_autosave(folder_, 10s, 10s, {});
    ASSERT_TRUE(handle.ok());
    ws_.autosave.emplace(std::move(handle).value());
  }
  std::string in_folder(const std::string& name) const { return folder_ + "/" + name; }

  ScratchDir dir_;
  std::string folder_;
  // Declared after dir_ and so destroyed before it: the autosave handle goes away while its folder
  // still exists.
  Workspace ws_;
};

TEST_F(RecoveryTest, IdsAreChecked) {
  save_at(in_folder("good.marrowleaf"), project_with("Good", "one"));
  save_at(in_folder("CAPS.MarrowLeaf"), project_with("Caps", "one"));
  save_at(in_folder(".marrowleaf"), project_with("Dot", "one"));
  save_at(dir_ / "outside.marrowleaf", project_with("Outside", "one"));
  write_file(in_folder("damaged.marrowleaf"), "not a zip");
  write_file(in_folder("notes.txt"), "x");
  std::filesystem::create_directory(in_folder("folder.marrowleaf"));
  // A link to a regular file is accepted even when the target lies outside the folder, while a
  // link to a folder is refused like the folder itself.
  ASSERT_EQ(::symlink((dir_ / "outside.marrowleaf").c_str(), in_folder("link.marrowleaf").c_str()), 0);
  ASSERT_EQ(::symlink(folder_.c_str(), in_folder("dirlink.marrowleaf").c_str()), 0);
  // An id must be a bare file name with something before the extension, and the extension is
  // compared without regard to case. The name must also lead to an existing regular file. Content
  // is not looked at, so damaged.marrowleaf is accepted.
  const struct {
    const char* id;
    bool accepted;
  } cases[] = {
      {"good.marrowleaf", true},     {"CAPS.MarrowLeaf", true},   {"link.marrowleaf", true},
      {"damaged.marrowleaf", true},  {"", false},                 {".", false},
      {"..", false},                 {"a/b", false},              {"/abs", false},
      {"name/", false},              {".marrowleaf", false},      {"notes.txt", false},
      {"missing.marrowleaf", false}, {"folder.marrowleaf", false}, {"dirlink.marrowleaf", false},
      {"good.marrowleafx", false},   {"good.", false},
  };
  for (const auto& c : cases) {
    auto path = resolve_recovery_id(ws_, c.id);
    EXPECT_EQ(path.ok(), c.accepted) << c.id;
    if (path.ok()) {
      // The result is the name inside the folder; for link.marrowleaf that is the link and not its
      // target, so deleting by this path would remove only the link.
      EXPECT_EQ(*path, in_folder(c.id));
    } else {
      // Every refusal gives the same error, whether the id is malformed or merely names nothing.
      EXPECT_EQ(path.error().code(), ErrorCode::NoAutosave);
      EXPECT_EQ(path.error().message(), "there is no autosaved copy of this book");
    }
  }
  std::vector<std::string> ids;
  for (const RecoveryItem& item : list_recovery(ws_)) ids.push_back(item.id);
  // The files were saved moments apart, so their order by time is not worth relying on here.
  // Sorting by bytes puts capitals first. The damaged file is missing from the list because it has
  // no title or word count to show.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::string>{"CAPS.MarrowLeaf", "good.marrowleaf", "link.marrowleaf"}));
  // The damaged file can be resolved (and so deleted) but does not open.
  auto opened = open_recovery(ws_, "damaged.marrowleaf");
  ASSERT_FALSE(opened.ok());
  EXPECT_TRUE(opened.error().is<AppError::Open>());
  EXPECT_FALSE(ws_.project.has_value()) << "the open book is kept";
}

TEST_F(RecoveryTest, WithoutAFolderThereIsNothing) {
  // No autosave handle means no recovery folder is known at all; further down, the handle is there
  // but its folder has been removed. Both count as empty, not as an error.
  Workspace bare;
  EXPECT_TRUE(list_recovery(bare).empty());
  EXPECT_FALSE(resolve_recovery_id(bare, "good.marrowleaf").ok());
  std::filesystem::remove_all(folder_);
  EXPECT_TRUE(list_recovery(ws_).empty());
  EXPECT_EQ(resolve_recovery_id(ws_, "good.marrowleaf").error().code(), ErrorCode::NoAutosave);
}

TEST_F(RecoveryTest, ListIsNewestFirstByTheTimeItself) {
  save_at(in_folder("a.marrowleaf"), project_with("A", "three little words"));
  save_at(in_folder("b.marrowleaf"), project_with("B", "two words"));
  save_at(in_folder("c.marrowleaf"), project_with("C", "x"));
  save_at(in_folder("d.marrowleaf"), project_with("D", "x"));
  set_mtime(in_folder("a.marrowleaf"), 1714555807, 0);
  // Comparing the formatted times would go wrong here: in 07.5Z and 07Z the point sorts before the
  // Z, so the later file would look older. The order must come from the time value.
  set_mtime(in_folder("b.marrowleaf"), 1714555807, 500'000'000);  // later within the same second
  set_mtime(in_folder("c.marrowleaf"), 1714555000, 0);
  set_mtime(in_folder("d.marrowleaf"), 1714555000, 0);
  const auto items = list_recovery(ws_);
  ASSERT_EQ(items.size(), 4u);
  // The word count covers the paragraph text only: two words for b and three for a, without the
  // title. A fraction is printed only when there is one.
  EXPECT_EQ(items[0], (RecoveryItem{"b.marrowleaf", "B", {"A. Writer", "B. Other"}, 2, "2024-05-01T09:30:07.5Z"}));
  EXPECT_EQ(items[1], (RecoveryItem{"a.marrowleaf", "A", {"A. Writer", "B. Other"}, 3, "2024-05-01T09:30:07Z"}));
  EXPECT_EQ(items[2].id, "d.marrowleaf");  // equal times: the later id first
  EXPECT_EQ(items[3].id, "c.marrowleaf");
}

TEST_F(RecoveryTest, OpeningARecoveryFileMakesItTheOpenUntitledBook) {
  save_at(in_folder("old.marrowleaf"), project_with("Old", "words here"));
  auto status = open_recovery(ws_, "old.marrowleaf");
  ASSERT_TRUE(status.ok());
  // The book counts as unsaved from the start, since its only copy is the recovery file and the
  // author has not chosen a path for it.
  EXPECT_TRUE(status->dirty);
  EXPECT_FALSE(status->path.has_value());
  ASSERT_TRUE(ws_.project.has_value());
  EXPECT_EQ(ws_.project->untitled_path, in_folder("old.marrowleaf"));
  EXPECT_EQ(ws_.project->book->metadata.title, "Old");
  // Its own file is neither listed nor reachable by id any more.
  EXPECT_TRUE(list_recovery(ws_).empty());
  // Hiding the file in use keeps it from being opened a second time or deleted by id while the
  // open book still saves into it.
  EXPECT_FALSE(resolve_recovery_id(ws_, "old.marrowleaf").ok());
  // Its autosave goes back into the same file, and no second file appears.
  schedule_autosave(ws_);
  // Flushing carries out the scheduled request at once instead of after the delay, so the folder
  // can be checked right away.
  ASSERT_EQ(flush_autosave(*ws_.autosave).kind, FlushOutcome::Kind::Finished);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_), {}), 1);
}

TEST_F(RecoveryTest, RecoverAndDiscardTheCopyBesideAProject) {
  const std::string path = dir_ / "book.marrowleaf";
  save_at(path, project_with("Saved", "saved text"));
  std::filesystem::create_directory(path + ".autosave");
  ASSERT_TRUE(load_project(ws_, path).ok());
  EXPECT_EQ(recover_autosave(ws_).error().code(), ErrorCode::NoAutosave) << "a folder is no copy";
  // Removes the folder, which works because it is empty, so the next call meets the plain case of
  // no copy at all.
  std::filesystem::remove(path + ".autosave");
  EXPECT_EQ(recover_autosave(ws_).error().code(), ErrorCode::NoAutosave);

  ws_.project.reset();  // leaving the clean book would delete the copy made next
  model::ProjectFile newer = project_with("Autosaved", "unsaved text");
  ASSERT_TRUE(model::save_autosave_copy(newer, path).ok());
  auto opened = load_project(ws_, path);
  ASSERT_TRUE(opened.ok());
  // Opening loads the saved book and only reports the copy; its content comes in through
  // recover_autosave.
  EXPECT_TRUE(opened->autosave_found);
  auto recovered = recover_autosave(ws_);
  ASSERT_TRUE(recovered.ok());
  EXPECT_TRUE(recovered->dirty);
  // The recovered book keeps the path of the project, not that of the copy, so a later save goes
  // to the original file. It is dirty because that file still holds the old text.
  EXPECT_EQ(recovered->path, path);
  EXPECT_EQ(ws_.project->book->metadata.title, "Autosaved");
  EXPECT_TRUE(exists(path + ".autosave")) << "the copy stays until a save";

  // Leaving the recovered book deletes the copy, unsaved changes or not.
  auto left = load_project(ws_, path);
  // Loading the same path again first leaves the open book, which removes the copy, and only then
  // looks for one. Hence none is found.
  ASSERT_TRUE(left.ok());
  EXPECT_FALSE(left->autosave_found);
  EXPECT_FALSE(exists(path + ".autosave"));

  // A copy found at opening goes when the author discards it.
  ws_.project.reset();
  ASSERT_TRUE(model::save_autosave_copy(newer, path).ok());
  ASSERT_TRUE(load_project(ws_, path).ok());
  // Autosaving pauses while the author has not decided about the copy that was found.
  ASSERT_TRUE(ws_.project->autosave_suspended);
  auto discarded = discard_autosave(ws_);
  ASSERT_TRUE(discarded.ok());
  // Discarding touches only the copy: the open book is still the saved one, clean and with its old
  // title.
  EXPECT_FALSE(discarded->dirty);
  EXPECT_FALSE(exists(path + ".autosave"));
  EXPECT_FALSE(ws_.project->autosave_suspended);
  EXPECT_EQ(ws_.project->book->metadata.title, "Saved");
}

TEST_F(RecoveryTest, DiscardWithoutAProjectOrOnAnUntitledBook) {
  EXPECT_EQ(discard_autosave(ws_).error().code(), ErrorCode::NoProject);
  EXPECT_EQ(recover_autosave(ws_).error().code(), ErrorCode::NoProject);
  save_at(in_folder("keep.marrowleaf"), project_with("Keep", "x"));
  ASSERT_TRUE(open_recovery(ws_, "keep.marrowleaf").ok());
  // Set by hand to reach the case of an untitled book with autosaving paused.
  ws_.project->autosave_suspended = true;
  auto discarded = discard_autosave(ws_);
  ASSERT_TRUE(discarded.ok());
  EXPECT_FALSE(ws_.project->autosave_suspended);
  // For an untitled book the recovery file is its own autosave and not a separate copy, so
  // discarding lifts the pause but leaves the file. Recovering finds nothing, since there is no
  // project path for a copy to lie beside.
  EXPECT_TRUE(exists(in_folder("keep.marrowleaf")));
  EXPECT_EQ(recover_autosave(ws_).error().code(), ErrorCode::NoAutosave);
  // The lifted suspension scheduled a fresh copy of the dirty book.
  EXPECT_EQ(flush_autosave(*ws_.autosave).kind, FlushOutcome::Kind::Finished);
}

TEST_F(RecoveryTest, DeletingTheCopyCanFail) {
  const std::string path = dir_ / "book.marrowleaf";
  save_at(path, project_with("Saved", "x"));
  ASSERT_TRUE(model::save_autosave_copy(project_with("Copy", "y"), path).ok());
  // The copy must still be a regular file at this point, so that loading finds it and pauses
  // autosaving. Only afterwards is it swapped for a folder.
  ASSERT_TRUE(load_project(ws_, path).ok());
  // A non-empty folder at the copy's name cannot be unlinked.
  std::filesystem::remove(path + ".autosave");
  std::filesystem::create_directories(path + ".autosave/inside");
  auto discarded = discard_autosave(ws_);
  ASSERT_FALSE(discarded.ok());
  EXPECT_TRUE(discarded.error().is<AppError::DeleteAutosave>());
  // A failed deletion leaves the question of the copy open, so the state must be as before the
  // call and the author can try again.
  EXPECT_TRUE(ws_.project->autosave_suspended) << "the suspension stays";
}

}  // namespace
}  // namespace marrowleaf::app
