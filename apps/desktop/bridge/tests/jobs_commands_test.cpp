// The preview, preflight and export commands through the dispatcher, on the job thread with the
// stand-in engine: answers, the events that follow, the page bytes, the kept summary, the
// refusal to export over the open project, and commands answered while a job holds its engine.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <thread>

#include "app_api/job_stub.h"
#include "app_api/workspace.h"
#include "bridge/codecs/answers_write.h"
#include "bridge/dispatch.h"
#include "bridge/job_events.h"
#include "bridge/stand_ins.h"
#include "model/json_text.h"

namespace marrowleaf::desktop {
namespace {

namespace json = model::json;
using namespace std::chrono_literals;

// The payloads sent, parsed, in order.
struct Events {
  // Guards sent, which the delivering thread fills while the test thread reads it; every method
  // below takes it.
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<json::Value> sent;

  // The returned sink holds a bare pointer to this object, so it must outlive every thread that
  // can still send. A failed ASSERT leaves only the lambda: the payload is not recorded and the
  // test goes on.
  EventSink sink() {
    return [this](std::string_view name, std::string payload) {
      auto parsed = json::parse(payload);
      ASSERT_TRUE(parsed.ok()) << payload;
      ASSERT_EQ(name, "job");
      std::lock_guard lock(mutex);
      sent.push_back(std::move(parsed).value());
      changed.notify_all();
    };
  }
  // The events of one job as "kind" words.
  std::vector<std::string> kinds(std::uint64_t job) {
    std::lock_guard lock(mutex);
    std::vector<std::string> out;
    for (const auto& e : sent)
      if (e.find("job")->as_unsigned() == job) out.push_back(e.find("kind")->as_string());
    return out;
  }
  // Hands out copies, so the caller can read them without the lock while more events arrive.
  std::vector<json::Value> of(std::uint64_t job, std::string_view kind) {
    std::lock_guard lock(mutex);
    std::vector<json::Value> out;
    for (const auto& e : sent)
      if (e.find("job")->as_unsigned() == job && e.find("kind")->as_string() == kind) out.push_back(e);
    return out;
  }
  // Until the job has ended (done, failed or skipped).
  bool wait_end(std::uint64_t job) {
    std::unique_lock lock(mutex);
    // The predicate scans all events from the start on each wake, so a job that ended before the
    // call returns at once. After 30 seconds without an end it returns false.
    return changed.wait_for(lock, 30s, [&] {
      for (const auto& e : sent) {
        const auto& kind = e.find("kind")->as_string();
        if (e.find("job")->as_unsigned() == job && (kind == "done" || kind == "failed" || kind == "skipped"))
          return true;
      }
      return false;
    });
  }
  std::size_t count() {
    std::lock_guard lock(mutex);
    return sent.size();
  }
};

std::string scratch() {
  // mkdtemp replaces the six X characters in place, which is why it gets the string's own buffer.
  // The fixture's destructor removes the directory.
  std::string path = std::string(MLF_BINARY_DIR) + "/bridge-jobs-XXXXXX";
  EXPECT_NE(mkdtemp(path.data()), nullptr);
  return path;
}

// Two chapters of two blocks: four pages with the stand-in engine.
model::ProjectFile small_book(const std::string& title = "Small") {
  model::ProjectFile file;
  file.book.metadata.title = title;
  file.book.metadata.lang = "en";
  file.book.style.trim = {100, 100};
  for (int s = 0; s < 2; ++s) {
    model::Section section;
    section.kind = model::SectionKind::Chapter;
    for (int b = 0; b < 2; ++b) section.blocks.push_back(model::Block(model::Block::SceneBreak{}));
    file.book.sections.push_back(std::move(section));
  }
  return file;
}

// Web views that take no event until released, behind the poster that keeps the job queue going.
struct HeldViews {
  std::promise<void> release;
  // Shared, because every event that is posted waits on the same release; after it, later waits
  // return at once.
  std::shared_future<void> released = release.get_future().share();
  bool open = false;
  // Declared last so that it is destroyed first, while the future its callback waits on still
  // exists.
  std::unique_ptr<EventPoster> poster;

  void let_go() {
    // Setting a promise twice throws, and both a test and the fixture's destructor may call this.
    // The flag has no lock, so only the test thread may call it.
    if (open) return;
    open = true;
    release.set_value();
  }
};

// Runs commands as the program does: call() goes through invoke_handler on a pool of four threads,
// jobs run on the job thread with the stub engine, and their events land in events_. The project
// is installed directly with open().
class JobCommands : public ::testing::Test {
 protected:
  explicit JobCommands(bool held_views = false) : dir_(scratch()) {
    // Shared with the job thread, so that a test can open a gate while a job is waiting inside the
    // engine.
    engine_ = std::make_shared<app::StubJobEngine>();
    EventSink sink = events_.sink();
    if (held_views) {
      held_ = std::make_unique<HeldViews>();
      // The callback keeps a plain pointer to the HeldViews that owns the poster, so held_ must
      // not be replaced while the poster lives.
      held_->poster = std::make_unique<EventPoster>([held = held_.get(), sink](std::string_view name, std::string text) {
        held->released.wait();
        sink(name, std::move(text));
      });
      // From here the job thread posts into the poster instead of calling the recording sink, so a
      // blocked view does not block the job.
      sink = held_->poster->sink();
    }
    auto jobs = app::start_job_thread(job_event_sender(std::move(sink), log_, diagnostics_), app::kPageCacheBudget,
                                      engine_);
    EXPECT_TRUE(jobs.ok());
    if (jobs.ok()) backend_.jobs.emplace(std::move(jobs).value());
  }
  // The order matters. Gates and views are released first, so that nothing torn down later is left
  // waiting on them. The runner goes before the jobs its commands use, and the jobs go before the
  // poster they send to. The other members, events_ among them, outlive this body.
  ~JobCommands() override {
    engine_->open_all_gates();
    if (held_) held_->let_go();
    runner_.reset();
    backend_.jobs.reset();
    held_.reset();
    // The overload with an error code does not throw, which in a destructor would end the whole
    // test program.
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  void open(std::optional<std::string> path, model::ProjectFile file = small_book()) {
    // Commands on the runner's threads may be using the workspace, so the project is swapped under
    // the backend's mutex.
    std::lock_guard lock(backend_.mutex);
    app::install_project(backend_.workspace, std::move(path), std::move(file), true);
  }

  // Sends one command and blocks until its answer comes, so calls made this way never overlap.
  Answer call(const std::string& name, const std::string& args) {
    auto parsed = json::parse(args);
    EXPECT_TRUE(parsed.ok()) << args;
    std::promise<Answer> answer;
    // The callback refers to the local promise, so this function has to stay until it has run. An
    // answer given before get_future is not lost, as the promise's shared state keeps it.
    Call call{name, std::move(parsed).value(), nullptr, [&](Answer a) { answer.set_value(std::move(a)); }};
    EXPECT_TRUE(invoke_handler(states_, *runner_, call));
    auto future = answer.get_future();
    EXPECT_EQ(future.wait_for(30s), std::future_status::ready) << name;
    return future.get();
  }
  // The answer as one text: the JSON, "error " and the error value, or "bytes N".
  std::string text(const Answer& a) {
    switch (a.kind) {
      case Answer::Kind::Json: return a.text;
      // Only the size is shown, so comparing texts says nothing about the content of a page.
      case Answer::Kind::Bytes: return "bytes " + std::to_string(a.text.size());
      case Answer::Kind::Error: return "error " + json::to_compact(a.error);
    }
    return "";
  }
  // Reads the job number that a submitting command answers with as bare JSON. Any other kind of
  // answer fails the test and gives 0.
  std::uint64_t job(const Answer& a) {
    EXPECT_EQ(a.kind, Answer::Kind::Json) << text(a);
    return a.kind == Answer::Kind::Json ? std::stoull(a.text) : 0;
  }

  std::size_t log_size() {
    std::lock_guard lock(log_.mutex);
    return log_.lines.size();
  }

  std::string dir_;
  Backend backend_;
  Store store_;
  MemoryLog log_;
  OpenQueue queue_;
  Updates updates_;
  Diagnostics diagnostics_;
  Events events_;
  std::unique_ptr<HeldViews> held_;
  std::shared_ptr<app::StubJobEngine> engine_;
  // Holds only addresses, so the members it points to are declared before it and must outlive
  // every call made through it.
  States states_{&backend_, &store_, &log_, &queue_, &updates_, &diagnostics_};
  std::unique_ptr<ThreadTaskRunner> runner_ = std::make_unique<ThreadTaskRunner>(4);
};

// These constants are compared as whole strings with what text() builds, so the key order and the
// wording of each message are fixed by the tests too.
constexpr const char* kNoProject = R"(error {"code":"no-project","message":"no project is open"})";
constexpr const char* kNotCached =
    R"(error {"code":"page-not-cached","message":"the page is not in the preview cache; ask for a preview of it"})";
constexpr const char* kOverwrite =
    R"(error {"code":"write-failed","message":"the export would overwrite the open project; choose another file name"})";

TEST_F(JobCommands, WithoutAProjectNothingIsSubmitted) {
  // The last two rows have bad arguments while no project is open either, and the answer names the
  // argument: arguments are decoded before the project is looked for. The summary and page rows
  // show that those two commands need no project.
  const struct {
    const char* name;
    std::string args;
    const char* expected;
  } steps[] = {
      {"preview_render", R"({"pages":[0],"scale":1})", kNoProject},
      {"preflight", "{}", kNoProject},
      {"export_pdf", R"({"path":")" + dir_ + R"(/a.pdf"})", kNoProject},
      {"export_epub", R"({"path":")" + dir_ + R"(/a.epub","kindle":false})", kNoProject},
      {"preview_summary", "{}", "null"},
      {"preview_page", R"({"doc":"0000000000000001","index":0,"scale":1})", kNotCached},
      {"preview_render", R"({"pages":null,"scale":1})",
       R"(error "invalid args `pages` for command `preview_render`: invalid type: unit value, expected a sequence")"},
      {"preview_render", R"({"pages":[-1],"scale":1})",
       R"(error "invalid args `pages` for command `preview_render`: invalid value: integer `-1`, expected u64")"},
  };
  for (const auto& step : steps) EXPECT_EQ(text(call(step.name, step.args)), step.expected) << step.name;
  // A queued event is sent before the command answers, so zero events here means that no job was
  // made.
  EXPECT_EQ(events_.count(), 0u);
}

TEST_F(JobCommands, APreviewSendsItsPagesAndKeepsItsSummary) {
  open(std::nullopt);
  const std::uint64_t n = job(call("preview_render", R"({"pages":[0,0,2],"scale":1.25})"));
  ASSERT_TRUE(events_.wait_end(n));
  const auto kinds = events_.kinds(n);
  EXPECT_EQ(kinds.front(), "queued");
  EXPECT_EQ(kinds.back(), "done");
  const auto rendered = events_.of(n, "rendered");
  ASSERT_FALSE(rendered.empty());
  // A job may send several rendered events; the last one describes the final document and must not
  // be provisional.
  const json::Value& last = rendered.back();
  EXPECT_FALSE(last.find("provisional")->as_bool());
  const std::string doc = last.find("doc")->as_string();
  ASSERT_EQ(doc.size(), 16u);
  std::vector<json::Value> pages;
  std::vector<std::uint64_t> indices;
  for (const auto& p : events_.of(n, "page")) {
    // Pages that belong to another document of the same job are left out, so that indices covers
    // the final document alone.
    if (p.find("doc")->as_string() != doc) continue;
    pages.push_back(p);
    indices.push_back(p.find("index")->as_unsigned());
  }
  EXPECT_EQ(indices, (std::vector<std::uint64_t>{0, 2}));  // a repeated page is sent once
  ASSERT_FALSE(pages.empty());

  // The page at the scale it was sent with, bit for bit; not at the next 32-bit value.
  const json::Value& page = pages.back();
  const auto width = page.find("width")->as_unsigned();
  const auto height = page.find("height")->as_unsigned();
  const Answer bytes = call("preview_page", R"({"doc":")" + doc + R"(","index":2,"scale":1.25})");
  ASSERT_EQ(bytes.kind, Answer::Kind::Bytes);
  // Two 32-bit numbers come first, then four bytes for each pixel: a page 2 wide and 3 high would
  // take 8 + 24 = 32 bytes.
  ASSERT_EQ(bytes.text.size(), 8 + width * height * 4);
  const auto u32 = [&](std::size_t at) {
    std::uint32_t v = 0;
    // Reads little-endian by starting at the highest byte: 01 02 00 00 gives 0, 0, 2, then 2 * 256
    // + 1 = 513. Without the cast, a byte of 0x80 or more could be sign-extended and spoil the
    // bits above it.
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes.text[at + i]);
    return v;
  };
  EXPECT_EQ(u32(0), width);
  EXPECT_EQ(u32(4), height);
  // 1.25 is exact in binary, while 1.2500001 rounds to the next float, about 1.25000012. One
  // differing bit is enough to miss the cache.
  EXPECT_EQ(text(call("preview_page", R"({"doc":")" + doc + R"(","index":2,"scale":1.2500001})")), kNotCached);
  // Page 1 exists in this four-page document but was not asked for, so it was not cached.
  EXPECT_EQ(text(call("preview_page", R"({"doc":")" + doc + R"(","index":1,"scale":1.25})")), kNotCached);

  // The summary of the final document, still there once the project is closed.
  {
    std::lock_guard lock(backend_.mutex);
    backend_.workspace.project.reset();
  }
  auto summary = json::parse(text(call("preview_summary", "{}")));
  ASSERT_TRUE(summary.ok());
  // The kept summary is the last rendered event without the three fields that concern the event
  // and its job.
  json::Object expected = last.as_object();
  expected.erase("kind");
  expected.erase("job");
  expected.erase("provisional");
  EXPECT_EQ(summary.value(), json::Value(expected));
  EXPECT_EQ(summary->find("doc")->as_string(), doc);
  const std::string answer = text(call("preview_summary", "{}"));
  // Compares the raw text, so the order of the first keys counts as well; rfind with position 0
  // matches only at the very start.
  EXPECT_EQ(answer.rfind(R"({"doc":")" + doc + R"(","page_count":4,"labels":[)", 0), 0u) << answer;
}

TEST_F(JobCommands, TheCommandsDoNotCheckWhatTheJobChecks) {
  open(std::nullopt);
  // An empty page list and a scale the job refuses are still submitted.
  const std::uint64_t empty = job(call("preview_render", R"({"pages":[],"scale":1})"));
  ASSERT_TRUE(events_.wait_end(empty));
  EXPECT_EQ(events_.kinds(empty).back(), "done");
  const std::uint64_t bad = job(call("preview_render", R"({"pages":[0],"scale":50})"));
  ASSERT_TRUE(events_.wait_end(bad));
  const auto failed = events_.of(bad, "failed");
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].find("error")->find("kind")->as_string(), "request");
  // The line is written right after the event is sent.
  for (int i = 0; i < 3000 && log_size() == 0; ++i) std::this_thread::sleep_for(10ms);
  // Held until the test body ends; log_size() takes the same mutex and must not be called from
  // here on.
  std::lock_guard lock(log_.mutex);
  // Exactly one line, so the preview that succeeded wrote nothing to the log.
  ASSERT_EQ(log_.lines.size(), 1u);
  EXPECT_EQ(log_.lines[0], "job " + std::to_string(bad) + " failed: Request, Internal, render log none");
}

TEST_F(JobCommands, ExportsWriteTheirFilesAndNumberUpwards) {
  open(std::nullopt);
  const std::string pdf = dir_ + "/book.pdf";
  // All three jobs are submitted without waiting in between, so the later ones can queue behind
  // the first.
  const std::uint64_t a = job(call("export_pdf", R"({"path":")" + pdf + R"("})"));
  const std::uint64_t b = job(call("export_epub", R"({"path":")" + dir_ + R"(/book.epub","kindle":true})"));
  const std::uint64_t c = job(call("export_epub", R"({"path":")" + dir_ + R"(/book2.epub","kindle":false})"));
  EXPECT_LT(a, b);
  EXPECT_LT(b, c);
  // Waiting for the last job alone relies on jobs being run in the order they were submitted; the
  // checks on the first job below need it to be finished.
  ASSERT_TRUE(events_.wait_end(c));
  EXPECT_EQ(events_.kinds(a), (std::vector<std::string>{"queued", "started", "progress", "progress", "progress",
                                                         "exported", "done"}));
  std::vector<std::string> steps;
  for (const auto& p : events_.of(a, "progress")) steps.push_back(p.find("step")->as_string());
  EXPECT_EQ(steps, (std::vector<std::string>{"typesetting", "pdf", "saving"}));
  const auto exported = events_.of(a, "exported");
  ASSERT_EQ(exported.size(), 1u);
  EXPECT_EQ(exported[0].find("path")->as_string(), pdf);
  // The reported size is checked against the file on disk, so the file must be complete at its
  // final path by now.
  EXPECT_EQ(exported[0].find("bytes")->as_unsigned(), std::filesystem::file_size(pdf));
  EXPECT_EQ(events_.kinds(c).back(), "done");
}

TEST_F(JobCommands, APreflightSendsBothFindingLists) {
  open(std::nullopt);
  const std::uint64_t n = job(call("preflight", "{}"));
  ASSERT_TRUE(events_.wait_end(n));
  const auto preflight = events_.of(n, "preflight");
  ASSERT_EQ(preflight.size(), 1u);
  // Two chapters of two scene breaks make the four pages.
  EXPECT_EQ(preflight[0].find("page_count")->as_unsigned(), 4u);
  // Both fields must be arrays even when there is nothing to report; what they contain is not
  // checked here.
  EXPECT_TRUE(preflight[0].find("print")->is_array());
  EXPECT_TRUE(preflight[0].find("epub")->is_array());
}

TEST_F(JobCommands, AnExportOverTheOpenProjectIsRefused) {
  const std::string project = dir_ + "/book.marrowleaf";
  open(project);
  // The project itself, its autosave file, and two other spellings of the same path, which
  // comparing the strings alone would let through.
  const std::string refused[] = {project, project + ".autosave", dir_ + "/./book.marrowleaf", dir_ + "//book.marrowleaf"};
  for (const auto& path : refused) {
    EXPECT_EQ(text(call("export_pdf", R"({"path":")" + path + R"("})")), kOverwrite) << path;
    EXPECT_EQ(text(call("export_epub", R"({"path":")" + path + R"(","kindle":false})")), kOverwrite) << path;
  }
  // The refusal comes before anything is queued, so no job and no event exists.
  EXPECT_EQ(events_.count(), 0u);
  // The untitled book's own file in the Recovery folder.
  open(std::nullopt);
  const std::string recovery = dir_ + "/Recovery/untitled-1.marrowleaf";
  {
    std::lock_guard lock(backend_.mutex);
    backend_.workspace.project->untitled_path = recovery;
  }
  EXPECT_EQ(text(call("export_epub", R"({"path":")" + recovery + R"(","kindle":false})")), kOverwrite);
  EXPECT_EQ(events_.count(), 0u);
  // Another name beside it is fine.
  const std::uint64_t n = job(call("export_pdf", R"({"path":")" + project + R"(.pdf"})"));
  EXPECT_TRUE(events_.wait_end(n));
}

TEST_F(JobCommands, PagesAndCommandsAnswerWhileAJobHoldsTheEngine) {
  open(std::nullopt);
  // Puts one page and a summary in place before the engine is held, for the calls below to find.
  const std::uint64_t first = job(call("preview_render", R"({"pages":[1],"scale":1})"));
  ASSERT_TRUE(events_.wait_end(first));
  // at() throws when no page event came, which fails the test instead of reading past the end.
  const std::string doc = events_.of(first, "page").at(0).find("doc")->as_string();
  // A book whose typesetting waits at a gate.
  open(std::nullopt, small_book("stub:gate:held"));
  const std::uint64_t held = job(call("export_pdf", R"({"path":")" + dir_ + R"(/held.pdf"})"));
  // The page belongs to the book that was open before; installing another project has not dropped
  // it from the cache.
  EXPECT_EQ(call("preview_page", R"({"doc":")" + doc + R"(","index":1,"scale":1})").kind, Answer::Kind::Bytes);
  EXPECT_NE(text(call("preview_summary", "{}")), "null");
  EXPECT_NE(text(call("project_status", "{}")), "null");
  const std::uint64_t queued = job(call("preflight", "{}"));
  // Nothing but queued also shows that the preflight has not started, since the held export is
  // still ahead of it.
  EXPECT_EQ(events_.kinds(queued), (std::vector<std::string>{"queued"}));  // sent before the answer
  engine_->open_gate("held");
  EXPECT_TRUE(events_.wait_end(held));
  EXPECT_TRUE(events_.wait_end(queued));
}

TEST_F(JobCommands, ManyCommandsAtOnceEachAnswerOnceAndEveryJobEnds) {
  open(std::nullopt);
  const std::vector<std::pair<std::string, std::string>> kinds = {
      {"preview_render", R"({"pages":[0,1,3],"scale":0.5})"},
      {"preview_page", R"({"doc":"0000000000000001","index":0,"scale":0.5})"},
      {"preview_summary", "{}"},
      {"preflight", "{}"},
      {"export_pdf", R"({"path":")" + dir_ + R"(/many.pdf"})"},
      {"export_epub", R"({"path":")" + dir_ + R"(/many.epub","kindle":false})"},
      {"project_status", "{}"},
      {"book_get", "{}"},
      {"outline_get", "{}"},
      {"settings_get", "{}"},
      // An edit while jobs read the book they were given.
      {"book_apply", R"({"ops":[{"type":"set-section-title","section":0,"title":"Retitled"}]})"},
  };
  constexpr std::size_t kCalls = 200;
  std::mutex mutex;
  std::condition_variable changed;
  // One list for each call, not one answer, so that a second answer shows up as a size of 2
  // instead of replacing the first.
  std::vector<std::vector<Answer>> got(kCalls);
  std::size_t answered = 0;
  for (std::size_t i = 0; i < kCalls; ++i) {
    const auto& [name, args] = kinds[i % kinds.size()];
    // The index is copied because the loop moves on before the answer comes; everything else is
    // captured by reference and has to outlive all the answers.
    Call call{name, json::parse(args).value(), nullptr, [&, i](Answer a) {
                std::lock_guard lock(mutex);
                got[i].push_back(std::move(a));
                ++answered;
                changed.notify_all();
              }};
    // No waiting between calls, so up to four handlers run at once while jobs work in the
    // background.
    ASSERT_TRUE(invoke_handler(states_, *runner_, call));
    if (i == kCalls / 2) open(std::nullopt, small_book("Second"));  // a new project among them
  }
  {
    std::unique_lock lock(mutex);
    // At least kCalls, not exactly, so that a surplus answer cannot make the wait miss its end;
    // the size check below finds it.
    ASSERT_TRUE(changed.wait_for(lock, 60s, [&] { return answered >= kCalls; }));
  }
  std::vector<std::uint64_t> jobs;
  for (std::size_t i = 0; i < kCalls; ++i) {
    ASSERT_EQ(got[i].size(), 1u) << i;
    const std::string& name = kinds[i % kinds.size()].first;
    // Only these commands answer with a job number. With 11 kinds and 200 calls the first two
    // kinds come 19 times and the others 18, which makes 19 + 3 * 18 = 73 jobs.
    if (name == "preview_render" || name == "preflight" || name.rfind("export_", 0) == 0) jobs.push_back(job(got[i][0]));
  }
  for (std::uint64_t n : jobs) EXPECT_TRUE(events_.wait_end(n)) << n;
  std::sort(jobs.begin(), jobs.end());
  // Equal numbers are neighbours once sorted, so finding no equal pair proves that they all
  // differ.
  EXPECT_EQ(std::adjacent_find(jobs.begin(), jobs.end()), jobs.end());  // each number once
}

// The same fixture with its events held back until held_->let_go() is called.
class SlowViews : public JobCommands {
 protected:
  SlowViews() : JobCommands(true) {}
};

TEST_F(SlowViews, AViewThatTakesNoEventStallsNoCommandOrJob) {
  open(std::nullopt);
  const std::uint64_t preview = job(call("preview_render", R"({"pages":[0,1],"scale":1})"));
  const std::string pdf = dir_ + "/slow.pdf";
  const std::uint64_t exported = job(call("export_pdf", R"({"path":")" + pdf + R"("})"));
  // Both jobs run to their ends while not one event has been taken.
  bool ended = false;
  for (int i = 0; i < 3000 && !ended; ++i) {
    // The events that would tell of the end are held, so the test looks for what the jobs leave
    // behind: the exported file and the kept summary.
    ended = std::filesystem::exists(pdf) && text(call("preview_summary", "{}")) != "null";
    if (!ended) std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(ended);
  EXPECT_NE(text(call("project_status", "{}")), "null");
  // Shows that the views really were blocked all this time; otherwise the checks above would prove
  // nothing.
  EXPECT_EQ(events_.count(), 0u);
  held_->let_go();
  ASSERT_TRUE(events_.wait_end(exported));
  ASSERT_TRUE(events_.wait_end(preview));
  EXPECT_EQ(events_.kinds(preview).front(), "queued");
  EXPECT_EQ(events_.kinds(exported).back(), "done");
}

}  // namespace
}  // namespace marrowleaf::desktop
