/*
 * Exercises how settings are stored as prefs.json in a data folder: load_prefs reads leniently and
 * falls back to defaults, while save_prefs validates first, merges with what the file already
 * holds and writes sorted, indented JSON. The last test goes one layer down to
 * write_json_atomically, which writes a temporary file and then moves it into place. Each test,
 * and each case of the looped tables that touch the disk, works in its own ScratchDir, so no state
 * passes between them.
 */
#include "app_api/prefs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app_api/json_file.h"
#include "support/scratch.h"

namespace marrowleaf::app {
namespace {

using testing::read_file;
using testing::ScratchDir;
using testing::write_file;

TEST(Prefs, LanguageTags) {
  // The long tag has 26 letters and 9 digits, 35 characters, the longest accepted length; the
  // rejected one below adds a tenth digit and has 36.
  for (const char* yes : {"en", "en-GB", "zh-Hant-TW", "x1", "abcdefghijklmnopqrstuvwxyz012345678"}) {
    EXPECT_TRUE(is_language_tag(yes)) << yes;
  }
  // Besides length, the cases pin the first character to a letter and the rest to ASCII letters,
  // digits and hyphens: an underscore, a trailing space and a non-ASCII letter each fail.
  for (const char* no : {"", "e", "1en", "en_GB", "en ", "-en", "é", "abcdefghijklmnopqrstuvwxyz0123456789"}) {
    EXPECT_FALSE(is_language_tag(no)) << no;
  }
}

TEST(Prefs, MissingFileGivesDefaultsAndSaveCreatesTheFolder) {
  ScratchDir dir;
  const std::string folder = dir / "data/marrowleaf";
  EXPECT_EQ(load_prefs(folder), Prefs{});
  ASSERT_TRUE(save_prefs(folder, Prefs{}).ok());
  // Unset values are written as null rather than left out, and the keys come out in alphabetical
  // order, not in the field order of Prefs.
  EXPECT_EQ(read_file(folder + "/prefs.json"),
            "{\n  \"default_folder\": null,\n  \"tour_seen\": false,\n  \"ui_language\": null,\n"
            "  \"update_check\": false,\n  \"welcome_seen\": false\n}\n");
  // Fields are filled by position: ui_language, update_check, default_folder, welcome_seen,
  // tour_seen. A new field placed in the middle would shift the values in this and the other
  // tests.
  const Prefs all{"en-GB", true, "/home/a", true, true};
  ASSERT_TRUE(save_prefs(folder, all).ok());
  EXPECT_EQ(load_prefs(folder), all);
}

TEST(Prefs, LenientReading) {
  struct Case {
    const char* name;
    std::string bytes;
    Prefs prefs;
  };
  const std::string all = R"({"ui_language": "de", "update_check": true, "default_folder": "/d",
    "welcome_seen": true, "tour_seen": true})";
  // White space after the value is allowed, but other text after it makes the whole file count as
  // absent. The size limit is inclusive: padding to 65,536 bytes still reads, one space more gives
  // the defaults, although the JSON itself is valid in both.
  const Case cases[] = {
      {"all keys", all, Prefs{"de", true, "/d", true, true}},
      {"trailing white space", all + " \t\r\n", Prefs{"de", true, "/d", true, true}},
      {"trailing text", all + "x", Prefs{}},
      {"a second value", all + "{}", Prefs{}},
      {"an array", "[1]", Prefs{}},
      {"a byte order mark", "\xEF\xBB\xBF" + all, Prefs{}},
      {"too large", all + std::string(65'536 - all.size() + 1, ' '), Prefs{}},
      {"just at the limit", all + std::string(65'536 - all.size(), ' '), Prefs{"de", true, "/d", true, true}},
      {"values of the wrong kind",
       R"({"ui_language": "en_GB", "update_check": "yes", "default_folder": "rel/dir", "welcome_seen": 1})",
       Prefs{}},
      {"empty folder", R"({"default_folder": ""})", Prefs{}},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    write_file(dir / "prefs.json", c.bytes);
    EXPECT_EQ(load_prefs(dir.path()), c.prefs) << c.name;
  }
}

TEST(Prefs, NonRegularFilesReadAsAbsent) {
  ScratchDir dir;
  // A plain blocking open of a FIFO for reading waits for a writer. None ever comes here, so a
  // reader that did not guard against this would hang the test instead of failing it.
  ASSERT_EQ(::mkfifo((dir / "prefs.json").c_str(), 0600), 0);
  EXPECT_EQ(load_prefs(dir.path()), Prefs{});  // must not block
  EXPECT_FALSE(read_json_file(dir / "prefs.json"));
  std::filesystem::create_directory(dir / "sub");
  std::filesystem::create_directory(dir / "sub/prefs.json");
  EXPECT_EQ(load_prefs(dir / "sub"), Prefs{});
}

TEST(Prefs, UnknownKeysSurviveSaves) {
  ScratchDir dir;
  write_file(dir / "prefs.json", R"({"zeta": [1, {"b": 2, "a": 1}], "alpha": "x", "tour_seen": true})");
  // The first save has to carry zeta and alpha through to disk so that the second can find them
  // there again. The known key tour_seen is not preserved that way: the value true in the file
  // gives way to false from the argument.
  ASSERT_TRUE(save_prefs(dir.path(), Prefs{std::nullopt, true, std::nullopt, false, false}).ok());
  ASSERT_TRUE(save_prefs(dir.path(), Prefs{"fr", true, std::nullopt, false, false}).ok());
  // Sorting also reaches into unknown values: the object inside zeta was read as b, a and is
  // written as a, b, while the order of the array elements stays.
  EXPECT_EQ(read_file(dir / "prefs.json"),
            "{\n  \"alpha\": \"x\",\n  \"default_folder\": null,\n  \"tour_seen\": false,\n"
            "  \"ui_language\": \"fr\",\n  \"update_check\": true,\n  \"welcome_seen\": false,\n"
            "  \"zeta\": [\n    1,\n    {\n      \"a\": 1,\n      \"b\": 2\n    }\n  ]\n}\n");
  // A file that does not read loses its keys at the next save.
  write_file(dir / "prefs.json", R"({"alpha": "x"} trailing)");
  // An unreadable old file does not block saving; it is treated as if it held nothing.
  ASSERT_TRUE(save_prefs(dir.path(), Prefs{}).ok());
  EXPECT_EQ(read_file(dir / "prefs.json").find("alpha"), std::string::npos);
}

TEST(Prefs, InvalidPrefsAreRefusedBeforeWriting) {
  struct Case {
    Prefs prefs;
    const char* message;
  };
  const Case cases[] = {
      {Prefs{"en_GB", false, std::nullopt, false, false}, "invalid settings: `en_GB` is no language tag"},
      {Prefs{std::nullopt, false, "", false, false}, "invalid settings: the default folder must be an absolute path"},
      {Prefs{std::nullopt, false, "home", false, false}, "invalid settings: the default folder must be an absolute path"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    // The seed is deliberately compact. Even a save that preserved the unknown key would reformat
    // the text over several lines, so comparing the exact bytes shows that nothing was written.
    write_file(dir / "prefs.json", "{\"kept\": 1}");
    auto saved = save_prefs(dir.path(), c.prefs);
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error().message(), c.message);
    EXPECT_EQ(saved.error().code(), ErrorCode::InvalidSettings);
    EXPECT_EQ(read_file(dir / "prefs.json"), "{\"kept\": 1}");
  }
}

TEST(Prefs, WriteFailures) {
  ScratchDir dir;
  // A regular file stands where a parent folder is needed, so creating the data folder below it
  // must fail, whatever rights the test runs with.
  write_file(dir / "file", "");
  auto below_file = save_prefs(dir / "file/data", Prefs{});
  ASSERT_FALSE(below_file.ok());
  EXPECT_TRUE(below_file.error().is<AppError::Prefs>());
  EXPECT_EQ(below_file.error().code(), ErrorCode::WriteFailed);
  // prefs.json a folder: the rename fails and the temporary file is gone.
  std::filesystem::create_directory(dir / "d");
  std::filesystem::create_directory(dir / "d/prefs.json");
  auto onto_folder = save_prefs(dir / "d", Prefs{});
  ASSERT_FALSE(onto_folder.ok());
  // The one remaining entry is the prefs.json folder itself; a forgotten temporary file would make
  // it two.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "d"), {}), 1);
}

TEST(Prefs, AtomicWriteUsesTheProcessTemporaryName) {
  ScratchDir dir;
  // The name contains the process id, so a file left by an earlier process with the same id can be
  // in the way. It must be replaced, not treated as an error.
  const std::string temp = dir / ("x.json." + std::to_string(::getpid()) + ".saving");
  write_file(temp, "left over");
  ::umask(022);
  ASSERT_TRUE(write_json_atomically(dir / "x.json", "{}\n").ok());
  EXPECT_EQ(read_file(dir / "x.json"), "{}\n");
  EXPECT_FALSE(testing::exists(temp));
  struct stat st;
  ASSERT_EQ(::stat((dir / "x.json").c_str(), &st), 0);
  // With the mask 022 set above, a file requested with 0666 ends up as 0644. A temporary file
  // created with private 0600 rights would carry those over to the final name.
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  // A file kept as a link is written where the link points, and the link stays.
  std::filesystem::create_directory(dir / "shared");
  write_file(dir / "shared/y.json", "{\"old\": 1}\n");
  // The target is relative, so it has to be resolved against the folder of the link, not the
  // working directory. Renaming straight onto y.json would replace the link and leave
  // shared/y.json with its old text.
  std::filesystem::create_symlink("shared/y.json", dir / "y.json");
  ASSERT_TRUE(write_json_atomically(dir / "y.json", "{}\n").ok());
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "y.json"));
  EXPECT_EQ(read_file(dir / "shared/y.json"), "{}\n");
}

}  // namespace
}  // namespace marrowleaf::app
