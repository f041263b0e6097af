// The application's updates: the registered state `Updates` with its three commands (check,
// download with progress events, install and restart), the two gates (the user's preference
// and whether this build is configured at all), and how the update component's failures
// become the application's error codes.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app_api/error.h"
#include "app_api/update.h"
#include "bridge/dispatch.h"
#include "model/json.h"
#include "shell_core/config.h"
#include "shell_core/host.h"
#include "updater/updater.h"

namespace marrowleaf::shell {

namespace updater = desktop::updater;

inline constexpr std::string_view kRunningVersion = "0.2.0";
inline constexpr std::chrono::milliseconds kProgressInterval{120};

// The answer of a check: the three kinds of the update information and the shell's own.
struct UpdateAnswer {
  enum class Type : std::uint8_t { Unavailable, Disabled, UpToDate, NotForThisInstall, Unreadable, Available };
  Type type = Type::Unavailable;
  app::UpdateCheck::Available available;  // Available only

  bool operator==(const UpdateAnswer&) const = default;
};

// {"type":"available","version":…,"notes":…|null,"released":…|null}, {"type":"disabled"}, …
std::string update_answer_json(const UpdateAnswer& answer);
// The INFO line's words: "up to date", "none for this install", "unreadable information",
// "newer build available" (the kinds that reach the update information).
std::string_view update_answer_label(UpdateAnswer::Type type);
// {"received":n,"total":n|null}
std::string download_progress_json(std::uint64_t received, std::optional<std::uint64_t> total);

// The user allows checks: a data directory whose prefs.json says "update_check": true.
bool update_check_enabled(desktop::Store& store);
// The configuration's updater section (null when there is none) names a real key and at least
// one endpoint.
bool updater_configured(const model::json::Value& section);

// A check's failure as its text; none when it is the answer "not-for-this-install".
std::optional<std::string> check_failure_text(const updater::Failure& failure);
// A download's or installation's failure as the application error.
app::AppError map_updater_failure(const updater::Failure& failure);

struct UpdateOptions {
  model::json::Value section;  // the configuration's updater settings; null: none
  bool loopback_http = false;  // the developer tool's loopback server
  std::optional<std::string> install_root;  // none: the running program's folder
  updater::Limits limits;
  // Sends the event "update" with the payload to every web view; failures are the sender's.
  std::function<void(const std::string& payload)> emit_update;
  // Starts the new program in place of this one (argv[0] is its path). Returns false when that
  // failed; the window's restart never returns, the developer tool's returns true.
  std::function<bool(const std::vector<std::string>& argv)> restart;
};

class UpdateState final : public desktop::Updates {
 public:
  explicit UpdateState(UpdateOptions options);

  desktop::Answer check(desktop::Store& prefs, desktop::Log& log, bool automatic) override;
  desktop::Answer download(desktop::Log& log) override;
  desktop::Answer install(desktop::Backend& backend, desktop::Log& log) override;

 private:
  struct Package {
    updater::Release release;  // the descriptor it was downloaded for
    updater::Body bytes;
  };

  Result<updater::Updater, updater::Failure> component() const;
  void send_progress(std::uint64_t received, std::optional<std::uint64_t> total);

  UpdateOptions options_;
  std::mutex mutex_;
  std::optional<updater::Release> pending_update_;
  std::optional<Package> package_;
  std::optional<UpdateAnswer> last_check_;
  bool auto_check_made_ = false;
  std::atomic<bool> busy_{false};
  // Progress of the running download.
  std::atomic<std::uint64_t> received_{0};
  std::mutex progress_mutex_;
  std::chrono::steady_clock::time_point last_event_{};
};

// The configuration's updater settings as the JSON section the gates and the component read.
model::json::Value updater_section(const UpdaterSettings& settings);

// The window's update state: the configuration's settings, the event "update" through the
// host, and the new program started in place of this process (execv) after an installation.
std::unique_ptr<UpdateState> make_update_state(const AppContext& context, ShellHost& host);

}  // namespace marrowleaf::shell
