// The project and book commands called from several threads at once on one open project: each
// call answers once with JSON that parses, answers written after unlocking still match one
// locked moment, and the edits all land.
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app_api/project.h"
#include "bridge/dispatch.h"
#include "bridge/stand_ins.h"
#include "model/json_text.h"

namespace marrowleaf::desktop {
namespace {

namespace json = model::json;

// Each test starts from a temporary folder with one manuscript in it, and the store's folder is
// set to "data" inside that. Tests declare the task runner after the fixture, so the runner is
// destroyed first, while the states its calls work on still exist.
struct Fixture : StateSet<MemoryLog> {
  std::filesystem::path dir;

  Fixture() {
    // The process id keeps test processes that run at the same time apart. Fixtures within one
    // process get the same folder, so their lifetimes must not overlap.
    dir = std::filesystem::temp_directory_path() / ("mlf-commands-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    store.folder = (dir / "data").string();
    std::ofstream(dir / "m.md") << "---\ntitle: T\nauthor: A\n---\n\n# One\n\nWords here.\n\n# Two\n\nMore words.\n";
  }
  ~Fixture() { std::filesystem::remove_all(dir); }
};

class Collector {
 public:
  Responder responder() {
    {
      std::lock_guard lock(mutex_);
      // Counted when the responder is made, not when it answers, so wait() also covers calls still
      // running. A responder made but not called would keep wait() blocked.
      ++expected_;
    }
    return [this](Answer a) {
      std::lock_guard lock(mutex_);
      answers_.push_back(std::move(a));
      // Notified under the lock: call_now keeps its collector on the stack, and the waiter cannot
      // leave wait() and destroy the condition variable until this has returned.
      changed_.notify_all();
    };
  }
  std::vector<Answer> wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return answers_.size() >= expected_; });
    return answers_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t expected_ = 0;
  std::vector<Answer> answers_;
};

// Blocks until the one answer is in, so front() has an element. Pass only names the dispatcher
// takes: a refused name gets no answer to wait for.
Answer call_now(Fixture& f, TaskRunner& runner, const char* name, json::Value args) {
  Collector one;
  Call call{name, std::move(args), nullptr, one.responder()};
  EXPECT_TRUE(invoke_handler(f.states, runner, call));
  return one.wait().front();
}

TEST(Commands, ManyAtOnceOnOneProject) {
  Fixture f;
  ThreadTaskRunner runner(6);
  ASSERT_EQ(call_now(f, runner, "import_manuscript", json::Object{{"path", (f.dir / "m.md").string()}}).kind,
            Answer::Kind::Json);

  constexpr int kThreads = 4, kRounds = 30;
  Collector all;
  std::vector<std::thread> callers;
  for (int t = 0; t < kThreads; ++t) {
    callers.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        // Thread 2 in round 5 writes "t205"; rounds stay below 100, so no two edits set the same
        // title.
        json::Object op{{"type", "set-section-title"}, {"section", 1}, {"title", "t" + std::to_string(t * 100 + i)}};
        const std::pair<const char*, json::Value> calls[] = {
            {"book_apply", json::Object{{"ops", json::Array{json::Value(std::move(op))}}}},
            {"book_get", json::Object{}},
            {"outline_get", json::Object{}},
            {"section_get", json::Object{{"index", 1}}},
            {"metadata_get", json::Object{}},
            {"settings_get", json::Object{}},
            {"project_status", json::Object{}},
            {"prefs_get", json::Object{}},
            {"recent_list", json::Object{}},
        };
        for (const auto& [name, args] : calls) {
          Call call{name, args, nullptr, all.responder()};
          invoke_handler(f.states, runner, call);
        }
      }
    });
  }
  // Joining comes before waiting: only then are all 4 * 30 * 9 = 1080 responders counted, and
  // wait() cannot stop at a smaller total.
  for (auto& c : callers) c.join();
  const auto answers = all.wait();
  ASSERT_EQ(answers.size(), std::size_t{kThreads * kRounds * 9});
  for (const auto& a : answers) {
    ASSERT_EQ(a.kind, Answer::Kind::Json) << json::to_compact(a.error);
    auto parsed = json::parse(a.text);
    ASSERT_TRUE(parsed) << a.text.substr(0, 200);
    if (const auto* ids = parsed->find("section_ids")) {
      EXPECT_EQ(ids->as_array().size(), parsed->find("book")->find("sections")->as_array().size());
    }
  }
  // Every edit made one undoable step: the revision rose once per edit.
  const Answer status = call_now(f, runner, "project_status", json::Object{});
  const auto before = json::parse(status.text);
  ASSERT_TRUE(before);
  // 4 threads with 30 edits each on top of revision 1 give 121; a lost edit would leave the number
  // lower.
  EXPECT_EQ(before->find("revision")->as_unsigned(), std::uint64_t{1 + kThreads * kRounds});
}

TEST(Commands, RecentListFailureOnlyLogs) {
  Fixture f;
  // A folder with an entry in it takes the place of the list file, so writing a file under that
  // name fails.
  std::filesystem::create_directories(f.dir / "data" / "recent.json" / "x");
  ThreadTaskRunner runner(1);
  ASSERT_EQ(call_now(f, runner, "project_new", json::Object{}).kind, Answer::Kind::Json);
  const Answer saved = call_now(f, runner, "project_save_as", json::Object{{"path", (f.dir / "b").string()}});
  ASSERT_EQ(saved.kind, Answer::Kind::Json);
  EXPECT_NE(saved.text.find("\"file_name\":\"b.marrowleaf\""), std::string::npos) << saved.text;
  EXPECT_EQ(f.log.lines, std::vector<std::string>{"recent list not written: WriteFailed"});

  const Answer cleared = call_now(f, runner, "recent_clear", json::Object{});
  // Saving only logs the list failure and still succeeds, but for recent_clear the list is the
  // whole task, so the same failure becomes its answer.
  ASSERT_EQ(cleared.kind, Answer::Kind::Error);
  EXPECT_EQ(cleared.error.find("code")->as_string(), "write-failed");
  EXPECT_EQ(cleared.error.find("message")->as_string().rfind("could not save the list of recent projects: ", 0), 0u);
  EXPECT_EQ(f.log.lines.back(), "recent list not cleared: WriteFailed");
}

}  // namespace
}  // namespace marrowleaf::desktop
