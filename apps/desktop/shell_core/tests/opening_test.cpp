/*
 * Checks how command-line arguments become project files to open, from the extension test up to
 * the handling of a second start. An argument has to pass the extension check and name an existing
 * regular file; it is then kept as a path under the current directory. on_second_instance puts the
 * kept paths in the queue, logs their number, signals the interface and raises the window, in the
 * fake host's recorded order.
 */
#include "shell_core/opening.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "shell_core/app.h"
#include "support/fake_host.h"

namespace fs = std::filesystem;
using namespace marrowleaf;
using namespace marrowleaf::shell;

namespace {

// Gives each test a folder that also serves as the current directory passed to the functions, so
// the process's real one plays no part.
class OpeningTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("shell-open-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // The files are empty: the filter goes by name and kind of file, not by content.
  void touch(const std::string& name) { std::ofstream(dir_ / name) << ""; }
  std::string at(const std::string& name) const { return (dir_ / name).string(); }
  fs::path dir_;
};

TEST(ProjectExtension, TenBytesFoldedInAsciiOnly) {
  struct Case {
    const char* extension;
    bool project;
  };
  // Upper and lower case are equal for ASCII letters only. The case ending in C3 A1 is also ten
  // bytes long, 8 letters and 2 bytes, so it passes a check of length and must fail on its bytes.
  const Case cases[] = {{"marrowleaf", true}, {"MarrowLeaf", true}, {"MARROWLEAF", true},
                        {"marrowlea", false}, {"marrowleaff", false}, {"", false},
                        {"marrowle\xC3\xA1", false}, {"zip", false}};
  for (const Case& c : cases) EXPECT_EQ(is_project_extension(c.extension), c.project) << c.extension;
  // A leading dot starts a hidden file's name and not an extension, so this name has none.
  EXPECT_EQ(path_extension("/a/.marrowleaf"), std::nullopt);
  EXPECT_EQ(path_extension("/a/.."), std::nullopt);
  EXPECT_EQ(path_extension("/a/."), std::nullopt);
  EXPECT_EQ(path_extension("/"), std::nullopt);
  EXPECT_EQ(path_extension("/a/b"), std::nullopt);
  // Only the part after the last dot counts, so a zipped project is not a project.
  EXPECT_EQ(path_extension("/a/archive.marrowleaf.zip"), std::optional<std::string_view>("zip"));
  EXPECT_EQ(path_extension("a..marrowleaf"), std::optional<std::string_view>("marrowleaf"));
}

TEST_F(OpeningTest, TheFilterKeepsRegularProjectFilesOnly) {
  touch("book.marrowleaf");
  touch("NOTES.MarrowLeaf");
  touch("archive.marrowleaf.zip");
  touch(".marrowleaf");
  fs::create_directories(dir_ / "x.marrowleaf");
  fs::create_symlink(dir_ / "book.marrowleaf", dir_ / "link.marrowleaf");
  // The link has the right name but its target does not exist, so there is no regular file behind
  // it.
  fs::create_symlink(dir_ / "gone", dir_ / "dangling.marrowleaf");
  struct Case {
    std::string argument;
    std::optional<std::string> kept;
  };
  // Directories and missing files drop out even with the right extension. A link to a regular file
  // is kept and not replaced by its target. Relative arguments are joined to the directory as
  // written, so "./" stays in the result.
  const Case cases[] = {
      {"book.marrowleaf", at("book.marrowleaf")},
      {"NOTES.MarrowLeaf", at("NOTES.MarrowLeaf")},
      {"archive.marrowleaf.zip", std::nullopt},
      {".marrowleaf", std::nullopt},
      {"x.marrowleaf", std::nullopt},
      {"link.marrowleaf", at("link.marrowleaf")},  // under the link's own path
      {"dangling.marrowleaf", std::nullopt},
      {"missing.marrowleaf", std::nullopt},
      {"./book.marrowleaf", dir_.string() + "/./book.marrowleaf"},  // not normalised
      {at("book.marrowleaf"), at("book.marrowleaf")},                // absolute: unchanged
      {"--help", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(project_path(c.argument, dir_.string()), c.kept) << c.argument;
}

TEST_F(OpeningTest, OpenedPathsSkipTheProgramAndKeepOrderAndRepeats) {
  touch("book.marrowleaf");
  touch("other.txt");
  const std::vector<std::string> none = {"marrowleaf-desktop"};
  EXPECT_TRUE(opened_paths(none, dir_.string()).empty());
  const std::vector<std::string> three = {"book.marrowleaf", "book.marrowleaf", "other.txt", "missing.marrowleaf",
                                          "book.marrowleaf"};
  // The first of the five arguments is skipped as the program's name, although it would pass the
  // filter. Of the other four, two are project files, and the repeat is kept.
  EXPECT_EQ(opened_paths(three, dir_.string()),
            (std::vector<std::string>{at("book.marrowleaf"), at("book.marrowleaf")}));
  // An unreadable current directory is an empty one: the argument stays as it is.
  EXPECT_EQ(project_path(at("book.marrowleaf"), ""), at("book.marrowleaf"));
}

TEST_F(OpeningTest, SecondStartQueuesLogsAnnouncesAndRaises) {
  touch("a.marrowleaf");
  touch("b.marrowleaf");
  fakes::FakeHost host;
  App app(host);
  app.queue = std::make_unique<desktop::OpenQueue>();
  app.log = open_log(std::nullopt);
  on_second_instance(app, std::vector<std::string>{"prog", "a.marrowleaf", "b.marrowleaf"}, dir_.string());
  EXPECT_EQ(app.queue->paths, (std::vector<std::string>{at("a.marrowleaf"), at("b.marrowleaf")}));
  // The signal carries null and no paths, so the interface has to fetch them from the queue, which
  // must be filled by then. The window is restored before it gets the focus.
  EXPECT_EQ(host.calls, (std::vector<std::string>{"emit open-files null", "unminimize", "focus"}));
  auto lines = read_log_tail(*app.log);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].substr(20), " INFO the OS asked to open 2 file(s)");
}

TEST_F(OpeningTest, SecondStartWithoutProjectFilesDoesNothing) {
  fakes::FakeHost host;
  App app(host);
  app.queue = std::make_unique<desktop::OpenQueue>();
  app.log = open_log(std::nullopt);
  on_second_instance(app, std::vector<std::string>{"prog", "--help"}, dir_.string());
  // With no path kept, the window is not raised and no signal is sent; a second start with only
  // options leaves the running one alone.
  EXPECT_TRUE(host.calls.empty());
  EXPECT_TRUE(read_log_tail(*app.log).empty());
}

TEST_F(OpeningTest, SecondStartFailuresAreLogged) {
  touch("a.marrowleaf");
  struct Case {
    bool events_fail, window, focus_fails;
    std::vector<std::string> warnings;
  };
  // Each case breaks one step and expects exactly one warning. A failed signal does not stop the
  // window from being raised, as the first case has no warning about it.
  const Case cases[] = {
      {true, true, false, {"open-files signal not delivered: no webview"}},
      {false, false, false, {"no main window to bring forward"}},
      {false, true, true, {"the window could not be brought forward"}},
  };
  for (const Case& c : cases) {
    fakes::FakeHost host;
    host.events_fail = c.events_fail;
    host.window = c.window;
    host.focus_fails = c.focus_fails;
    App app(host);
    app.queue = std::make_unique<desktop::OpenQueue>();
    app.log = open_log(std::nullopt);
    on_second_instance(app, std::vector<std::string>{"prog", "a.marrowleaf"}, dir_.string());
    auto lines = read_log_tail(*app.log);
    std::vector<std::string> warnings;
    for (const auto& l : lines)
      if (l.substr(20, 6) == " WARN ") warnings.push_back(l.substr(26));
    EXPECT_EQ(warnings, c.warnings);
  }
  // Without a queue the paths are lost silently; without a log nothing is written.
  fakes::FakeHost host;
  App bare(host);
  on_second_instance(bare, std::vector<std::string>{"prog", "a.marrowleaf"}, dir_.string());
  // With no queue the call stops before it reaches the host, so nothing is signalled for paths
  // that were not kept.
  EXPECT_TRUE(host.calls.empty());
  bare.queue = std::make_unique<desktop::OpenQueue>();
  on_second_instance(bare, std::vector<std::string>{"prog", "a.marrowleaf"}, dir_.string());
  // The missing log does not stop the path from being queued.
  EXPECT_EQ(bare.queue->paths.size(), 1u);
}

}  // namespace
