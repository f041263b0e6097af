/*
 * Checks the shell's log from both ends: what write_log leaves on disk or in memory, and what
 * read_log_tail makes of it. A log opened with a data folder appends to a file under Logs and
 * rotates it by size; one opened without a folder keeps its lines in a ring in memory. Reading
 * prefers the end of the file and turns to the ring when the file yields no line. Tests of the
 * file side often place a file first and open the log afterwards, since opening changes nothing on
 * disk.
 */
#include "shell_core/log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace fs = std::filesystem;
using namespace marrowleaf::shell;

namespace {

// Gives each test an empty data folder of its own, named after the process and the test. The Logs
// folder inside it is not created here, so that tests can see when the log creates it.
class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("shell-log-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string data() const { return dir_.string(); }
  fs::path file(std::string_view name = kLogFile) const { return dir_ / "Logs" / std::string(name); }
  // A file that cannot be opened reads as an empty string.
  std::string read(const fs::path& p) const {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Creates the parent folder first, so a test can place a log file before any log has made the
  // Logs folder.
  void put(const fs::path& p, const std::string& bytes) const {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
  }
  fs::path dir_;
};

// The message after the "{timestamp} {LEVEL} " prefix of a line.
std::string message_of(const std::string& line) {
  static const std::regex prefix(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ (INFO|WARN|ERROR) )");
  std::smatch m;
  // A line without the expected prefix comes back marked and in full, so the caller's comparison
  // fails and shows it.
  if (!std::regex_search(line, m, prefix)) return "<no prefix: " + line + ">";
  // The length of the match is used because the prefix varies: 26 characters for INFO and WARN, 27
  // for ERROR.
  return line.substr(m.length(0));
}

TEST_F(LogTest, LineFormatReplacesEachLineBreakByOneSpace) {
  auto log = open_log(data());
  write_log(*log, LogLevel::Warn, "a\r\nb\nc");
  write_log(*log, LogLevel::Info, "");
  const std::string text = read(file());
  // Two messages give exactly two line feeds, so none of those inside the first message reached
  // the file.
  ASSERT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
  auto lines = read_log_tail(*log);
  ASSERT_EQ(lines.size(), 2u);
  // The carriage return and the line feed count as two breaks, hence the two spaces between a and
  // b.
  EXPECT_EQ(message_of(lines[0]), "a  b c");
  EXPECT_EQ(lines[0].substr(20, 6), " WARN ");
  EXPECT_EQ(lines[1].size(), 20u + 6u);  // ends with the level word and one space
  EXPECT_EQ(lines[1].substr(20), " INFO ");
  EXPECT_EQ(format_log_line("T", LogLevel::Error, "x"), "T ERROR x");
}

TEST_F(LogTest, OpeningWritesNothingAndCreatesNoFolder) {
  auto log = open_log(data());
  // The folder appears with the first write, not on opening.
  EXPECT_FALSE(fs::exists(dir_ / "Logs"));
  EXPECT_TRUE(read_log_tail(*log).empty());
}

TEST_F(LogTest, RotatesOnlyWhenSizeAndLineExceedTheLimit) {
  // The line is timestamp (20) + " INFO " (6) + message.
  struct Case {
    std::size_t line;
    bool rotates;
  };
  for (Case c : {Case{144, false}, Case{145, true}}) {
    fs::remove_all(dir_ / "Logs");
    // The file holds 261999 + 1 = 262000 bytes. A line of 144 brings it to 262144, which is still
    // within the limit; 145 goes over it. The line feed is not counted in the decision, so the
    // file that is kept ends at 262145 bytes.
    put(file(), std::string(261999, 'x') + "\n");
    // This content shows whether rotation replaced the previous file or left it alone.
    put(file(kLogPrevious), "older\n");
    auto log = open_log(data());
    write_log(*log, LogLevel::Info, std::string(c.line - 26, 'm'));
    if (c.rotates) {
      EXPECT_EQ(fs::file_size(file()), c.line + 1);
      EXPECT_EQ(fs::file_size(file(kLogPrevious)), 262000u);
    } else {
      EXPECT_EQ(fs::file_size(file()), 262145u);
      EXPECT_EQ(read(file(kLogPrevious)), "older\n");
    }
  }
}

TEST_F(LogTest, FailedRotationStartsTheFileAfresh) {
  // The file is at 262144 bytes already, so the next line of any length calls for rotation.
  put(file(), std::string(262143, 'x') + "\n");
  // A directory in the way of the previous file makes the rename fail.
  fs::create_directories(file(kLogPrevious) / "blocker");
  auto log = open_log(data());
  write_log(*log, LogLevel::Info, "after");
  // Only the new line is left: when the rename fails the old content is given up, so the file
  // cannot keep growing. The last character, the line feed, is cut before comparing.
  EXPECT_EQ(message_of(read(file()).substr(0, read(file()).size() - 1)), "after");
  write_log(*log, LogLevel::Info, "next");
  // The second line is appended, so starting afresh happened once and not on every write.
  EXPECT_EQ(read_log_tail(*log).size(), 2u);
}

TEST_F(LogTest, RingKeepsThreeHundredAndTailsTheLastHundredFifty) {
  auto log = open_log(std::nullopt);
  for (int i = 1; i <= 301; ++i) write_log(*log, LogLevel::Info, std::to_string(i));
  auto lines = read_log_tail(*log);
  ASSERT_EQ(lines.size(), 150u);
  // The tail holds the last 150 of 301 messages, so it begins at 301 - 149 = 152.
  EXPECT_EQ(message_of(lines.front()), "152");
  EXPECT_EQ(message_of(lines.back()), "301");
}

TEST_F(LogTest, TailWindowDropsTheFirstLineOnlyWhenTheFileIsLonger) {
  struct Case {
    std::size_t size;
    std::string first;
  };
  for (const Case& c : {Case{65536, "A"}, Case{65537, "B"}}) {
    // "A…\n" fills all but the last line "B\n"; the longer file's read starts inside "A…".
    std::string text = std::string(c.size - 2 - 1, 'A') + "\n" + "B";
    text.resize(c.size - 1);
    text += "\n";
    // The search starts before the final line feed and so finds the one that ends the first line;
    // what follows is "B", once its own line feed is popped.
    std::string expected_last = text.substr(text.rfind('\n', text.size() - 2) + 1);
    expected_last.pop_back();
    put(file(), text);
    auto log = open_log(data());
    auto lines = read_log_tail(*log);
    ASSERT_FALSE(lines.empty()) << c.size;
    // At 65536 bytes the whole file fits the window and the first line is complete. At 65537 the
    // window starts at the second byte, inside the first line, which is dropped as cut, leaving
    // "B".
    EXPECT_EQ(lines.front().substr(0, 1), c.first) << c.size;
    if (c.first == "A") EXPECT_EQ(lines.front().size(), c.size - 3);
    EXPECT_EQ(lines.back(), expected_last);
  }
}

TEST_F(LogTest, TailFallsBackToTheRing) {
  struct Case {
    const char* name;
    std::optional<std::string> content;  // none: no file
  };
  const Case cases[] = {
      {"missing", std::nullopt},
      {"empty", std::string()},
      {"no line feed in the window", std::string("x\n") + std::string(70000, 'y')},
  };
  for (const Case& c : cases) {
    auto log = open_log(data());
    // Goes to the file and to the ring, so the message survives when the file is taken away.
    write_log(*log, LogLevel::Info, "ring");
    // The file is then replaced behind the log's back.
    fs::remove_all(dir_ / "Logs");
    if (c.content) put(file(), *c.content);
    auto lines = read_log_tail(*log);
    ASSERT_EQ(lines.size(), 1u) << c.name;
    EXPECT_EQ(message_of(lines[0]), "ring") << c.name;
  }
  auto memory_only = open_log(std::nullopt);
  write_log(*memory_only, LogLevel::Info, "only");
  EXPECT_EQ(read_log_tail(*memory_only).size(), 1u);
}

TEST_F(LogTest, InvalidBytesAreReadAsReplacementCharacters) {
  put(file(), "ok \xff line\n");
  auto log = open_log(data());
  auto lines = read_log_tail(*log);
  ASSERT_EQ(lines.size(), 1u);
  // The one invalid byte becomes U+FFFD, three bytes in UTF-8, and the rest of the line is kept.
  EXPECT_EQ(lines[0], "ok \xEF\xBF\xBD line");
}

TEST_F(LogTest, AFolderRemovedWhileRunningComesBack) {
  auto log = open_log(data());
  write_log(*log, LogLevel::Info, "one");
  fs::remove_all(dir_ / "Logs");
  write_log(*log, LogLevel::Info, "two");
  // The folder is made again when a write needs it, not just once per log.
  EXPECT_TRUE(fs::exists(file()));
}

TEST(PlatformRecords, DomainsAndLevels) {
  struct Case {
    PlatformLevel level;
    const char* domain;
    bool written;
    LogLevel as;
  };
  // A record is written only if both its level and its domain qualify. Gtk passes at Warning but
  // not at Message, and "gtk" fails because case counts. Critical is written as WARN, below Error.
  // For records that are not written the last column has no meaning.
  const Case cases[] = {
      {PlatformLevel::Warning, "shell_updater::download", true, LogLevel::Warn},
      {PlatformLevel::Error, "Gtk", true, LogLevel::Error},
      {PlatformLevel::Critical, "Gtk", true, LogLevel::Warn},
      {PlatformLevel::Warning, "Gdk", true, LogLevel::Warn},
      {PlatformLevel::Warning, "WebKit_Network", true, LogLevel::Warn},
      {PlatformLevel::Message, "Gtk", false, LogLevel::Info},
      {PlatformLevel::Info, "shell", false, LogLevel::Info},
      {PlatformLevel::Warning, "GLib-GIO", false, LogLevel::Info},
      {PlatformLevel::Warning, "gtk", false, LogLevel::Info},
      {PlatformLevel::Warning, "", false, LogLevel::Info},
  };
  for (const Case& c : cases) {
    auto log = open_log(std::nullopt);
    EXPECT_EQ(write_platform_record(*log, c.level, c.domain, "text"), c.written) << c.domain;
    auto lines = read_log_tail(*log);
    // The return value and the log have to agree: a refused record leaves no line.
    ASSERT_EQ(lines.size(), c.written ? 1u : 0u) << c.domain;
    if (c.written) {
      EXPECT_EQ(message_of(lines[0]), std::string(c.domain) + ": text");
      EXPECT_EQ(lines[0].substr(21, log_level_word(c.as).size()), log_level_word(c.as));
    }
  }
}

TEST(PanicHook, WritesTheLocationOnly) {
  auto log = open_log(std::nullopt);
  // The hook is given the log here and log_panic_location takes none, so the installed log is what
  // the call below writes to.
  install_panic_hook(log);
  log_panic_location("src/jobs.cpp", 42);
  auto lines = read_log_tail(*log);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(message_of(lines[0]), "panic at src/jobs.cpp:42");
  EXPECT_EQ(lines[0].substr(21, 5), "ERROR");
}

TEST(PanicHook, PanicEndsTheProcessWithItsLocation) {
  // The block runs in a child process, so ending it does not end the test run. The parent checks
  // exit code 101 and finds the message in the child's error output; the child's in-memory log is
  // out of its reach.
  EXPECT_EXIT(
      {
        auto log = open_log(std::nullopt);
        install_panic_hook(log);
        MLF_PANIC("secret book text");
      },
      ::testing::ExitedWithCode(101), "secret book text");
}

}  // namespace
