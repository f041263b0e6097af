// The bridge's states for the tool.
#include "call_host.h"

#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "app_api/autosave.h"
#include "app_api/system_engine.h"
#include "bridge/job_events.h"
#include "bridge/stand_ins.h"
#include "model/json_text.h"

namespace marrowleaf::dev {

// Builds the workspace backend, log, job thread and task runner in a fixed order, then turns the
// dispatcher's callback into a blocking call with a time limit. A failed step stores its text in
// failure_ and returns early, so ready() has to be checked before call(), which uses the runner
// created last. Answers come back through a slot shared between the waiting thread and the
// handler.
BridgeHost::BridgeHost(std::optional<std::string> data_dir, desktop::EventSink events) {
  std::optional<std::string> recovery;
  if (data_dir) {
    std::error_code ec;
    std::filesystem::create_directories(*data_dir + "/Logs", ec);
    if (ec) {
      failure_ = "cannot create " + *data_dir + "/Logs: " + ec.message();
      return;
    }
    recovery = *data_dir + "/Recovery";
  }
  auto handle = app::start_autosave(recovery, std::chrono::seconds(1), std::chrono::seconds(5), {});
  if (!handle) {
    failure_ = handle.error().message();
    return;
  }
  backend_.workspace.autosave.emplace(std::move(handle).value());
  store_.folder = data_dir;
  log_ = shell::open_log(data_dir);
  window_ = std::make_unique<desktop::NullWindow>();
  auto jobs = app::start_job_thread(desktop::job_event_sender(std::move(events), *log_, diagnostics_),
                                    app::kPageCacheBudget, std::make_shared<app::SystemJobEngine>());
  if (!jobs) {
    failure_ = app::job_error_message(jobs.error());
    return;
  }
  backend_.jobs.emplace(std::move(jobs).value());
  // States holds plain pointers into this object, so it is filled only once the log and the jobs
  // exist.
  states_ = desktop::States{&backend_, &store_, log_.get(), &queue_, &updates_, &diagnostics_};
  runner_ = std::make_unique<desktop::ThreadTaskRunner>(4);
}

// The commands end first, then the jobs (whose last events still reach the log).
BridgeHost::~BridgeHost() {
  runner_.reset();
  // Members go in reverse order of declaration, so without this reset backend_ and its jobs would
  // outlast log_ and diagnostics_.
  backend_.jobs.reset();
}

void BridgeHost::flush_autosave() {
  std::lock_guard lock(backend_.mutex);
  if (backend_.workspace.autosave) app::flush_autosave(*backend_.workspace.autosave);
}

Result<desktop::Answer, std::string> BridgeHost::call(const std::string& name, model::json::Value args,
                                                      std::chrono::seconds limit) {
  struct Slot {
    std::mutex mutex;
    std::condition_variable done;
    std::optional<desktop::Answer> answer;
  };
  // Shared ownership lets an answer that arrives after the time limit still find a live slot.
  auto slot = std::make_shared<Slot>();
  desktop::Call call{name, std::move(args), window_.get(), [slot](desktop::Answer answer) {
                       std::lock_guard lock(slot->mutex);
                       if (!slot->answer) slot->answer = std::move(answer);
                       slot->done.notify_all();
                     }};
  if (!desktop::invoke_handler(states_, *runner_, call)) {
    // An unknown name is an ordinary Error answer; err() is kept for the timeout.
    return desktop::Answer{desktop::Answer::Kind::Error, {}, model::json::Value("Command " + name + " not found")};
  }
  std::unique_lock lock(slot->mutex);
  // The predicate also covers an answer given before the wait begins, and spurious wake-ups.
  if (!slot->done.wait_for(lock, limit, [&] { return slot->answer.has_value(); }))
    return err("the command " + name + " gave no answer in time");
  return std::move(*slot->answer);
}

}  // namespace marrowleaf::dev
