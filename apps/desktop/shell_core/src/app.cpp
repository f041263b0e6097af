/*
 * Brings an App's long-lived states up and takes them down again. setup fills the members that are
 * still empty, and on success hands the job thread and the autosave to the backend. Each job event
 * passes through one sender, which keeps the table of unfinished exports in app.exports and then
 * forwards the event to the bridge, whose messages leave through the poster. on_exit waits on that
 * same table, drops what is left, and flushes the autosave last.
 */
#include "shell_core/app.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>

#include "app_api/system_engine.h"
#include "bridge/job_events.h"
#include "shell_core/diagnostics.h"

namespace marrowleaf::shell {

namespace {

// An unset variable gives none and one set to nothing gives an empty string. resolve_data_dir
// passes over both, since it wants a leading slash.
std::optional<std::string> env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::optional<std::string>(v) : std::nullopt;
}

// The target path of an export job still waiting in the queue; called with its lock held.
std::optional<std::string> queued_export_path(const app::JobQueue& queue, std::uint64_t number) {
  for (const auto& job : queue.exports) {
    if (job.number != number) continue;
    if (auto* pdf = std::get_if<app::JobTask::ExportPdf>(&job.task.variant)) return pdf->path;
    if (auto* epub = std::get_if<app::JobTask::ExportEpub>(&job.task.variant)) return epub->path;
  }
  // None stands for a number that is not in the queue as well as for a task that is not an export;
  // the sender stores either as an empty path.
  return std::nullopt;
}

}  // namespace

// Relative values are passed over, not resolved against the working directory. With data_home "/d"
// the result is "/d/" plus kIdentifier; with data_home "d" and home "/home/u" it is
// "/home/u/.local/share/" plus kIdentifier. None when neither is absolute.
std::optional<std::string> resolve_data_dir(const char* data_home, const char* home) {
  std::string base;
  if (data_home && data_home[0] == '/') {
    base = data_home;
  } else if (home && home[0] == '/') {
    base = std::string(home);
    // The slash is added only where it is missing, so a home of "/" gives "/.local/share" and not
    // "//.local/share".
    if (base.back() != '/') base += '/';
    base += ".local/share";
  } else {
    return std::nullopt;
  }
  if (base.back() != '/') base += '/';
  return base + std::string(kIdentifier);
}

// Writes a line only when the action or the code differs from the last failure, so one that
// repeats at each attempt does not fill the log. The failures A, A, B, A give three lines.
void AutosaveFailureLog::failed(app::AutosaveAction action, app::ErrorCode code) {
  std::lock_guard lock(mutex_);
  const app::AutosaveFailure now{action, code};
  if (last_ && *last_ == now) return;
  log_->write(LogLevel::Warn, "autosave " + std::string(app::autosave_action_name(action)) + " failed: " +
                                  std::string(app::error_code_name(code)));
  last_ = now;
}

// Forgetting the last failure lets the same one be logged again when it returns after a success.
void AutosaveFailureLog::succeeded() {
  std::lock_guard lock(mutex_);
  last_.reset();
}

App::~App() {
  // The job thread's sender reaches into this App; it stops before the states go.
  if (backend) backend->jobs.reset();
  // The poster's callback emits through this App's host, so the poster is let go here, before the
  // members are destroyed.
  poster.reset();
}

// The pointers are borrowed from this App and are null for members that setup has not filled yet.
desktop::States App::states() {
  return desktop::States{backend.get(), store.get(), log.get(), queue.get(), updates.get(), diagnostics.get()};
}

Status<std::string> setup(App& app, SetupOptions options) {
  // The outer optional tells whether the directory was decided already; an inner none is a
  // decision too, and means running without one. Values in the options take the place of the
  // environment variables.
  if (!app.data_dir) {
    auto data_home = options.data_home ? *options.data_home : env("XDG_DATA_HOME");
    auto home = options.home ? *options.home : env("HOME");
    app.data_dir = resolve_data_dir(data_home ? data_home->c_str() : nullptr, home ? home->c_str() : nullptr);
  }
  if (!app.queue) app.queue = std::make_unique<desktop::OpenQueue>();
  const std::optional<std::string> data_dir = *app.data_dir;
  auto log = open_log(data_dir);
  install_panic_hook(log);
  log->write(LogLevel::Info, "started marrowleaf " + std::string(kVersion) + " on linux x86_64");
  // The job thread's sender writes to the registered log and diagnostics, so they come first.
  if (!app.log) app.log = log;
  if (!app.diagnostics) app.diagnostics = std::make_unique<DiagnosticsState>();
  // The page is told through the host from a thread of the poster's own, so no job waits on it.
  auto poster = std::make_shared<desktop::EventPoster>(
      [owner = &app](std::string_view name, std::string payload) { owner->host.emit(name, payload); });
  auto bridge_sender = desktop::job_event_sender(poster->sink(), *app.log, *app.diagnostics);

  // The sender looks up the export paths in the queue it is called from, with its lock held.
  auto queue_slot = std::make_shared<std::weak_ptr<app::JobQueue>>();
  // The sender has to exist before start_job_thread can return the queue, so it captures an empty
  // slot that is filled afterwards. The weak pointer keeps the sender from prolonging the queue's
  // life.
  auto watch = app.exports;
  auto sender = [watch, queue_slot, bridge_sender](app::JobEvent event) {
    if (auto* queued = std::get_if<app::JobEvent::Queued>(&event.data);
        queued && (queued->task == app::TaskKind::ExportPdf || queued->task == app::TaskKind::ExportEpub)) {
      if (auto queue = queue_slot->lock()) {
        std::lock_guard lock(watch->mutex);
        // An export whose path is not found is recorded all the same: on_exit then waits for it
        // but has no file to remove.
        watch->running[event.job] = queued_export_path(*queue, event.job).value_or("");
      }
    } else if (std::holds_alternative<app::JobEvent::Done>(event.data) ||
               std::holds_alternative<app::JobEvent::Failed>(event.data) ||
               std::holds_alternative<app::JobEvent::Skipped>(event.data)) {
      std::lock_guard lock(watch->mutex);
      // Only recorded exports have an entry to erase, so the end of another job does not wake
      // on_exit.
      if (watch->running.erase(event.job) > 0) watch->changed.notify_all();
    }
    // Reached for every event, with the watch lock already released by the blocks above.
    bridge_sender(event);
  };
  auto engine = options.engine ? options.engine : std::make_shared<app::SystemJobEngine>();
  auto jobs = app::start_job_thread(sender, kPageCacheBudget, engine);
  if (!jobs) return err("could not start the job thread: " + app::job_error_message(jobs.error()));
  *queue_slot = jobs->queue();

  std::optional<std::string> recovery;
  if (data_dir) recovery = *data_dir + "/Recovery";
  auto autosave_log = std::make_shared<AutosaveFailureLog>(log);
  auto autosave = app::start_autosave(recovery, std::chrono::seconds(1), std::chrono::seconds(5),
                                      [autosave_log](app::AutosaveAction action, app::ErrorCode code) {
                                        autosave_log->failed(action, code);
                                      });
  if (!autosave) {
    // The job thread is running but the backend does not own it yet, so App's destructor could not
    // stop it.
    app::stop_job_thread(*jobs);
    return err(autosave.error().message());
  }
  app::set_autosave_success_callback(*autosave, [autosave_log] { autosave_log->succeeded(); });
  if (!app.backend) {
    app.backend = std::make_unique<desktop::Backend>();
    app.backend->workspace.autosave.emplace(std::move(autosave).value());
    app.backend->jobs.emplace(std::move(jobs).value());
    app.poster = std::move(poster);
    app.autosave_log = autosave_log;
  }
  // Updates that the caller registered before setup are kept.
  if (!app.updates) app.updates = std::make_unique<desktop::Updates>();
  if (!app.store) {
    app.store = std::make_unique<desktop::Store>();
    app.store->folder = data_dir;
  }
  return ok_unit();
}

// A page that starts loading replaces the one that was listening for quit, so the flag is cleared
// at the start and not at the end of the load.
void on_page_load(PageLoad load) {
  if (load == PageLoad::Started) desktop::set_quit_listening(false);
}

void on_exit(App& app, std::chrono::steady_clock::duration export_wait) {
  auto log = [&](LogLevel level, std::string_view message) {
    if (app.log) app.log->write(level, message);
  };
  // The sender takes the queue's lock and then this one; here they are taken one at a time.
  std::map<std::uint64_t, std::string> unfinished;
  {
    std::unique_lock lock(app.exports->mutex);
    if (!app.exports->running.empty()) {
      log(LogLevel::Info, "exit: waiting for " + std::to_string(app.exports->running.size()) + " export(s)");
      // The wait gives up the lock while it sleeps, so the sender can erase entries. export_wait
      // bounds the wait for all exports together, not for each one.
      app.exports->changed.wait_for(lock, export_wait, [&] { return app.exports->running.empty(); });
    }
    unfinished = app.exports->running;
  }
  if (!unfinished.empty()) {
    // What remains is dropped: no half-written file stays beside its target.
    if (app.backend && app.backend->jobs) {
      std::lock_guard queue_lock(app.backend->jobs->queue()->lock);
      app.backend->jobs->queue()->shutdown = true;
    }
    for (const auto& [number, path] : unfinished) {
      log(LogLevel::Warn, "exit: export not finished: " + path);
      // For a target "/b/x.pdf" this removes "/b/x.pdf.saving" and leaves the target alone. The
      // result is ignored, because an export that never began has no such file.
      if (!path.empty()) ::unlink((path + ".saving").c_str());
    }
  }
  app::FlushOutcome outcome;
  if (app.backend) {
    std::lock_guard lock(app.backend->mutex);
    if (app.backend->workspace.autosave) outcome = app::flush_autosave(*app.backend->workspace.autosave);
  }
  switch (outcome.kind) {
    case app::FlushOutcome::Kind::Finished: log(LogLevel::Info, "exit"); break;
    case app::FlushOutcome::Kind::TimedOut: log(LogLevel::Warn, "exit: the autosave did not finish in time"); break;
    case app::FlushOutcome::Kind::Failed:
      log(LogLevel::Warn, "exit: the last autosave failed: " +
                              std::string(app::error_code_name(outcome.failure ? outcome.failure->code
                                                                               : app::ErrorCode::Internal)));
      break;
  }
}

}  // namespace marrowleaf::shell
