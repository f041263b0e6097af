// The diagnostics text and the report data, called through the command table as the window
// calls them: the text's lines, the record with and without its sources, the log section, and
// the report's attachment after imports, failed imports and closed books.
#include "shell_core/diagnostics.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app_api/project.h"
#include "inline_calls.h"

namespace marrowleaf::shell {
namespace {

namespace fs = std::filesystem;
namespace json = model::json;
using testing::answer_text;
using testing::call_command;

// Builds an equal record on every call, so a test can store one and work out the expected text
// from another.
typeset::RenderLog pdf_record() {
  typeset::RenderLog record;
  record.stage = typeset::RenderStage::Pdf;
  record.details = "error: the \"page\" failed";
  record.sources = typeset::Sources{"classic", "#main\n", "#let x = 1\n", {}};
  return record;
}

// Gives each test its own states, an in-memory log and a scratch folder for manuscripts. The tests
// change backend and diagnostics directly and then ask through the command table, which sees the
// changes because states holds pointers to these members.
class Diagnose : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = fs::temp_directory_path() / ("shell-diagnostics-" + std::to_string(::getpid()) + "-" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an earlier run with the same process id and test name may have left behind.
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  void TearDown() override { fs::remove_all(folder); }

  // Runs a command that is expected to succeed and returns its parsed answer. The checks are
  // EXPECT and not ASSERT, since ASSERT cannot be used in a function that returns a value; text
  // that does not parse gives a default Value.
  json::Value answer(const std::string& name, std::string_view args) {
    const auto a = call_command(states, name, args);
    EXPECT_EQ(a.kind, desktop::Answer::Kind::Json) << answer_text(a);
    auto parsed = json::parse(a.text);
    EXPECT_TRUE(parsed) << a.text;
    return parsed ? *parsed : json::Value();
  }
  // The temporary stream closes at the end of its statement, so the bytes are in the file before
  // the path is returned. Binary mode keeps them exactly as given.
  std::string file(const std::string& name, std::string_view bytes) {
    const auto path = (folder / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  fs::path folder;
  std::shared_ptr<Log> log = open_log(std::nullopt);
  desktop::Backend backend;
  desktop::Store store;
  DiagnosticsState diagnostics;
  desktop::Updates updates;
  desktop::OpenQueue queue;
  // Must stay below log, because members are initialised in the order they are declared and
  // log.get() is read here.
  desktop::States states{&backend, &store, log.get(), &queue, &updates, &diagnostics};
};

TEST_F(Diagnose, FreshStateTextLineByLine) {
  write_log(*log, LogLevel::Info, "start");
  const auto tail = read_log_tail(*log);
  ASSERT_EQ(tail.size(), 1u);
  const auto got = call_command(states, "diagnostics_get", R"({"source":false})");
  // The log line is pasted into the expected JSON unescaped, which works because neither its
  // timestamp nor "start" holds a quote or a backslash.
  EXPECT_EQ(got.text, "{\"text\":\"Marrowleaf diagnostics\\nVersion: 0.2.0\\nSystem: linux x86_64\\nBook open: no\\n"
                      "Last failed render: none\\n\\nLog (newest last):\\n" + tail[0] + "\\n\",\"has_render_log\":false}");
}

TEST_F(Diagnose, RecordWithAndWithoutItsSources) {
  diagnostics.render_log = std::make_shared<const typeset::RenderLog>(pdf_record());
  // An open project is what turns the "Book open" line to "yes".
  app::new_project(backend.workspace);
  const auto plain = answer("diagnostics_get", R"({"source":false})");
  const auto full = answer("diagnostics_get", R"({"source":true})");
  // The flag says that a record exists, not that its details are in the text, so it is true for
  // both answers.
  EXPECT_TRUE(plain.find("has_render_log")->as_bool());
  EXPECT_TRUE(full.find("has_render_log")->as_bool());
  const std::string head = "Marrowleaf diagnostics\nVersion: 0.2.0\nSystem: linux x86_64\nBook open: yes\n";
  // Nothing has been written to the log in this test, so its section shows "(empty)" instead of
  // vanishing.
  const std::string empty_log = "\nLog (newest last):\n(empty)\n";
  EXPECT_EQ(plain.find("text")->as_string(),
            head + "Last failed render: Pdf; the details and the source, which contain text from the book, are left out\n" +
                empty_log);
  EXPECT_EQ(full.find("text")->as_string(), head + "Last failed render, with source (contains text from the book):\n" +
                                                typeset::render_log_text(pdf_record()) + "\n" + empty_log);
}

TEST_F(Diagnose, StageWords) {
  const std::pair<typeset::RenderStage, const char*> stages[] = {
      {typeset::RenderStage::Theme, "Theme"}, {typeset::RenderStage::Compile, "Compile"},
      {typeset::RenderStage::Pdf, "Pdf"}, {typeset::RenderStage::Png, "Png"}};
  for (const auto& [stage, word] : stages) {
    typeset::RenderLog record;
    record.stage = stage;
    // The semicolon in the searched text marks the end of the stage word, so a longer word with
    // the same beginning would not match.
    EXPECT_NE(diagnostics_text(&record, false, false).find(std::string("Last failed render: ") + word + ";"),
              std::string::npos);
  }
}

TEST_F(Diagnose, ReportWithoutAttachmentHoldsNoLogSectionNorSources) {
  diagnostics.render_log = std::make_shared<const typeset::RenderLog>(pdf_record());
  write_log(*log, LogLevel::Warn, R"(a "quoted" \ line)");
  const auto got = call_command(states, "report_prepare", R"({"scrambled":false})");
  ASSERT_EQ(got.kind, desktop::Answer::Kind::Json) << answer_text(got);
  const auto tail = read_log_tail(*log);
  // The tail is read after the command ran, so a count of 1 also shows that preparing a report
  // writes no log line of its own.
  ASSERT_EQ(tail.size(), 1u);
  const std::string diagnostics_part =
      "Marrowleaf diagnostics\\nVersion: 0.2.0\\nSystem: linux x86_64\\nBook open: no\\nLast failed render: Pdf; the "
      "details and the source, which contain text from the book, are left out\\n";
  std::string escaped_line;
  for (char c : tail[0]) {
    if (c == '"' || c == '\\') escaped_line += '\\';
    escaped_line += c;
  }
  // The log lines travel in their own array, so the diagnostics text ends before the log section
  // that diagnostics_get adds. With "scrambled" false the attachment is null.
  EXPECT_EQ(got.text, "{\"version\":\"0.2.0\",\"os\":\"linux\",\"arch\":\"x86_64\",\"diagnostics\":\"" + diagnostics_part +
                          "\",\"log\":[\"" + escaped_line + "\"],\"attachment\":null}");
}

TEST_F(Diagnose, ReportAttachmentFollowsTheRecordedManuscript) {
  // Each call runs the command again and so sees the current state. find points into the temporary
  // answer, which lives until the end of the full expression, long enough for to_compact to make
  // its string.
  const auto attachment = [&] { return json::to_compact(*answer("report_prepare", R"({"scrambled":true})").find("attachment")); };
  EXPECT_EQ(attachment(), R"({"type":"no-manuscript"})");

  const auto good = file("book.md", "# One\n\nSome words of the book.\n");
  ASSERT_TRUE(app::import_manuscript_file(backend.workspace, good));
  const auto ready = answer("report_prepare", R"({"scrambled":true})");
  // Refers into ready, which therefore has to stay a named variable for as long as a is used.
  const auto& a = *ready.find("attachment");
  EXPECT_EQ(a.find("type")->as_string(), "ready");
  ASSERT_GE(a.find("files")->as_array().size(), 1u);
  EXPECT_EQ(a.find("files")->as_array()[0].find("name")->as_string(), "manuscript.md");
  // Members in their order: the type first, a file's name before its data.
  const auto text = call_command(states, "report_prepare", R"({"scrambled":true})").text;
  EXPECT_NE(text.find(R"("attachment":{"type":"ready","files":[{"name":"manuscript.md","data":")"), std::string::npos);

  app::close_project(backend.workspace);
  // Closing the project forgets the manuscript, although book.md is still on disk.
  EXPECT_EQ(attachment(), R"({"type":"no-manuscript"})");

  // A failed import is remembered even while another project stays open.
  app::new_project(backend.workspace);
  // The bytes FF and FE cannot occur in UTF-8, so the import has to fail.
  const auto bad = file("broken.md", "\xff\xfe not UTF-8");
  EXPECT_FALSE(app::import_manuscript_file(backend.workspace, bad));
  EXPECT_TRUE(backend.workspace.project.has_value());
  EXPECT_EQ(attachment(), R"({"type":"unreadable"})");

  fs::remove(bad);
  // Only the file has changed since the last call, yet the answer goes from "unreadable" to
  // "no-manuscript": the file is read when the report is prepared, not remembered from the import.
  EXPECT_EQ(attachment(), R"({"type":"no-manuscript"})");
  app::new_project(backend.workspace);
  EXPECT_EQ(attachment(), R"({"type":"no-manuscript"})");
}

TEST_F(Diagnose, ArgumentsAreRequired) {
  for (const char* name : {"diagnostics_get", "report_prepare"}) {
    // An empty object is valid JSON, so the error comes from the missing "source" or "scrambled"
    // member; neither has a default.
    const auto got = call_command(states, name, "{}");
    EXPECT_EQ(got.kind, desktop::Answer::Kind::Error) << name;
  }
}

}  // namespace
}  // namespace marrowleaf::shell
