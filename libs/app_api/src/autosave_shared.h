// The state shared by the autosave handle and its thread, and the start with a hook that tests
// use to hold a request while it is being executed.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "app_api/autosave.h"

namespace marrowleaf::app {

struct AutosaveShared {
  using Clock = std::chrono::steady_clock;

  std::mutex lock;
  // Guarded by lock:
  std::optional<AutosaveRequest> slot;
  Clock::time_point first_pending{};  // when the slot last went from empty to full
  Clock::time_point last_change{};    // the latest post
  bool writing = false;
  bool flush_now = false;
  bool shutdown = false;
  // The newest executed request's failure; none once one succeeds.
  std::optional<AutosaveFailure> last_failure;

  std::condition_variable work_ready;
  std::condition_variable work_done;

  // Fixed at start:
  Clock::duration quiet_delay{};
  Clock::duration longest_delay{};
  AutosaveStatusCallback status_callback;
  // Called on the thread after a request that succeeded, with no lock held; set before the
  // first post (guarded by lock).
  std::function<void()> success_callback;
  // Runs on the thread before each request is executed, with no lock held (tests only).
  std::function<void(const AutosaveRequest&)> before_execute;

  std::atomic<std::uint64_t> untitled_counter{0};
};

Result<AutosaveHandle, AppError> start_autosave_with(
    std::optional<std::string> recovery_folder, AutosaveShared::Clock::duration quiet_delay,
    AutosaveShared::Clock::duration longest_delay, AutosaveStatusCallback status_callback,
    std::function<void(const AutosaveRequest&)> before_execute);

}  // namespace marrowleaf::app
