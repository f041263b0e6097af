// The application's registered states and the hooks of the window's life: set-up when the event
// loop is ready, page loads, and the exit after the last window is gone. A state is registered
// once; set-up registers only what is still missing.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "app_api/autosave.h"
#include "app_api/jobs.h"
#include "base/result.h"
#include "bridge/dispatch.h"
#include "shell_core/host.h"
#include "shell_core/log.h"

namespace marrowleaf::desktop {
class EventPoster;
}

namespace marrowleaf::shell {

inline constexpr std::string_view kIdentifier = "app.marrowleaf.desktop";
inline constexpr std::string_view kVersion = "0.2.0";
inline constexpr std::uint64_t kPageCacheBudget = 134217728;
inline constexpr std::chrono::seconds kExportWait{60};

// The data directory for the identifier: the data-home setting when it is an absolute path,
// else ".local/share" in the home directory; none without an absolute home.
std::optional<std::string> resolve_data_dir(const char* data_home, const char* home);

// Logs a failed autosave unless it repeats the last one logged; a success in between makes the
// next failure worth a line again.
class AutosaveFailureLog {
 public:
  explicit AutosaveFailureLog(std::shared_ptr<Log> log) : log_(std::move(log)) {}
  void failed(app::AutosaveAction action, app::ErrorCode code);
  void succeeded();

 private:
  std::shared_ptr<Log> log_;
  std::mutex mutex_;
  std::optional<app::AutosaveFailure> last_;
};

// Exports submitted and not yet ended, by job number, with their target paths; fed by the
// job-event sender so that the exit can wait for them.
struct ExportWatch {
  std::mutex mutex;
  std::condition_variable changed;
  std::map<std::uint64_t, std::string> running;
};

struct App {
  explicit App(ShellHost& host_) : host(host_) {}
  ~App();

  ShellHost& host;
  // Registered states; null (or none) while not registered.
  std::optional<std::optional<std::string>> data_dir;
  std::unique_ptr<desktop::OpenQueue> queue;
  std::unique_ptr<desktop::Backend> backend;
  std::unique_ptr<desktop::Updates> updates;
  std::unique_ptr<desktop::Store> store;
  std::shared_ptr<Log> log;
  std::unique_ptr<desktop::Diagnostics> diagnostics;
  std::shared_ptr<AutosaveFailureLog> autosave_log;
  std::shared_ptr<ExportWatch> exports = std::make_shared<ExportWatch>();
  std::shared_ptr<desktop::EventPoster> poster;  // carries the job events to the page

  desktop::States states();
};

struct SetupOptions {
  // The environment's data-home setting and home directory; read from the process when unset.
  std::optional<std::optional<std::string>> data_home;
  std::optional<std::optional<std::string>> home;
  // The engine of the job thread; the program's own when null.
  std::shared_ptr<app::JobEngine> engine;
};

// The set-up hook: data directory, log and panic hook, start line, job thread, autosave and the
// states. An error is the English message of a failed start.
Status<std::string> setup(App& app, SetupOptions options = {});

enum class PageLoad { Started, Finished };
void on_page_load(PageLoad load);

// The exit handler: waits for exports still running (up to kExportWait), flushes the autosave
// (up to 10 seconds) and writes the last line.
void on_exit(App& app, std::chrono::steady_clock::duration export_wait = kExportWait);

// The calling window, for app_quit: destroys "main" through the host.
class HostWindow final : public desktop::Window {
 public:
  explicit HostWindow(ShellHost& host) : host_(host) {}
  void close() override { host_.destroy(kMainWindow); }

 private:
  ShellHost& host_;
};

}  // namespace marrowleaf::shell
