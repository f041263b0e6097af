/*
 * Exercises the list of recently opened projects, kept newest first in recent.json in the data
 * folder. Recording reads the old list, drops entries that no longer apply, puts the new one in
 * front and writes the result back, whereas loading only parses and listing only adds the state
 * found on disk. The two therefore differ in what they do about missing files: loading returns
 * such entries, listing hides them, and recording removes them for good. Limits on the entry
 * count, title length and file size keep the written file readable.
 */
#include "app_api/recent.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "app_api/json_file.h"
#include "support/scratch.h"

namespace marrowleaf::app {
namespace {

using testing::read_file;
using testing::ScratchDir;
using testing::write_file;

// Reduces entries to their paths for tests that care about order and membership but not about
// titles or times.
std::vector<std::string> paths_of(const std::vector<Entry>& entries) {
  std::vector<std::string> paths;
  for (const Entry& e : entries) paths.push_back(e.path);
  return paths;
}

TEST(Recent, ReadingKeepsReadableEntriesUpToTen) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<Entry> entries;
  };
  // An element is either an object, where extra keys are ignored, or an array of exactly three
  // strings in the order path, title, time. In the second case /a lacks a title, /b is too short,
  // /c too long, /d has a number as title and /e repeats a key, which leaves /f alone. One bad
  // element never costs its neighbours.
  const Case cases[] = {
      {"objects and arrays",
       R"({"projects": [{"path": "/a", "title": "A", "opened_at": "t1", "extra": 1}, ["/b", "B", "t2"]]})",
       {{"/a", "A", "t1"}, {"/b", "B", "t2"}}},
      {"unreadable elements are skipped",
       R"({"projects": [{"path": "/a", "opened_at": "t"}, ["/b", "B"], ["/c", "C", "t", "x"], ["/d", 1, "t"],
           {"path": "/e", "title": "E", "opened_at": "t", "title": "E2"}, 7, {"path": "/f", "title": "F", "opened_at": "t"}]})",
       {{"/f", "F", "t"}}},
      {"projects not an array", R"({"projects": {"path": "/a"}})", {}},
      {"no projects", R"({})", {}},
      {"not an object", R"([])", {}},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    write_file(dir / "recent.json", c.bytes);
    EXPECT_EQ(load_recent(dir.path()), c.entries) << c.name;
  }
  ScratchDir dir;
  std::string eleven = R"({"projects": [)";
  // Writes the paths /p0 to /p10 in file order. The first ten are kept, so the last one read is
  // /p9 and /p10 is cut. None of these files exist, which loading does not mind.
  for (int i = 0; i < 11; ++i) eleven += (i ? "," : "") + std::string("[\"/p") + std::to_string(i) + "\", \"T\", \"t\"]";
  write_file(dir / "recent.json", eleven + "]}");
  const auto entries = load_recent(dir.path());
  ASSERT_EQ(entries.size(), 10u);
  EXPECT_EQ(entries.back().path, "/p9");
}

// Gives each test a fresh scratch folder with project files beside a data folder. The data folder
// is only named, not created: saving creates it, but a test that writes recent.json by hand has to
// make it first.
class RecentFiles : public ::testing::Test {
 protected:
  // Creates a real file because recording drops entries whose file is gone. The content need not
  // be a valid project, as recording does not open it as one.
  std::string project(const std::string& name) {
    const std::string path = dir_ / name;
    write_file(path, "p");
    return path;
  }
  std::string data() const { return dir_ / "data"; }
  ScratchDir dir_;
};

TEST_F(RecentFiles, RecordingPutsTheNewestFirstAndDropsTheStale) {
  std::vector<std::string> expected;
  for (int i = 0; i < 11; ++i) {
    const std::string path = project("p" + std::to_string(i) + ".marrowleaf");
    ASSERT_TRUE(record_recent(data(), path, "Book " + std::to_string(i)).ok());
    // Mirrors the expected list by inserting in front: after the loop it runs p10 to p0, and the
    // cut to ten removes p0.
    expected.insert(expected.begin(), path);
  }
  expected.resize(10);  // the eleventh drops the oldest
  EXPECT_EQ(paths_of(load_recent(data())), expected);
  // Deleted files are dropped at the next recording; recording again moves an entry first.
  ::unlink(expected[3].c_str());
  ASSERT_TRUE(record_recent(data(), expected[5], "Again").ok());
  std::vector<std::string> after = expected;
  // The higher index is erased first so that the lower one still points at the right element.
  // Index 5 is p5, recorded again, and index 3 is p7, deleted above; the result is p5, p10, p9,
  // p8, p6, p4, p3, p2, p1, nine entries.
  after.erase(after.begin() + 5);
  after.erase(after.begin() + 3);
  after.insert(after.begin(), expected[5]);
  EXPECT_EQ(paths_of(load_recent(data())), after);
  EXPECT_EQ(load_recent(data()).front().title, "Again");
}

TEST_F(RecentFiles, OneEntryForTheSameFileThroughALink) {
  const std::string real = project("real.marrowleaf");
  const std::string link = dir_ / "link.marrowleaf";
  ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);
  ASSERT_TRUE(add_recent_entry(data(), real, "Old", "t1").ok());
  ASSERT_TRUE(add_recent_entry(data(), link, "New", "t2").ok());
  // Entries are matched by the file they lead to, not by their spelling, yet the path is stored as
  // it was given last: the link, not its target.
  EXPECT_EQ(load_recent(data()), (std::vector<Entry>{{link, "New", "t2"}}));
}

TEST_F(RecentFiles, NotUtf8IsNotRecorded) {
  // The byte 0xFF cannot occur in UTF-8, so this path has no faithful form as a JSON string.
  // Skipping it counts as success, because a file name must not make opening a project fail.
  ASSERT_TRUE(add_recent_entry(data(), project("\xff.marrowleaf"), "X", "t").ok());
  EXPECT_FALSE(testing::exists(data() + "/recent.json"));
}

TEST_F(RecentFiles, WrittenForm) {
  ASSERT_TRUE(add_recent_entry(data(), project("a.marrowleaf"), "A \"q\"", "2024-05-01T09:30:00Z").ok());
  EXPECT_EQ(read_file(data() + "/recent.json"),
            "{\n  \"projects\": [\n    {\n      \"opened_at\": \"2024-05-01T09:30:00Z\",\n      \"path\": \"" +
                (dir_ / "a.marrowleaf") + "\",\n      \"title\": \"A \\\"q\\\"\"\n    }\n  ]\n}\n");
  ASSERT_TRUE(save_recent(data(), {}).ok());  // the clear command
  EXPECT_EQ(read_file(data() + "/recent.json"), "{\n  \"projects\": []\n}\n");
}

TEST_F(RecentFiles, AnElementWithoutTitleIsGoneAfterTheNextWrite) {
  const std::string kept = project("k.marrowleaf");
  const std::string untitled = project("u.marrowleaf");
  std::filesystem::create_directory(data());
  // Both files exist, so the untitled entry can only vanish because reading skips it, not because
  // its file is missing. The kept entry also shows that the array form survives a rewrite.
  write_file(data() + "/recent.json", R"({"projects": [{"path": ")" + untitled + R"(", "opened_at": "t"},
      [")" + kept + R"(", "K", "t"]]})");
  ASSERT_TRUE(add_recent_entry(data(), project("n.marrowleaf"), "N", "t").ok());
  EXPECT_EQ(paths_of(load_recent(data())), (std::vector<std::string>{dir_ / "n.marrowleaf", kept}));
}

TEST_F(RecentFiles, LongTitlesStayWithinTheFileLimit) {
  // Ten entries with titles of 20,000 characters would make the file unreadable; titles are
  // stored cut to 500 characters and the list survives.
  const std::string long_title(20'000, 'x');
  const std::string three_byte_title = [] {
    std::string t;
    // The euro sign takes three bytes in UTF-8, so the title has 600 characters in 1,800 bytes.
    // The cut counts characters: 500 of them remain, which is 1,500 bytes, and none is split.
    for (int i = 0; i < 600; ++i) t += "\u20ac";
    return t;
  }();
  for (int i = 0; i < 10; ++i) {
    ASSERT_TRUE(record_recent(data(), project("p" + std::to_string(i)), i % 2 ? long_title : three_byte_title).ok());
  }
  const auto entries = load_recent(data());
  ASSERT_EQ(entries.size(), 10u);
  // The newest entry comes from i = 9, which is odd and has the long ASCII title; the one behind
  // it, from i = 8, has the three-byte title.
  EXPECT_EQ(entries[0].title, std::string(500, 'x'));
  EXPECT_EQ(entries[1].title, three_byte_title.substr(0, 1500));
  // Paths can still push the text past the limit: the oldest entries are left out.
  std::vector<Entry> huge;
  // Each path has 9,001 characters, so ten come to 90,010 before any JSON around them. The files
  // do not exist, which shows that save_recent itself does not drop missing ones.
  for (int i = 0; i < 10; ++i) huge.push_back({"/" + std::string(9'000, 'a' + i), "T", "t"});
  ASSERT_TRUE(save_recent(data(), huge).ok());
  const auto kept = load_recent(data());
  ASSERT_FALSE(kept.empty());
  EXPECT_LT(kept.size(), 10u);
  EXPECT_EQ(kept.front(), huge.front());
  EXPECT_LE(read_file(data() + "/recent.json").size(), kJsonFileLimit);
}

TEST_F(RecentFiles, ListShowsExistingFilesWithTheirState) {
  const std::string saved = project("saved.marrowleaf");
  const std::string dirty = project("dirty.marrowleaf");
  write_file(dirty + ".autosave", "copy");
  const std::string folder_copy = project("folder.marrowleaf");
  std::filesystem::create_directory(folder_copy + ".autosave");  // not a regular file
  std::filesystem::create_directory(data());
  write_file(data() + "/recent.json",
             R"({"projects": [[")" + dirty + R"(", "D", "t1"], [")" + (dir_ / "gone") + R"(", "G", "t"],
                 [")" + saved + R"(", "S", "t2"], [")" + folder_copy + R"(", "F", "t3"], [")" + dir_.path() + R"(", "Dir", "t"]]})");
  const auto items = list_recent(data());
  // Of five entries, the missing file and the folder are left out, and the order of the file is
  // kept. The final flag is true only where a regular file with the added suffix .autosave lies
  // beside the project, so the folder of that name does not count.
  EXPECT_EQ(items, (std::vector<RecentItem>{{dirty, "dirty.marrowleaf", "D", "t1", true},
                                            {saved, "saved.marrowleaf", "S", "t2", false},
                                            {folder_copy, "folder.marrowleaf", "F", "t3", false}}));
  // Listing does not rewrite the file.
  EXPECT_NE(read_file(data() + "/recent.json").find("gone"), std::string::npos);
}

}  // namespace
}  // namespace marrowleaf::app
