// Installing tar packages into a folder of a scratch root: refused packages leave the folder as
// it was, a good one swaps in with the old folder kept, and a failed swap puts it back.
#include "updater/install.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "testing/packages.h"

namespace marrowleaf::desktop::updater {
namespace {

using testing::ScratchFolder;
using testing::TarEntry;
using Type = TarEntry::Type;

// Builds small tar archives in memory, installs them over an existing folder with install_tar, and
// compares the folder and its neighbours with the state recorded beforehand. The short helper
// functions make the entries, and the fixture lays down an old installation for each test.
// Refusals and failed steps must leave that state as it was, while a success must leave exactly
// the new folder and the previous one. The last test calls scan_tar alone, which needs no folder.
TarEntry file(std::string name, std::string content, unsigned mode = 0644) {
  return TarEntry{std::move(name), Type::File, std::move(content), mode};
}
TarEntry dir(std::string name) { return TarEntry{std::move(name), Type::Directory, "", 0755}; }
TarEntry link(std::string name, std::string target) { return TarEntry{std::move(name), Type::SymLink, std::move(target)}; }
TarEntry hard(std::string name, std::string target) { return TarEntry{std::move(name), Type::HardLink, std::move(target)}; }

// Most of the refused packages carry this valid entry, so that their refusal comes from the other
// entries and not from a missing program.
const TarEntry kProgram = file("bin/marrowleaf-desktop", "new program", 0755);

class Install : public ::testing::Test {
 protected:
  // The contents differ from those in the packages, so a single file replaced by mistake changes
  // the listing. The snapshot must be taken after both writes.
  void SetUp() override {
    testing::write_file(root + "/bin/marrowleaf-desktop", "old program", 0755);
    testing::write_file(root + "/share/data.txt", "old data");
    before = testing::folder_listing(root);
  }
  // The scratch root holds nothing but the installed folder (and what an install leaves).
  std::vector<std::string> beside() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(scratch.path())) names.push_back(e.path().filename());
    // A directory iterator gives no fixed order, and the tests compare the whole list.
    std::sort(names.begin(), names.end());
    return names;
  }
  ScratchFolder scratch;
  // Initialised from scratch, so scratch has to stay declared before it.
  std::string root = scratch / "marrowleaf";
  std::string before;
};

TEST_F(Install, RefusedPackagesChangeNothing) {
  struct Case {
    const char* name;
    std::vector<TarEntry> entries;
  };
  // Targets of links count from the folder holding the link: from share, ../../x goes one level
  // above the root. In "link out through a link", d/s/../.. looks harmless as text, since it
  // reduces to the root. But d/s already leads to the root, so the two steps up end two levels
  // above it. The rows with a later link or a later file show that the order of entries must not
  // open a way round the checks. The last three rows lack a regular file as the program.
  const Case cases[] = {
      {"parent name", {kProgram, file("../x", "escaped")}},
      {"parent inside", {kProgram, file("share/../../x", "escaped")}},
      {"absolute name", {kProgram, file("/tmp/mlf-updater-absolute", "escaped")}},
      {"absolute link", {kProgram, link("share/l", "/etc")}},
      {"link out", {kProgram, link("share/l", "../../x")}},
      {"link out through a link", {kProgram, dir("d"), link("d/s", ".."), link("x", "d/s/../..")}},
      {"file under a link", {kProgram, link("share/l", "."), file("share/l/x", "through")}},
      {"file under a later link", {kProgram, file("lib/x", "a"), link("lib", "share")}},
      {"link replaced by a file", {kProgram, link("a", "bin"), file("a", "x")}},
      {"hard link to nothing earlier", {kProgram, hard("share/h", "share/later"), file("share/later", "x")}},
      {"hard link out", {kProgram, hard("share/h", "../x")}},
      {"fifo", {kProgram, TarEntry{"share/fifo", Type::Fifo, "", 0644}}},
      {"no program", {file("bin/other", "x")}},
      {"program is a link", {file("bin/real", "x"), link("bin/marrowleaf-desktop", "real")}},
      {"program is a folder", {dir("bin/marrowleaf-desktop")}},
  };
  for (const auto& c : cases) {
    const auto result = install_tar(testing::make_tar(c.entries), root);
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error().kind, FailureKind::Archive) << c.name << ": " << result.error().detail;
    EXPECT_EQ(testing::folder_listing(root), before) << c.name;
    // Nothing may remain beside the folder either, such as a half-unpacked copy or a .previous
    // folder.
    EXPECT_EQ(beside(), std::vector<std::string>{"marrowleaf"}) << c.name;
  }
  // This path lies outside the scratch root, where neither listing would show it, so it is looked
  // up directly.
  EXPECT_FALSE(std::filesystem::exists("/tmp/mlf-updater-absolute"));
  // The last text starts with the two bytes that mark gzip data, so it looks compressed but can't
  // be unpacked. Empty input is an error as well, not an empty package.
  for (const char* junk : {"", "not a tar at all", "\x1f\x8b garbage"}) {
    const auto result = install_tar(junk, root);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, FailureKind::Archive);
  }
  EXPECT_EQ(testing::folder_listing(root), before);
}

TEST_F(Install, PackageSwapsInAndKeepsThePreviousFolder) {
  // The second round installs over the result of the first and so meets a .previous folder that is
  // already there and has to give way.
  for (const bool gzip : {false, true}) {
    // Names may start with ./ and the root itself may be an entry. The hard link names
    // share/data.txt while the file was stored as ./share/data.txt, so both spellings must be
    // taken as the same file. The link share/up goes up one level only and stays inside.
    const auto package = testing::make_tar(
        {dir("./"), kProgram, file("./share/data.txt", "new data"), link("bin/alias", "marrowleaf-desktop"),
         link("share/up", "../bin"), hard("share/copy.txt", "share/data.txt")},
        gzip);
    const auto installed = install_tar(package, root);
    ASSERT_TRUE(installed) << installed.error().detail;
    EXPECT_EQ(*installed, root + "/bin/marrowleaf-desktop");
    EXPECT_EQ(testing::folder_listing(root),
              "bin/\nbin/alias->marrowleaf-desktop\nbin/marrowleaf-desktop=new program\n"
              "share/\nshare/copy.txt=new data\nshare/data.txt=new data\nshare/up->../bin\n");
    EXPECT_EQ(std::filesystem::status(*installed).permissions() & std::filesystem::perms::owner_exec,
              std::filesystem::perms::owner_exec);
    EXPECT_EQ(beside(), (std::vector<std::string>{"marrowleaf", "marrowleaf.previous"}));
  }
  // The folder of the update before last is gone; the previous one is the last installed.
  EXPECT_EQ(testing::read_file(root + ".previous/bin/marrowleaf-desktop"), "new program");
}

TEST_F(Install, FailedSwapPutsTheFolderBack) {
  const auto package = testing::make_tar({kProgram});
  for (const auto step : {InstallStep::Unpack, InstallStep::MoveOld, InstallStep::MoveNew}) {
    // The callback makes the chosen step fail by returning true. All rounds share one folder, so
    // each also depends on the one before having put it back.
    const auto result = install_tar(package, root, [step](InstallStep s) { return s == step; });
    ASSERT_FALSE(result);
    // Restore is kept for the case where putting the old folder back fails too; here that worked,
    // so the kind must be another.
    EXPECT_NE(result.error().kind, FailureKind::Restore);
    EXPECT_EQ(testing::folder_listing(root), before);
    EXPECT_EQ(beside(), std::vector<std::string>{"marrowleaf"});
  }
  // MoveNew fails after the old folder was moved away, and then moving it back fails. The old
  // installation must still be whole under the .previous name.
  const auto both = install_tar(package, root, [](InstallStep s) {
    return s == InstallStep::MoveNew || s == InstallStep::Restore;
  });
  ASSERT_FALSE(both);
  EXPECT_EQ(both.error().kind, FailureKind::Restore);
  EXPECT_EQ(testing::folder_listing(root + ".previous"), before);
}

TEST(InstallScan, CountsEntriesAndFindsTheProgram) {
  const auto scanned = scan_tar(testing::make_tar({dir("bin"), kProgram, file("./x", "")}));
  ASSERT_TRUE(scanned);
  // The folder, the program and the empty file each count as an entry: 3.
  EXPECT_EQ(scanned->entries, 3u);
  EXPECT_TRUE(scanned->has_program);
}

}  // namespace
}  // namespace marrowleaf::desktop::updater
