// Saving projects: the atomic replacement with its order of steps, failures injected at each
// step, the autosave copy and its removal, modes, links, and the save time's text.
#include "model/project.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>

#include "fixture_dir.h"
#include "project_save_internal.h"
#include "timestamp.h"

namespace marrowleaf::model {
namespace {

using testing::read_bytes;

class SaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::string(MLF_BINARY_DIR) + "/save-XXXXXX";
    ASSERT_NE(mkdtemp(dir_.data()), nullptr);
    path_ = dir_ + "/book.mlf";
    project_.book.metadata.title = "Saved";
    project_.book.metadata.lang = "en";
    project_.meta.created_with = "Marrowleaf 0.2.0";
    project_.assets.push_back(Asset{"a.gif", "image/gif", std::string("GIF89a\x01\x00\x01\x00", 10), {}, {}, {}});
  }
  void TearDown() override { std::system(("chmod -R u+w '" + dir_ + "'; rm -rf '" + dir_ + "'").c_str()); }

  static bool exists(const std::string& p) {
    struct stat st;
    return lstat(p.c_str(), &st) == 0;
  }
  static mode_t mode(const std::string& p) {
    struct stat st;
    EXPECT_EQ(stat(p.c_str(), &st), 0);
    return st.st_mode & 0777;
  }
  // Saves once so that an old project is in place; returns its bytes.
  std::string save_old() {
    ProjectFile old = project_;
    old.book.metadata.title = "Old";
    EXPECT_TRUE(save_project(old, path_).ok());
    return read_bytes(path_);
  }

  std::string dir_, path_;
  ProjectFile project_;
};

TEST_F(SaveTest, SavesReplacesAndRemovesTheAutosaveCopy) {
  std::ofstream(path_ + ".autosave") << "stale copy";
  auto saved = save_project(project_, path_);
  ASSERT_TRUE(saved.ok()) << saved.error().message();
  EXPECT_TRUE(saved->warnings.empty());
  EXPECT_FALSE(exists(path_ + ".saving"));
  EXPECT_FALSE(exists(path_ + ".autosave"));
  ASSERT_TRUE(project_.meta.modified);
  EXPECT_EQ(project_.meta.modified->size(), 20u);
  auto back = open_project(path_);
  ASSERT_TRUE(back.ok()) << back.error().message();
  EXPECT_EQ(back->book.metadata.title, "Saved");
  EXPECT_EQ(back->meta.modified, project_.meta.modified);
  EXPECT_EQ(back->assets.size(), 1u);
}

TEST_F(SaveTest, ReplacedProjectKeepsItsMode) {
  save_old();
  ASSERT_EQ(chmod(path_.c_str(), 0600), 0);
  ASSERT_TRUE(save_project(project_, path_).ok());
  EXPECT_EQ(mode(path_), 0600u);
  // The autosave copy of a private project is private too.
  ASSERT_TRUE(save_autosave_copy(project_, path_).ok());
  EXPECT_EQ(mode(path_ + ".autosave"), 0600u);
}

TEST_F(SaveTest, FailuresLeaveTheOldProjectAndNoTemporaryFile) {
  using base::FaultPoint;
  const std::string old = save_old();
  for (FaultPoint point : {FaultPoint::Write, FaultPoint::AfterWrite, FaultPoint::AfterFlush,
                           FaultPoint::AfterSync, FaultPoint::BeforeRename}) {
    SCOPED_TRACE(static_cast<int>(point));
    base::AtomicOptions options;
    options.fault = [point](FaultPoint at) -> std::optional<base::IoError> {
      if (at == point) return base::IoError::from_errno(EIO);
      return std::nullopt;
    };
    const ProjectFile before = project_;
    auto saved = save_project_with(project_, path_, options);
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error().message(), "Input/output error (os error 5)");
    EXPECT_EQ(read_bytes(path_), old);
    EXPECT_TRUE(open_project(path_).ok());
    EXPECT_FALSE(exists(path_ + ".saving"));
    EXPECT_EQ(project_, before);
  }
  // An archive that cannot be written: nothing changes either.
  project_.assets.push_back(Asset{"a/b", "", "x", {}, {}, {}});
  auto bad = save_project(project_, path_);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message(), "\"a/b\" cannot be used as an image file name in a project");
  EXPECT_EQ(read_bytes(path_), old);
  EXPECT_FALSE(exists(path_ + ".saving"));
}

TEST_F(SaveTest, AfterTheRenameFailuresAreWarnings) {
  // The old copy is a folder with something in it, so it cannot be deleted.
  ASSERT_EQ(mkdir((path_ + ".autosave").c_str(), 0755), 0);
  std::ofstream(path_ + ".autosave/inside") << "x";
  base::AtomicOptions options;
  options.fault = [](base::FaultPoint at) -> std::optional<base::IoError> {
    if (at == base::FaultPoint::FolderSync) return base::IoError::from_errno(EIO);
    return std::nullopt;
  };
  auto saved = save_project_with(project_, path_, options);
  ASSERT_TRUE(saved.ok()) << saved.error().message();
  ASSERT_EQ(saved->warnings.size(), 2u);
  EXPECT_EQ(saved->warnings[0].message(), "Input/output error (os error 5)");
  EXPECT_EQ(saved->warnings[1].message(), "Is a directory (os error 21)");
  EXPECT_TRUE(project_.meta.modified);
  EXPECT_EQ(open_project(path_)->book.metadata.title, "Saved");
}

TEST_F(SaveTest, AutosaveCopyLeavesProjectAndTargetAlone) {
  const ProjectFile before = project_;
  std::ofstream(path_ + ".saving") << "a save in progress";
  ASSERT_TRUE(save_autosave_copy(project_, path_).ok());
  EXPECT_EQ(project_, before);
  EXPECT_FALSE(exists(path_));
  EXPECT_EQ(read_bytes(path_ + ".saving"), "a save in progress");
  EXPECT_FALSE(exists(path_ + ".autosave.saving"));
  auto copy = open_project(path_ + ".autosave");
  ASSERT_TRUE(copy.ok());
  EXPECT_EQ(copy->book.metadata.title, "Saved");
  EXPECT_TRUE(remove_autosave_copy(path_).ok());
  EXPECT_FALSE(exists(path_ + ".autosave"));
  EXPECT_TRUE(remove_autosave_copy(path_).ok());
}

TEST_F(SaveTest, PathsWithNulAndLinks) {
  const std::string nul("x\0y.mlf", 7);
  const std::string message = "file name contained an unexpected NUL byte";
  EXPECT_EQ(save_project(project_, nul).error().message(), message);
  EXPECT_EQ(save_autosave_copy(project_, nul).error().message(), message);
  EXPECT_EQ(remove_autosave_copy(nul).error().message(), message);
  // A target that is a link (here a relative one, to a link in another folder): the file at the
  // end of the links gets the project, written beside itself, and both links stay.
  ASSERT_EQ(mkdir((dir_ + "/real").c_str(), 0755), 0);
  const std::string real = dir_ + "/real/book.mlf";
  std::ofstream(real) << "old file";
  ASSERT_EQ(chmod(real.c_str(), 0600), 0);
  ASSERT_EQ(symlink("book.mlf", (dir_ + "/real/again.mlf").c_str()), 0);
  ASSERT_EQ(symlink("real/again.mlf", path_.c_str()), 0);
  std::ofstream(path_ + ".autosave") << "stale copy";
  ASSERT_TRUE(save_project(project_, path_).ok());
  struct stat st;
  ASSERT_EQ(lstat(path_.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(lstat((dir_ + "/real/again.mlf").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  auto through = open_project(real);
  ASSERT_TRUE(through.ok()) << through.error().message();
  EXPECT_EQ(through->book.metadata.title, "Saved");
  EXPECT_EQ(mode(real), 0600u);
  EXPECT_FALSE(exists(real + ".saving"));
  EXPECT_FALSE(exists(path_ + ".saving"));
  EXPECT_FALSE(exists(path_ + ".autosave"));
  // A link to a file not yet there makes that file; a loop of links fails and writes nothing.
  ASSERT_EQ(symlink("real/new.mlf", (dir_ + "/new.mlf").c_str()), 0);
  ASSERT_TRUE(save_project(project_, dir_ + "/new.mlf").ok());
  EXPECT_TRUE(open_project(dir_ + "/real/new.mlf").ok());
  ASSERT_EQ(symlink("loop.mlf", (dir_ + "/loop.mlf").c_str()), 0);
  auto loop = save_project(project_, dir_ + "/loop.mlf");
  ASSERT_FALSE(loop.ok());
  EXPECT_EQ(loop.error().message(), "Too many levels of symbolic links (os error 40)");
  // A target that is a folder: the rename fails and the temporary file goes.
  const std::string folder = dir_ + "/folder.mlf";
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  auto onto_folder = save_project(project_, folder);
  ASSERT_FALSE(onto_folder.ok());
  EXPECT_EQ(onto_folder.error().message(), "Is a directory (os error 21)");
  EXPECT_FALSE(exists(folder + ".saving"));
  // A missing folder fails at the temporary file.
  auto missing = save_project(project_, dir_ + "/no/such.mlf");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message(), "No such file or directory (os error 2)");
}

// A save follows links as an export does and refuses, before it writes anything, a target that
// is no regular file: renaming the project over a pipe or a device would replace it. The pipe
// and the device are made in the test's own folder (the device with the numbers of the null
// device, which needs the right to make device nodes).
TEST_F(SaveTest, RefusesPipesAndDevicesThroughLinks) {
  using Save = std::function<bool(const std::string& path)>;
  const Save save = [&](const std::string& path) { return save_project(project_, path).ok(); };
  const Save save_copy = [&](const std::string& path) { return save_autosave_copy(project_, path).ok(); };
  struct Case {
    const char* name;
    bool device;            // a device node, else a pipe
    bool through_link;      // the save's name is a link to it
    const Save* write;
    const char* suffix;     // what the write puts at the path given it
  };
  const Case cases[] = {
      {"a save onto a pipe", false, false, &save, ""},
      {"a save through a link to a pipe", false, true, &save, ""},
      {"an autosave copy onto a pipe", false, false, &save_copy, ".autosave"},
      {"an autosave copy through a link to a pipe", false, true, &save_copy, ".autosave"},
      {"a save onto a device", true, false, &save, ""},
      {"a save through a link to a device", true, true, &save, ""},
      {"an autosave copy through a link to a device", true, true, &save_copy, ".autosave"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = dir_ + "/" + std::to_string(&c - cases);
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const std::string special = folder + "/special", path = folder + "/book.mlf";
    if (c.device && mknod(special.c_str(), S_IFCHR | 0600, makedev(1, 3)) != 0) {
      GTEST_SKIP() << "no right to make a device node: " << std::strerror(errno);
    }
    if (!c.device) ASSERT_EQ(mkfifo(special.c_str(), 0600), 0);
    const std::string named = path + c.suffix;
    if (c.through_link) ASSERT_EQ(symlink("special", named.c_str()), 0);
    else ASSERT_EQ(rename(special.c_str(), named.c_str()), 0);
    const std::string target = c.through_link ? special : named;
    struct stat before;
    ASSERT_EQ(lstat(target.c_str(), &before), 0);
    EXPECT_FALSE((*c.write)(path));
    struct stat after;
    ASSERT_EQ(lstat(target.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_rdev, before.st_rdev);
    if (c.through_link) EXPECT_TRUE(S_ISLNK((lstat(named.c_str(), &after), after.st_mode)));
    EXPECT_FALSE(exists(named + ".saving"));
    EXPECT_FALSE(exists(special + ".saving"));
  }
  auto refused = save_project(project_, dir_ + "/0/book.mlf");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message(), "not a regular file");
}

TEST_F(SaveTest, RefusesWhatTheReaderWouldRefuse) {
  project_.assets.push_back(Asset{"huge", "", std::string(kPictureLimit + 1, 'x'), {}, {}, {}});
  auto saved = save_project(project_, path_);
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error().message(), "assets/huge in the project is larger than 104857600 bytes");
  project_.assets.pop_back();
  project_.book.metadata.title.assign(kJsonEntryLimit, 'a');
  saved = save_project(project_, path_);
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error().message(), "book.json in the project is larger than 268435456 bytes");
  EXPECT_FALSE(exists(path_));
  EXPECT_FALSE(exists(path_ + ".saving"));
}

TEST(UtcTimestamp, Text) {
  EXPECT_EQ(format_utc(1792569600), "2026-10-21T08:00:00Z");
  EXPECT_EQ(format_utc(951868799), "2000-02-29T23:59:59Z");
  EXPECT_EQ(format_utc(0), "1970-01-01T00:00:00Z");
  EXPECT_EQ(format_utc(-86400 * 365), "1970-01-01T00:00:00Z");
  EXPECT_EQ(format_utc(253402300800), "10000-01-01T00:00:00Z");
  EXPECT_EQ(utc_timestamp().size(), 20u);
}

}  // namespace
}  // namespace marrowleaf::model
