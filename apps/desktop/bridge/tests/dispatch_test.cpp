// The dispatcher: which names it takes, one answer per call whatever the body does, calls
// answered side by side, the quit commands answered while every worker is busy, and the error
// object of each kind of failure.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <set>
#include <stdexcept>
#include <thread>

#include "bridge/codecs/answers_write.h"
#include "bridge/dispatch.h"
#include "bridge/stand_ins.h"
#include "model/json_text.h"

namespace marrowleaf::desktop {
namespace {

namespace json = model::json;

// Makes a command body fail with an exception instead of an error value, which is how the test
// reaches the dispatcher's own handling of a throw.
class ThrowingWindow final : public Window {
 public:
  void close() override { throw std::runtime_error("the window is gone"); }
};

using DispatchStates = StateSet<MemoryLog>;

// Counts answers per call; every call must get exactly one.
struct Answers {
  std::mutex mutex;
  std::condition_variable changed;
  // One slot per call, sized once at the start. A slot is a list, so a second answer to the same
  // call shows up as size 2 instead of replacing the first.
  std::vector<std::vector<Answer>> got;

  explicit Answers(std::size_t calls) : got(calls) {}
  Responder responder(std::size_t i) {
    return [this, i](Answer a) {
      std::lock_guard lock(mutex);
      got[i].push_back(std::move(a));
      changed.notify_all();
    };
  }
  // Returns once each slot holds at least one answer; the caller still has to check that it holds
  // no more than one.
  void wait_all() {
    std::unique_lock lock(mutex);
    changed.wait(lock, [this] {
      for (const auto& g : got)
        if (g.empty()) return false;
      return true;
    });
  }
};

TEST(Dispatch, TakesExactlyTheCommandNames) {
  EXPECT_EQ(command_names().size(), 56u);
  // The set drops repeated names, so its size falls below 56 if one is listed twice.
  const std::set<std::string_view> unique(command_names().begin(), command_names().end());
  EXPECT_EQ(unique.size(), 56u);

  DispatchStates f;
  ThreadTaskRunner runner(4);
  Answers answers(command_names().size());
  for (std::size_t i = 0; i < command_names().size(); ++i) {
    // Every command gets empty arguments and no window, so some may well answer with an error. The
    // test counts answers and does not look at their kind.
    Call call{std::string(command_names()[i]), json::Object{}, nullptr, answers.responder(i)};
    EXPECT_TRUE(invoke_handler(f.states, runner, call)) << command_names()[i];
  }
  answers.wait_all();
  for (std::size_t i = 0; i < answers.got.size(); ++i) EXPECT_EQ(answers.got[i].size(), 1u) << command_names()[i];

  // Near misses such as wrong case, a trailing space or a cut-off name must be refused. Refusing
  // means returning false and leaving the responder uncalled.
  for (const char* name : {"Undo", "undo ", "project_stat", "", "plugin:dialog|open"}) {
    bool answered = false;
    Call call{name, json::Object{}, nullptr, [&](Answer) { answered = true; }};
    EXPECT_FALSE(invoke_handler(f.states, runner, call)) << name;
    EXPECT_FALSE(answered);
  }
}

TEST(Dispatch, MissingStatesAreNamed) {
  States none;
  ThreadTaskRunner runner(1);
  std::promise<Answer> promise;
  Call call{"book_get", json::Object{}, nullptr, [&](Answer a) { promise.set_value(std::move(a)); }};
  // The name is known, so the call is taken even though no state is registered; the problem
  // arrives as the answer, here a plain string and not an object with a code.
  ASSERT_TRUE(invoke_handler(none, runner, call));
  const Answer a = promise.get_future().get();
  ASSERT_EQ(a.kind, Answer::Kind::Error);
  EXPECT_EQ(a.error, json::Value("state `backend` is not registered for command `book_get`"));
}

TEST(Dispatch, AFailingBodyStillAnswersOnce) {
  DispatchStates f;
  ThreadTaskRunner runner(1);
  ThrowingWindow window;
  std::atomic<int> count{0};
  std::promise<Answer> promise;
  Call call{"app_quit", json::Object{}, &window, [&](Answer a) {
              // A promise accepts one value and throws on a second, so only the first answer sets
              // it while the counter still records any further one.
              if (count++ == 0) promise.set_value(std::move(a));
            }};
  ASSERT_TRUE(invoke_handler(f.states, runner, call));
  const Answer a = promise.get_future().get();
  ASSERT_EQ(a.kind, Answer::Kind::Error);
  EXPECT_EQ(a.error.find("code")->as_string(), "internal");
  EXPECT_EQ(count.load(), 1);
}

TEST(Dispatch, ManyCallsAtOnceEachAnswerOnce) {
  DispatchStates f;
  ThreadTaskRunner runner(6);
  constexpr std::size_t kCalls = 200;
  Answers answers(kCalls);
  std::vector<std::thread> callers;
  for (std::size_t t = 0; t < 4; ++t) {
    callers.emplace_back([&, t] {
      // Thread t takes calls t, t + 4, t + 8 and so on: thread 1 has 1, 5, up to 197. Together the
      // four cover 0 to 199 once, and no slot is used twice.
      for (std::size_t i = t; i < kCalls; i += 4) {
        const char* name = i % 3 == 0 ? "project_status" : i % 3 == 1 ? "app_take_opens" : "log_failure";
        json::Object args{{"command", "undo"}, {"code", "nothing-to-undo"}};
        Call call{name, std::move(args), nullptr, answers.responder(i)};
        invoke_handler(f.states, runner, call);
      }
    });
  }
  for (auto& c : callers) c.join();
  answers.wait_all();
  for (std::size_t i = 0; i < kCalls; ++i) ASSERT_EQ(answers.got[i].size(), 1u) << i;
  // Call 0 is project_status with no project open, hence null; call 1 is app_take_opens on an
  // empty queue, hence an empty list.
  EXPECT_EQ(answers.got[0][0].text, "null");
  EXPECT_EQ(answers.got[1][0].text, "[]");
}

// A runner whose one worker is held until released.
TEST(Dispatch, QuitCommandsAnswerWhileWorkersAreBusy) {
  DispatchStates f;
  ThreadTaskRunner runner(1);
  // Declared after the runner, so it is destroyed first. If a failed ASSERT returns early, the
  // abandoned promise makes its future ready and the held worker can finish.
  std::promise<void> release;
  auto released = release.get_future().share();
  runner.spawn([released] { released.wait(); });

  // A plain optional without a lock is enough because the answer must be written on this thread,
  // before invoke_handler returns.
  std::optional<Answer> listen;
  Call call{"app_quit_listen", json::Object{{"listening", true}}, nullptr, [&](Answer a) { listen = std::move(a); }};
  ASSERT_TRUE(invoke_handler(f.states, runner, call));
  ASSERT_TRUE(listen);  // answered before the dispatcher returned
  EXPECT_EQ(listen->text, "null");
  // Read without passing any state, so this flag lives outside the fixture and is shared by the
  // whole process.
  EXPECT_TRUE(quit_listening());

  std::optional<Answer> answer;
  Call quit{"app_quit_answer", json::Object{{"proceed", true}}, nullptr, [&](Answer a) { answer = std::move(a); }};
  ASSERT_TRUE(invoke_handler(f.states, runner, quit));
  ASSERT_TRUE(answer);
  EXPECT_EQ(f.log.lines, std::vector<std::string>{"quit from the OS: ending"});
  release.set_value();
}

TEST(Dispatch, OpensAreTakenOnce) {
  DispatchStates f;
  f.queue.paths = {"/a.mlf", "/b \"c\".mlf"};
  ThreadTaskRunner runner(1);
  // The same call runs twice: the first takes both paths and empties the queue, the second finds
  // nothing. The quotes in the second path must come out escaped.
  for (const char* expected : {R"(["/a.mlf","/b \"c\".mlf"])", "[]"}) {
    std::promise<Answer> promise;
    Call call{"app_take_opens", json::Object{}, nullptr, [&](Answer a) { promise.set_value(std::move(a)); }};
    ASSERT_TRUE(invoke_handler(f.states, runner, call));
    EXPECT_EQ(promise.get_future().get().text, expected);
  }
}

TEST(ErrorObject, CodeMessageAndTheFailedOperation) {
  const app::AppError undo = app::AppError::NothingToUndo{};
  EXPECT_EQ(json::to_compact(api_error_to_json(undo)),
            R"({"code":"nothing-to-undo","message":"there is nothing to undo"})");
  // The 2 comes out as the "op" member. The section number 7 gets no member of its own, which is
  // why the object has exactly three.
  const app::AppError op = app::AppError::InvalidOp{2, app::OpError{app::OpError::NoSection{7}}};
  const auto object = api_error_to_json(op);
  EXPECT_EQ(object.find("code")->as_string(), "invalid-op");
  EXPECT_EQ(object.find("op")->as_unsigned(), 2u);
  EXPECT_EQ(object.as_object().size(), 3u);
  for (const app::AppError& e : {app::AppError(app::AppError::NoProject{}), app::AppError::internal("x"),
                                 app::AppError(app::AppError::NoSuchImage{"a"})}) {
    const auto o = api_error_to_json(e);
    EXPECT_EQ(o.as_object().size(), 2u);
    EXPECT_EQ(o.find("op"), nullptr);
    EXPECT_EQ(o.find("code")->as_string(), app::error_code_wire(app::error_code(e)));
  }
}

}  // namespace
}  // namespace marrowleaf::desktop
