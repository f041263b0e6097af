/*
 * Runs the shell's start, exit, page-load and quit paths against a fake host that records what it
 * is asked to do. A test fills the App fields it needs, or lets setup fill the missing ones, then
 * calls a shell function or sends a named command through the bridge. Results are read from the
 * command's answer, from host.calls and from the log tail; the logs have no folder and stay in
 * memory. The quit flag is not part of an App: it is shared by the whole process, so the order of
 * calls around it matters.
 */
#include "shell_core/app.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>

#include "app_api/job_stub.h"
#include "bridge/job_events.h"
#include "support/fake_host.h"

namespace fs = std::filesystem;
using namespace marrowleaf;
using namespace marrowleaf::shell;

namespace {

// Cuts the 20-character timestamp and the space after it, so that a line compares as "INFO exit"
// whatever the time is. substr throws on a line shorter than 21 characters.
std::vector<std::string> messages(Log& log) {
  std::vector<std::string> out;
  for (const auto& l : read_log_tail(log)) out.push_back(l.substr(21));
  return out;
}

// One command through the bridge on the app's states, waited for.
desktop::Answer call(App& app, const std::string& name, model::json::Value args = model::json::Object{}) {
  desktop::ThreadTaskRunner runner(1);
  std::mutex m;
  std::condition_variable cv;
  std::optional<desktop::Answer> answer;
  HostWindow window(app.host);
  auto states = app.states();
  // The callback may run on the runner's thread and writes to locals of this function, so the
  // function must not return before it has run. Notifying under the lock keeps cv alive until the
  // notification is over.
  desktop::Call c{name, std::move(args), &window, [&](desktop::Answer a) {
                    std::lock_guard lock(m);
                    answer = std::move(a);
                    cv.notify_all();
                  }};
  EXPECT_TRUE(desktop::invoke_handler(states, runner, c));
  std::unique_lock lock(m);
  // The predicate also covers an answer that arrived before the wait began.
  cv.wait(lock, [&] { return answer.has_value(); });
  return std::move(*answer);
}

TEST(DataDir, AbsoluteDataHomeElseHome) {
  struct Case {
    const char* data_home;
    const char* home;
    std::optional<std::string> dir;
  };
  // The data home counts only when it is absolute; a relative, empty or absent one falls back to
  // the home folder. "/home/u/" gives the same path as "/home/u", without a doubled slash. With
  // neither usable there is no folder at all, which is a valid result and not an error.
  const Case cases[] = {
      {"/x/data", "/home/u", "/x/data/app.marrowleaf.desktop"},
      {"relative/data", "/home/u", "/home/u/.local/share/app.marrowleaf.desktop"},
      {"", "/home/u/", "/home/u/.local/share/app.marrowleaf.desktop"},
      {nullptr, nullptr, std::nullopt},
      {"relative", "", std::nullopt},
  };
  // A null data_home is printed as "-", because streaming a null character pointer is undefined.
  for (const Case& c : cases) EXPECT_EQ(resolve_data_dir(c.data_home, c.home), c.dir) << (c.data_home ? c.data_home : "-");
}

TEST(Setup, WithoutHomeRunsOnInMemory) {
  fakes::FakeHost host;
  App app(host);
  SetupOptions options;
  // Both values are assigned as explicitly empty instead of being left at their defaults, so the
  // result does not depend on the environment of the test run.
  options.data_home = std::optional<std::string>();
  options.home = std::optional<std::string>();
  ASSERT_TRUE(setup(app, options).ok());
  ASSERT_TRUE(app.data_dir.has_value());
  // data_dir has two levels: the outer optional says that setup has settled the question, the
  // inner one that there is no folder. The log then opens without a folder and setup still
  // succeeds.
  EXPECT_FALSE(app.data_dir->has_value());
  ASSERT_TRUE(app.backend && app.store && app.log && app.queue && app.updates && app.diagnostics);
  EXPECT_FALSE(app.log->folder().has_value());
  EXPECT_EQ(messages(*app.log), (std::vector<std::string>{"INFO started marrowleaf 0.2.0 on linux x86_64"}));
  // The first command of the interface finds the states.
  auto status = call(app, "project_status");
  EXPECT_EQ(status.kind, desktop::Answer::Kind::Json);
  EXPECT_EQ(status.text, "null");
}

TEST(Setup, RegistersOnlyWhatIsMissing) {
  fakes::FakeHost host;
  App app(host);
  // Registers "no folder" as a settled value. Leaving the outer optional empty would let setup
  // look for a folder itself.
  app.data_dir = std::optional<std::string>();
  auto queue = std::make_unique<desktop::OpenQueue>();
  queue->paths.push_back("/kept.marrowleaf");
  app.queue = std::move(queue);
  ASSERT_TRUE(setup(app).ok());
  EXPECT_FALSE(app.data_dir->has_value());  // the registered one, not the environment's
  auto first = call(app, "app_take_opens");
  EXPECT_EQ(first.text, "[\"/kept.marrowleaf\"]");
  // Taking the paths empties the queue, so a path is handed out once and the second call gets an
  // empty list.
  EXPECT_EQ(call(app, "app_take_opens").text, "[]");
}

// A failure is compared with the one just before it, by action and code together. The second
// WriteFailed is dropped, but the one after PermissionDenied is written again, and so is the same
// code under Remove: five failures give four lines.
TEST(AutosaveFailures, OneLinePerChangeOfFailure) {
  auto log = open_log(std::nullopt);
  AutosaveFailureLog failures(log);
  using app::AutosaveAction;
  using app::ErrorCode;
  failures.failed(AutosaveAction::Write, ErrorCode::WriteFailed);
  failures.failed(AutosaveAction::Write, ErrorCode::WriteFailed);
  failures.failed(AutosaveAction::Write, ErrorCode::PermissionDenied);
  failures.failed(AutosaveAction::Write, ErrorCode::WriteFailed);
  failures.failed(AutosaveAction::Remove, ErrorCode::WriteFailed);
  EXPECT_EQ(messages(*log), (std::vector<std::string>{"WARN autosave Write failed: WriteFailed",
                                                      "WARN autosave Write failed: PermissionDenied",
                                                      "WARN autosave Write failed: WriteFailed",
                                                      "WARN autosave Remove failed: WriteFailed"}));
  // A success in between makes the same failure worth a line again.
  failures.succeeded();
  // Repeats the last action and code, so without the success before it this call would add no line
  // and the count would stay at 4.
  failures.failed(AutosaveAction::Remove, ErrorCode::WriteFailed);
  EXPECT_EQ(messages(*log).size(), 5u);
}

TEST(Exit, LogsExitAndWaitsForExports) {
  fakes::FakeHost host;
  {
    App app(host);
    app.log = open_log(std::nullopt);
    on_exit(app);
    EXPECT_EQ(messages(*app.log), (std::vector<std::string>{"INFO exit"}));
  }
  const fs::path dir = fs::temp_directory_path() / ("shell-exit-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string target = (dir / "book.pdf").string();
  std::ofstream(target + ".saving") << "half";
  App app(host);
  app.log = open_log(std::nullopt);
  // The entry is put in by hand with no job behind it, so nothing ever takes it out and on_exit
  // has to use up its 10 ms wait.
  app.exports->running[7] = target;
  on_exit(app, std::chrono::milliseconds(10));
  EXPECT_EQ(messages(*app.log), (std::vector<std::string>{"INFO exit: waiting for 1 export(s)",
                                                          "WARN exit: export not finished: " + target, "INFO exit"}));
  // The target's ".saving" file is removed with the export that was given up, so no half-written
  // file stays beside the book.
  EXPECT_FALSE(fs::exists(target + ".saving"));
  fs::remove_all(dir);
}

TEST(Exit, AnExportHeldPastTheWaitIsNamedAndItsTemporaryFileRemoved) {
  const fs::path dir = fs::temp_directory_path() / ("shell-held-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string target = (dir / "held.pdf").string();
  auto engine = std::make_shared<app::StubJobEngine>();
  fakes::FakeHost host;
  App app(host);
  app.data_dir = std::optional<std::string>();
  SetupOptions options;
  options.engine = engine;
  ASSERT_TRUE(setup(app, options).ok());
  model::Book book;
  // The title asks the stub engine to hold this job at a gate, which keeps the export running
  // until open_all_gates is called below.
  book.metadata.title = "stub:gate:held";
  book.metadata.lang = "en";
  book.sections.emplace_back();
  app::BookSnapshot snapshot{std::make_shared<const model::Book>(std::move(book)),
                             std::make_shared<const std::vector<model::Asset>>()};
  app::submit_job(*app.backend->jobs, snapshot, app::JobTask{app::JobTask::ExportPdf{target, {}}});
  // The test writes the temporary file itself, so that on_exit has one to remove while the real
  // job is still held.
  std::ofstream(target + ".saving") << "half";
  on_exit(app, std::chrono::milliseconds(50));
  EXPECT_EQ(messages(*app.log), (std::vector<std::string>{"INFO started marrowleaf 0.2.0 on linux x86_64",
                                                          "INFO exit: waiting for 1 export(s)",
                                                          "WARN exit: export not finished: " + target, "INFO exit"}));
  EXPECT_FALSE(fs::exists(target + ".saving"));
  // The gates open first so that the held job can end; the jobs are released next, and the folder
  // is deleted last.
  engine->open_all_gates();
  app.backend->jobs.reset();
  fs::remove_all(dir);
}

TEST(Exit, WithAnAutosaveThreadAndNothingPending) {
  fakes::FakeHost host;
  App app(host);
  app.data_dir = std::optional<std::string>();
  ASSERT_TRUE(setup(app).ok());
  on_exit(app);
  // Only the last line is checked, since setup has already written its own start line.
  EXPECT_EQ(messages(*app.log).back(), "INFO exit");
}

TEST(PageLoad, AStartedLoadClearsTheQuitFlag) {
  fakes::FakeHost host;
  App app(host);
  app.log = open_log(std::nullopt);
  call(app, "app_quit_listen", model::json::Object{{"listening", true}});
  EXPECT_TRUE(desktop::quit_listening());
  // A finished load leaves the flag alone; only the start of a load clears it, because the page
  // that asked to be told about quitting is then going away.
  on_page_load(PageLoad::Finished);
  EXPECT_TRUE(desktop::quit_listening());
  on_page_load(PageLoad::Started);
  EXPECT_FALSE(desktop::quit_listening());
  // Without its "listening" member the command answers with an error and leaves the flag as it
  // was.
  auto missing = call(app, "app_quit_listen", model::json::Object{});
  EXPECT_EQ(missing.kind, desktop::Answer::Kind::Error);
  EXPECT_FALSE(desktop::quit_listening());
}

TEST(Quit, AppQuitDestroysTheCallingWindow) {
  fakes::FakeHost host;
  App app(host);
  EXPECT_EQ(call(app, "app_quit").text, "null");
  // The command acts on the window passed with the call, which forwards to the host; "destroy" is
  // the one call recorded.
  EXPECT_EQ(host.calls, (std::vector<std::string>{"destroy"}));
}

TEST(JobEvents, PayloadsAndTheFailureLine) {
  struct Case {
    app::JobEvent event;
    std::string json;
  };
  const Case cases[] = {
      {{3, app::JobEvent::Queued{app::TaskKind::ExportPdf}}, R"({"kind":"queued","job":3,"task":"export-pdf"})"},
      {{3, app::JobEvent::Progress{app::ProgressStep::Saving}}, R"({"kind":"progress","job":3,"step":"saving"})"},
      {{3, app::JobEvent::Exported{"/b.pdf", 12}}, R"({"kind":"exported","job":3,"path":"/b.pdf","bytes":12})"},
      {{3, app::JobEvent::Done{}}, R"({"kind":"done","job":3})"},
      {{4, app::JobEvent::Skipped{app::SkipReason::Superseded}}, R"({"kind":"skipped","job":4,"reason":"superseded"})"},
  };
  // Whole strings are compared, so the order of the JSON members is fixed as well. An event
  // without a payload becomes "" and fails against any of these cases.
  for (const Case& c : cases) EXPECT_EQ(desktop::job_event_payload(c.event).value_or(""), c.json);
  fakes::FakeHost host;
  App app(host);
  app.log = open_log(std::nullopt);
  app::JobFailure failure;
  failure.kind = app::FailureKind::Write;
  failure.code = app::ErrorCode::NotFound;
  failure.message = "no folder";
  desktop::Diagnostics diagnostics;
  // The sender the window's set-up gives the job thread, emitting through the host.
  auto send = desktop::job_event_sender(
      [&host](std::string_view name, std::string payload) { host.emit(name, payload); }, *app.log, diagnostics);
  send({9, app::JobEvent::Failed{failure}});
  // The line names the job, kind and code but leaves out the failure's message, "no folder". It
  // ends in "render log none" because the failure carries no render log.
  EXPECT_EQ(messages(*app.log), (std::vector<std::string>{"ERROR job 9 failed: Write, NotFound, render log none"}));
  ASSERT_EQ(host.calls.size(), 1u);
  // Checks the event's name only; the payload after these 9 characters is left open.
  EXPECT_EQ(host.calls[0].substr(0, 9), "emit job ");
}

}  // namespace
