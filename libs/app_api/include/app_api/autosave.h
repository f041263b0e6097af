// The autosave thread "vellar-autosave": keeps a crash copy of the open book on disk without
// making an edit wait for the disk. The workspace posts a request after each change; the thread
// waits for a quiet moment (never longer than the longest delay after the first unwritten
// change) and writes the newest request, or removes the copy when the book is back at its saved
// state. Failures go to a status callback, never to the poster.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "app_api/error.h"
#include "base/io_error.h"
#include "base/result.h"
#include "model/book.h"
#include "model/project.h"

namespace marrowleaf::app {

enum class AutosaveTargetKind {
  SavedCopy,     // the book has a project file; the copy is its path with ".autosave" appended
  RecoveryFile,  // an untitled book: its own project file in the Recovery folder
};

struct AutosaveTarget {
  AutosaveTargetKind kind = AutosaveTargetKind::SavedCopy;
  std::string path;  // the project file (SavedCopy) or the Recovery file (RecoveryFile)

  bool operator==(const AutosaveTarget&) const = default;
};

// The file a target's copy lives in.
std::string autosave_target_file(const AutosaveTarget& target);

// A write request's content, made under the workspace lock without copying the book: the
// shared book and pictures keep that state alive while later edits copy before they change.
struct AutosaveSnapshot {
  model::Meta meta;  // as for a normal save ("print_target" in its extra map)
  std::shared_ptr<const model::Book> book;
  std::shared_ptr<const std::vector<model::Asset>> pictures;
};

struct AutosaveRequest {
  struct Write {
    AutosaveTarget target;
    AutosaveSnapshot snapshot;
  };
  struct Remove {
    AutosaveTarget target;
  };
  std::variant<Write, Remove> variant;
};

// What a failed request was doing; the log line prints these names.
enum class AutosaveAction { Write, Remove };
std::string_view autosave_action_name(AutosaveAction action);

// What one failed request was doing and its code: the writer's, folder creation's or removal's
// error by the project rule (default WriteFailed), Internal for an unexpected exception.
struct AutosaveFailure {
  AutosaveAction action = AutosaveAction::Write;
  ErrorCode code = ErrorCode::WriteFailed;

  bool operator==(const AutosaveFailure&) const = default;
};

// Called on the autosave thread, with no lock of the autosave held, once per failed request.
using AutosaveStatusCallback = std::function<void(AutosaveAction, ErrorCode)>;

// The state the owner and the thread share (defined beside the worker).
struct AutosaveShared;

class AutosaveHandle {
 public:
  AutosaveHandle(AutosaveHandle&&) noexcept;
  AutosaveHandle& operator=(AutosaveHandle&&) noexcept;
  AutosaveHandle(const AutosaveHandle&) = delete;
  AutosaveHandle& operator=(const AutosaveHandle&) = delete;
  // Stops the thread: a waiting request is dropped, one being written is finished first.
  ~AutosaveHandle();

  // The Recovery folder of the data directory; none when that directory is unknown.
  const std::optional<std::string>& recovery_folder() const { return recovery_folder_; }
  AutosaveShared& shared() const { return *shared_; }
  // Numbers untitled books; survives every change of project.
  std::atomic<std::uint64_t>& untitled_counter() const;

 private:
  friend Result<AutosaveHandle, AppError> start_autosave_with(
      std::optional<std::string>, std::chrono::steady_clock::duration,
      std::chrono::steady_clock::duration, AutosaveStatusCallback,
      std::function<void(const AutosaveRequest&)>);
  friend void stop_autosave_thread(AutosaveHandle&);
  AutosaveHandle() = default;

  std::optional<std::string> recovery_folder_;
  std::shared_ptr<AutosaveShared> shared_;
  std::thread thread_;
};

// Starts the thread; Internal "the autosave could not start: {reason}" when it cannot.
Result<AutosaveHandle, AppError> start_autosave(
    std::optional<std::string> recovery_folder, std::chrono::steady_clock::duration quiet_delay,
    std::chrono::steady_clock::duration longest_delay, AutosaveStatusCallback status_callback);

// Tells of each request that succeeded (on the autosave thread, no lock held): the status
// callback hears of failures only, and a logger of failures needs to know when they stopped.
void set_autosave_success_callback(AutosaveHandle& handle, std::function<void()> callback);

// Puts the request into the slot, replacing (and dropping) a request still waiting there.
void post_autosave_request(AutosaveShared& shared, AutosaveRequest request);
inline void post_autosave_request(AutosaveHandle& handle, AutosaveRequest request) {
  post_autosave_request(handle.shared(), std::move(request));
}

struct FlushOutcome {
  enum class Kind {
    Finished,  // nothing pending, nothing being written, and the newest executed request succeeded
    Failed,    // the same, but the newest executed request failed (`failure` says how)
    TimedOut,  // the time ran out before that state was reached
  };
  Kind kind = Kind::Finished;
  std::optional<AutosaveFailure> failure;
};

inline constexpr std::chrono::seconds kFlushLimit{10};

// Has the pending request executed at once and waits until nothing is pending or being written,
// at most `limit`. The thread keeps running.
FlushOutcome flush_autosave(AutosaveHandle& handle,
                            std::chrono::steady_clock::duration limit = kFlushLimit);

// Drops the pending request (unexecuted, unreported) and waits, without a limit, for a write in
// progress. On return nothing runs or waits until the next post.
void cancel_autosave(AutosaveHandle& handle);

// Deletes the target's file; a missing file counts as deleted.
Status<base::IoError> remove_autosave_target(const AutosaveTarget& target);

// What dropping the handle does; afterwards the handle posts to a thread that no longer runs.
void stop_autosave_thread(AutosaveHandle& handle);

}  // namespace marrowleaf::app
