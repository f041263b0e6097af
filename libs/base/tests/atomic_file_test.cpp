// Atomic replacement: the target changes only by the final rename, keeps its mode, the
// temporary file is never written through a link, and every failure leaves no temporary file;
// the shared whole-file write keeps links and refuses what is not a regular file.
#include "base/atomic_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace marrowleaf::base {
namespace {

// Exercises AtomicFile and replace_file on real files in a scratch folder made afresh for each
// test. Most tests go through save, which creates the temporary file, writes the text in two
// pieces and commits, handing back the first error. Put and get prepare and read files directly,
// so results are checked without the code under test. Failures are provoked through the fault hook
// in AtomicOptions, which is asked at named points of the save and can return an error there.
class AtomicFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::string(MLF_BINARY_DIR) + "/atomic-XXXXXX";
    // mkdtemp replaces the XXXXXX in place, so dir_ holds the real name from here on and the paths
    // below must be built after it.
    ASSERT_NE(mkdtemp(dir_.data()), nullptr);
    target_ = dir_ + "/book.mlf";
    temp_ = target_ + ".saving";
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

  static void put(const std::string& path, const std::string& text) {
    // The stream is a temporary, so it is closed and flushed at the end of this statement, before
    // the test goes on.
    std::ofstream(path, std::ios::binary) << text;
  }
  static std::string get(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static bool exists(const std::string& path) {
    struct stat st;
    // lstat does not follow links, so a dangling link also counts as existing.
    return lstat(path.c_str(), &st) == 0;
  }

  // The text must have at least 10 characters, because substr(10) throws on a shorter one. On an
  // early return the file object is destroyed uncommitted, which is what the failure tests rely
  // on.
  Result<Committed, IoError> save(const std::string& text, AtomicOptions options = {}) {
    auto file = AtomicFile::create(target_, temp_, std::move(options));
    if (!file.ok()) return err(std::move(file).error());
    // One small and one large piece: through the buffer and past it.
    if (auto s = file->write(text.substr(0, 10)); !s.ok()) return err(std::move(s).error());
    if (auto s = file->write(text.substr(10)); !s.ok()) return err(std::move(s).error());
    return file->commit();
  }

  std::string dir_, target_, temp_;
};

TEST_F(AtomicFileTest, ReplacesTargetAndKeepsItsMode) {
  put(target_, "old");
  // A mode unlike the 0644 a new file gets in the next test, so keeping it can't be confused with
  // the default.
  ASSERT_EQ(chmod(target_.c_str(), 0600), 0);
  const std::string text = "new " + std::string(20000, 'x');
  auto done = save(text);
  ASSERT_TRUE(done.ok()) << done.error().text();
  EXPECT_FALSE(done->folder_sync_error);
  EXPECT_EQ(get(target_), text);
  EXPECT_FALSE(exists(temp_));
  struct stat st;
  ASSERT_EQ(stat(target_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(AtomicFileTest, NewFileTakesModeLessUmask) {
  // The mask belongs to the whole process: it is fixed so that the result doesn't depend on the
  // caller's shell, and restored before the first assertion, which could leave the test early.
  const mode_t old = umask(022);
  auto done = save("0123456789abc");
  umask(old);
  ASSERT_TRUE(done.ok());
  struct stat st;
  ASSERT_EQ(stat(target_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(AtomicFileTest, NeverWritesThroughALinkAtTheTemporaryName) {
  const std::string victim = dir_ + "/victim";
  put(victim, "keep me");
  // If the save opened the temporary name as it stands, the bytes would land in the victim file.
  ASSERT_EQ(symlink(victim.c_str(), temp_.c_str()), 0);
  ASSERT_TRUE(save("0123456789 saved").ok());
  EXPECT_EQ(get(victim), "keep me");
  EXPECT_EQ(get(target_), "0123456789 saved");
  // A leftover hard link is replaced, not truncated.
  ASSERT_EQ(link(victim.c_str(), temp_.c_str()), 0);
  // The first save renamed the temporary file away, so the name was free for the hard link. Both
  // names now share one file, and truncating it would empty the victim too.
  ASSERT_TRUE(save("0123456789 again").ok());
  EXPECT_EQ(get(victim), "keep me");
}

TEST_F(AtomicFileTest, EveryFailureLeavesTargetAndNoTemporaryFile) {
  // These points all come before the rename, so the old target must survive each of them.
  // FolderSync comes after it and has its own test.
  for (FaultPoint point : {FaultPoint::Write, FaultPoint::AfterWrite, FaultPoint::AfterFlush,
                           FaultPoint::AfterSync, FaultPoint::BeforeRename}) {
    SCOPED_TRACE(static_cast<int>(point));
    // Written anew each round, so that one round can't hide damage done by another.
    put(target_, "old project");
    AtomicOptions options;
    // Returning nullopt lets the save go on; only the chosen point fails.
    options.fault = [point](FaultPoint at) -> std::optional<IoError> {
      if (at == point) return IoError::from_errno(ENOSPC);
      return std::nullopt;
    };
    auto done = save("0123456789 new project", options);
    ASSERT_FALSE(done.ok());
    EXPECT_EQ(done.error().text(), "No space left on device (os error 28)");
    EXPECT_EQ(get(target_), "old project");
    EXPECT_FALSE(exists(temp_));
  }
}

TEST_F(AtomicFileTest, FolderSyncFailureIsReportedBesideSuccess) {
  AtomicOptions options;
  options.fault = [](FaultPoint at) -> std::optional<IoError> {
    if (at == FaultPoint::FolderSync) return IoError::from_errno(EIO);
    return std::nullopt;
  };
  auto done = save("0123456789 data", options);
  // The rename has already happened when the folder sync fails, so the commit counts as done and
  // the error travels inside the result.
  ASSERT_TRUE(done.ok());
  ASSERT_TRUE(done->folder_sync_error);
  EXPECT_EQ(done->folder_sync_error->code, EIO);
  EXPECT_EQ(get(target_), "0123456789 data");
}

TEST_F(AtomicFileTest, RefusesNulAndMissingFolder) {
  // The explicit length 3 keeps the NUL in the string; built from the bare literal, it would end
  // after "a".
  auto nul = AtomicFile::create(std::string("a\0b", 3), "x.saving");
  ASSERT_FALSE(nul.ok());
  EXPECT_EQ(nul.error().text(), "file name contained an unexpected NUL byte");
  // The missing folder must be noticed by create itself, before any write.
  auto missing = AtomicFile::create(dir_ + "/no/such", dir_ + "/no/such.saving");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().text(), "No such file or directory (os error 2)");
}

TEST_F(AtomicFileTest, DroppedUncommittedFileIsDeleted) {
  {
    // The inner scope ends the object's life without a commit, so the checks after it see what the
    // destructor left.
    auto file = AtomicFile::create(target_, temp_);
    ASSERT_TRUE(file.ok());
    ASSERT_TRUE(file->write("partial").ok());
  }
  EXPECT_FALSE(exists(temp_));
  EXPECT_FALSE(exists(target_));
}

TEST_F(AtomicFileTest, ReplaceFileKeepsLinksAndRefusesWhatIsNoRegularFile) {
  struct Case {
    const char* name;
    std::function<void(const std::string& target, const std::string& dir)> make;
    const char* error;        // empty: the write succeeds
    const char* written_at;   // the file, relative to the folder, that then holds the bytes
    bool link_stays;
  };
  const auto fifo = [](const std::string& at) { ASSERT_EQ(mkfifo(at.c_str(), 0600), 0); };
  const auto link_to = [](const char* to) {
    // Captures only the pointer, which is fine for the string literals passed in. The link text is
    // relative, so it resolves from the folder of the link: "absent" means a file beside book.mlf.
    return [to](const std::string& target, const std::string&) { ASSERT_EQ(symlink(to, target.c_str()), 0); };
  };
  const Case cases[] = {
      {"missing", [](const std::string&, const std::string&) {}, "", "book.mlf", false},
      {"regular", [](const std::string& t, const std::string&) { put(t, "old"); }, "", "book.mlf", false},
      {"link", [](const std::string& t, const std::string& d) {
         mkdir((d + "/real").c_str(), 0700);
         put(d + "/real/file", "old");
         ASSERT_EQ(symlink("real/file", t.c_str()), 0);
       }, "", "real/file", true},
      {"dangling link", link_to("absent"), "", "absent", true},
      {"fifo", [&](const std::string& t, const std::string&) { fifo(t); }, "not a regular file", nullptr, false},
      {"link to a fifo", [&](const std::string& t, const std::string& d) {
         fifo(d + "/pipe");
         ASSERT_EQ(symlink("pipe", t.c_str()), 0);
       }, "not a regular file", nullptr, true},
      {"folder", [](const std::string& t, const std::string&) { ASSERT_EQ(mkdir(t.c_str(), 0700), 0); },
       "Is a directory (os error 21)", nullptr, false},
      {"link to a folder", link_to("."), "Is a directory (os error 21)", nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The case's index names its folder, so "link" works in folder 2 and no case sees another's
    // files. This needs c to be a reference into the array, not a copy.
    const std::string dir = dir_ + "/" + std::to_string(&c - cases);
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    const std::string target = dir + "/book.mlf";
    c.make(target, dir);
    struct stat before;
    // For a link this describes the link itself, so a dangling one counts as existing. When it is
    // false, before is not filled in.
    const bool existed = lstat(target.c_str(), &before) == 0;
    auto done = replace_file(target, "new bytes");
    if (*c.error != '\0') {
      ASSERT_FALSE(done.ok());
      EXPECT_EQ(done.error().text(), c.error);
      // Nothing was touched, and no temporary file was made anywhere.
      struct stat after;
      ASSERT_TRUE(existed);
      ASSERT_EQ(lstat(target.c_str(), &after), 0);
      // A replacement by rename would bring a new inode, so an equal number shows the same object
      // is still there.
      EXPECT_EQ(after.st_ino, before.st_ino);
      EXPECT_FALSE(exists(target + ".saving"));
      // For a link to a fifo, the temporary file would belong beside the fifo, not beside the
      // link.
      EXPECT_FALSE(exists(dir + "/pipe.saving"));
      continue;
    }
    ASSERT_TRUE(done.ok()) << done.error().text();
    EXPECT_EQ(get(dir + "/" + c.written_at), "new bytes");
    struct stat after;
    ASSERT_EQ(lstat(target.c_str(), &after), 0);
    // Where the target was a link, it must still be one, with the new bytes in the file it points
    // to.
    EXPECT_EQ(S_ISLNK(after.st_mode), c.link_stays);
    EXPECT_FALSE(exists(dir + "/" + c.written_at + ".saving"));
  }
}

}  // namespace
}  // namespace marrowleaf::base
