// The one door from the web interface to the native side: a call is a command name, its
// argument object and a responder that takes exactly one answer. The dispatcher matches the
// 56 names, runs the two quit commands at once and every other one as a task, and each
// command reads its states and arguments (with the shell's texts) before its body runs.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app_api/jobs.h"
#include "app_api/workspace.h"
#include "model/json.h"
#include "typeset/render_log.h"

namespace marrowleaf::typeset {
struct RenderLog;
}

namespace marrowleaf::desktop {

// One answer: JSON text, raw bytes, or an error value (the error object of a failed body, or
// a JSON string with the shell's text).
struct Answer {
  enum class Kind : std::uint8_t { Json, Bytes, Error };
  Kind kind = Kind::Json;
  std::string text;           // Json: the JSON text; Bytes: the bytes
  model::json::Value error;   // Error
};

using Responder = std::function<void(Answer)>;

// The log of the application, written from any thread.
enum class LogLevel : std::uint8_t { Info, Warn, Error };
class Log {
 public:
  virtual ~Log() = default;
  virtual void write(LogLevel level, std::string_view message) = 0;
};

// The window of the calling web view.
class Window {
 public:
  virtual ~Window() = default;
  virtual void close() = 0;
};

// Runs command tasks on worker threads; a task is never joined and ends by answering.
class TaskRunner {
 public:
  virtual ~TaskRunner() = default;
  virtual void spawn(std::function<void()> task) = 0;
};

// A fixed set of worker threads taking tasks in order; the destructor finishes queued tasks.
class ThreadTaskRunner final : public TaskRunner {
 public:
  explicit ThreadTaskRunner(unsigned workers);
  ~ThreadTaskRunner() override;
  void spawn(std::function<void()> task) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Delivers an event (its name, "job" for the jobs, and its JSON payload) to the web views.
// Called with the job queue's lock held: it hands the payload on and returns, never waiting
// for the page or another thread.
using EventSink = std::function<void(std::string_view name, std::string payload)>;

// The registered states, looked up by type; each guards itself with its own lock.
struct Backend {
  std::mutex mutex;
  app::Workspace workspace;  // guarded by mutex
  // Set once at set-up, before the first command; its queue has locks of its own. Its sender
  // writes to the log and the diagnostics: reset it before those go.
  std::optional<app::JobRunner> jobs;
};
struct Store {
  std::mutex mutex;
  std::optional<std::string> folder;  // the application data directory
};
struct OpenQueue {
  std::mutex mutex;
  std::vector<std::string> paths;
};
// The update state and the diagnostics slot belong to the shell, which registers states of its
// own kinds; these bases answer their commands with the interim "not built yet" error.
struct Updates {
  virtual ~Updates() = default;
  virtual Answer check(Store& prefs, Log& log, bool automatic);
  virtual Answer download(Log& log);
  virtual Answer install(Backend& backend, Log& log);
};
struct Diagnostics {
  virtual ~Diagnostics() = default;
  std::mutex mutex;
  // The last failed typesetting run that kept its record; replaced, never emptied.
  std::shared_ptr<const typeset::RenderLog> render_log;

  virtual Answer get(Backend& backend, Log& log, bool source);
  virtual Answer report(Backend& backend, Log& log, bool scrambled);
};

struct States {
  Backend* backend = nullptr;
  Store* store = nullptr;
  Log* log = nullptr;
  OpenQueue* queue = nullptr;
  Updates* updates = nullptr;
  Diagnostics* diagnostics = nullptr;
};

struct Call {
  std::string name;
  model::json::Value args;  // the argument object
  Window* window = nullptr;
  Responder respond;
};

// The 56 command names, in the table's order.
std::span<const std::string_view> command_names();

// False (the call untouched and unanswered) when the name is none of the commands; else the
// command answers the call, before returning for the quit commands, later for the others.
// `states` and `runner` must outlive every task started.
bool invoke_handler(States& states, TaskRunner& runner, Call& call);

// The flag that `app_quit_listen` sets: whether the interface wants to hear of a quit request.
bool quit_listening();
// Cleared by every page load as well.
void set_quit_listening(bool listening);

}  // namespace marrowleaf::desktop
