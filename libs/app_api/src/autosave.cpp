// The autosave thread: one slot holding the newest request, a deadline of the quiet delay after
// the latest change but never past the longest delay after the first unwritten one, and the
// execution of a request outside the lock.
#include "app_api/autosave.h"

#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <filesystem>
#include <system_error>

#include "app_api/recovery.h"
#include "autosave_shared.h"
#include "base/atomic_file.h"

namespace marrowleaf::app {

namespace {

using Clock = AutosaveShared::Clock;

model::ProjectError io_failure(base::IoError e) {
  return model::ProjectError{model::ProjectError::Io{std::move(e)}};
}

// The folder holding a Recovery file, with its parents (0777 before the umask).
Status<model::ProjectError> create_parent_folder(const std::string& path) {
  // A bare file name has no parent part, so there is no folder to create and the file lands in the
  // current one.
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (parent.empty()) return ok_unit();
  std::error_code ec;
  // A folder that already exists is not an error here. Passing `ec` keeps a refusal a value to
  // return instead of an exception.
  std::filesystem::create_directories(parent, ec);
  if (ec) return err(io_failure(base::IoError::from_errno(ec.value())));
  return ok_unit();
}

// Takes the request by reference because it also releases the request's shares of the book and
// pictures before the slow disk work. Only a Recovery target gets its folder made; a SavedCopy
// goes to save_autosave_copy, which is given the path without the ".autosave" ending.
Status<model::ProjectError> write_copy(AutosaveRequest::Write& write) {
  // The deep copy happens here, outside every lock; the shared state is let go at once.
  model::ProjectFile file{*write.snapshot.book, *write.snapshot.pictures, write.snapshot.meta};
  write.snapshot.book.reset();
  write.snapshot.pictures.reset();
  if (write.target.kind == AutosaveTargetKind::SavedCopy) {
    return model::save_autosave_copy(file, write.target.path);
  }
  if (auto made = create_parent_folder(write.target.path); !made.ok()) return made;
  auto saved = model::save_project(file, write.target.path);
  if (!saved.ok()) return err(std::move(saved).error());
  return ok_unit();  // warnings (folder sync) do not make the copy fail
}

AutosaveAction action_of(const AutosaveRequest& request) {
  return std::holds_alternative<AutosaveRequest::Remove>(request.variant) ? AutosaveAction::Remove
                                                                          : AutosaveAction::Write;
}

// Executes one request; none on success.
std::optional<AutosaveFailure> execute(AutosaveRequest& request) {
  // Worked out before the try, so that the catch below can still say which action failed.
  const AutosaveAction action = action_of(request);
  try {
    Status<model::ProjectError> done = ok_unit();
    if (auto* write = std::get_if<AutosaveRequest::Write>(&request.variant)) {
      done = write_copy(*write);
    } else {
      // A failed removal is wrapped as a project error, so that both kinds of request reach one
      // error code mapping below.
      auto removed = remove_autosave_target(std::get<AutosaveRequest::Remove>(request.variant).target);
      if (!removed.ok()) done = err(io_failure(std::move(removed).error()));
    }
    if (done.ok()) return std::nullopt;
    return AutosaveFailure{action, project_error_code(done.error(), ErrorCode::WriteFailed)};
  } catch (...) {
    return AutosaveFailure{action, ErrorCode::Internal};
  }
}

// Holds the lock except while it waits, executes a request or runs callbacks. The flags are read
// again from the top after every wake-up, since a wake-up may be spurious or the slot may have
// changed. Shutdown is tested before the slot, so a request still waiting at shutdown is not
// executed.
void autosave_worker(const std::shared_ptr<AutosaveShared>& shared) {
  AutosaveShared& s = *shared;
  std::unique_lock guard(s.lock);
  for (;;) {
    if (s.shutdown) return;
    if (!s.slot) {
      s.work_ready.wait(guard);
      continue;
    }
    // With a quiet delay of 2 s and a longest delay of 10 s, a first change at 0 s and a latest
    // one at 3 s give min(5, 10) = 5 s. If changes go on until 9 s, min(11, 10) = 10 s, so steady
    // typing cannot put the write off for ever.
    const Clock::time_point deadline =
        std::min(s.last_change + s.quiet_delay, s.first_pending + s.longest_delay);
    if (!s.flush_now && Clock::now() < deadline) {
      // A later post moves `last_change`, so the deadline is worked out anew after waking instead
      // of executing at once.
      s.work_ready.wait_until(guard, deadline);
      continue;
    }
    // The slot is emptied and `writing` set under one hold of the lock, so a waiter that tests
    // `slot || writing` never sees a gap between the two. A post that arrives during the execution
    // fills the slot again and starts its own deadline.
    AutosaveRequest request = std::move(*s.slot);
    s.slot.reset();
    s.writing = true;
    guard.unlock();

    std::optional<AutosaveFailure> failure;
    try {
      if (s.before_execute) s.before_execute(request);
      failure = execute(request);
    } catch (...) {
      failure = AutosaveFailure{action_of(request), ErrorCode::Internal};
    }
    // The request (and any share of the book it still holds) goes before the lock is taken.
    { AutosaveRequest done = std::move(request); }
    // Both callbacks run unlocked, so they may post a new request. They must not call
    // cancel_autosave, which would wait for `writing` to fall while this thread is still inside
    // the callback.
    if (failure && s.status_callback) {
      try {
        s.status_callback(failure->action, failure->code);
      } catch (...) {
        // A failing logger must not end the thread.
      }
    }
    if (!failure) {
      std::function<void()> success;
      {
        // Copied under the lock because the owner can set this callback after the thread has
        // started; the status callback is fixed at start and needs no such care.
        std::lock_guard read(s.lock);
        success = s.success_callback;
      }
      try {
        if (success) success();
      } catch (...) {
        // As above.
      }
    }

    guard.lock();
    // Falls only after the callbacks have returned, so flush and cancel wait for them too.
    s.writing = false;
    s.last_failure = std::move(failure);
    // If a newer request came in during the write, the flush stays in force and that one is
    // executed without its delay as well. Once the slot is empty, later posts get their quiet
    // delay back.
    if (!s.slot) s.flush_now = false;
    s.work_done.notify_all();
  }
}

}  // namespace

// A SavedCopy for `novel` lives in `novel.autosave`, beside the saved file; a Recovery target's
// path is already the file itself.
std::string autosave_target_file(const AutosaveTarget& target) {
  return target.kind == AutosaveTargetKind::SavedCopy ? target.path + ".autosave" : target.path;
}

std::string_view autosave_action_name(AutosaveAction action) {
  return action == AutosaveAction::Write ? "Write" : "Remove";
}

// Leaves `other` without shared state or thread, so its destructor returns at once from
// stop_autosave_thread.
AutosaveHandle::AutosaveHandle(AutosaveHandle&& other) noexcept = default;

// The own thread is stopped and joined first, because assigning over a joinable std::thread ends
// the program. Without the self test, assigning a handle to itself would stop its thread.
AutosaveHandle& AutosaveHandle::operator=(AutosaveHandle&& other) noexcept {
  if (this != &other) {
    stop_autosave_thread(*this);
    recovery_folder_ = std::move(other.recovery_folder_);
    shared_ = std::move(other.shared_);
    thread_ = std::move(other.thread_);
  }
  return *this;
}

AutosaveHandle::~AutosaveHandle() { stop_autosave_thread(*this); }

std::atomic<std::uint64_t>& AutosaveHandle::untitled_counter() const {
  return shared_->untitled_counter;
}

Result<AutosaveHandle, AppError> start_autosave_with(
    std::optional<std::string> recovery_folder, Clock::duration quiet_delay,
    Clock::duration longest_delay, AutosaveStatusCallback status_callback,
    std::function<void(const AutosaveRequest&)> before_execute) {
  // A write killed halfway leaves its temporary file; nothing else ever removes it.
  if (recovery_folder) remove_interrupted_writes(*recovery_folder);
  auto shared = std::make_shared<AutosaveShared>();
  shared->quiet_delay = quiet_delay;
  shared->longest_delay = longest_delay;
  shared->status_callback = std::move(status_callback);
  shared->before_execute = std::move(before_execute);
  AutosaveHandle handle;
  handle.recovery_folder_ = std::move(recovery_folder);
  handle.shared_ = shared;
  try {
    // The thread owns a share of the state, which therefore lives as long as the worker uses it.
    handle.thread_ = std::thread([shared] {
      try {
        autosave_worker(shared);
      } catch (...) {
        // Nothing may reach std::terminate; the owner's waits end through the flags.
      }
    });
  } catch (const std::system_error& e) {
    handle.shared_.reset();
    return err(AppError::internal(std::string("the autosave could not start: ") + e.code().message()));
  }
  // Fifteen characters, the most Linux accepts for a thread name besides the ending NUL.
  pthread_setname_np(handle.thread_.native_handle(), "vellar-autosave");
  return handle;
}

Result<AutosaveHandle, AppError> start_autosave(std::optional<std::string> recovery_folder,
                                                   Clock::duration quiet_delay,
                                                   Clock::duration longest_delay,
                                                   AutosaveStatusCallback status_callback) {
  return start_autosave_with(std::move(recovery_folder), quiet_delay, longest_delay,
                             std::move(status_callback), {});
}

// The newest request replaces the waiting one. `first_pending` is set only when the slot was
// empty, so replacing a request moves the quiet delay but not the longest one.
void post_autosave_request(AutosaveShared& s, AutosaveRequest request) {
  std::optional<AutosaveRequest> dropped;
  {
    std::lock_guard guard(s.lock);
    const Clock::time_point now = Clock::now();
    if (!s.slot) s.first_pending = now;
    dropped = std::move(s.slot);
    s.slot = std::move(request);
    s.last_change = now;
  }
  s.work_ready.notify_one();
  // `dropped` releases its share of the older book here, outside the lock.
}

// Lets a waiting request skip its delay and waits up to `limit` for slot and execution to be done.
// With nothing waiting it returns at once, yet still reports Failed if the last executed request
// failed.
FlushOutcome flush_autosave(AutosaveHandle& handle, Clock::duration limit) {
  AutosaveShared& s = handle.shared();
  const Clock::time_point deadline = Clock::now() + limit;
  std::unique_lock guard(s.lock);
  if (s.slot) {
    s.flush_now = true;
    s.work_ready.notify_one();
  }
  while (s.slot || s.writing) {
    // A stopped thread executes nothing more; waiting for it would only run out the time.
    if (s.shutdown || Clock::now() >= deadline) return {FlushOutcome::Kind::TimedOut, {}};
    s.work_done.wait_until(guard, deadline);
  }
  if (s.last_failure) return {FlushOutcome::Kind::Failed, s.last_failure};
  return {FlushOutcome::Kind::Finished, {}};
}

// Drops the waiting request and waits, without a time limit, for one being executed. `dropped` is
// declared before `guard`, so it is destroyed after the unlock and frees its book outside the
// lock.
void cancel_autosave(AutosaveHandle& handle) {
  AutosaveShared& s = handle.shared();
  std::optional<AutosaveRequest> dropped;
  std::unique_lock guard(s.lock);
  dropped = std::move(s.slot);
  // A moved-from optional still counts as full, so without the reset the worker would execute an
  // empty shell.
  s.slot.reset();
  s.work_done.wait(guard, [&] { return !s.writing; });
}

Status<base::IoError> remove_autosave_target(const AutosaveTarget& target) {
  const std::string file = autosave_target_file(target);
  // unlink reads only up to the first NUL and would otherwise act on a shorter, different path.
  if (base::has_nul(file)) return err(base::IoError::own(std::string(base::kNulInPath)));
  // A file that is already gone counts as removed.
  if (::unlink(file.c_str()) != 0 && errno != ENOENT) return err(base::IoError::from_errno(errno));
  return ok_unit();
}

// The flag is set under the lock, so the worker cannot miss it between testing and waiting. The
// join lets a running request finish. A second call, or one on a moved-from handle, does nothing.
void stop_autosave_thread(AutosaveHandle& handle) {
  if (!handle.shared_) return;
  {
    std::lock_guard guard(handle.shared_->lock);
    handle.shared_->shutdown = true;
  }
  handle.shared_->work_ready.notify_all();
  if (handle.thread_.joinable()) handle.thread_.join();
}

void set_autosave_success_callback(AutosaveHandle& handle, std::function<void()> callback) {
  std::lock_guard guard(handle.shared().lock);
  handle.shared().success_callback = std::move(callback);
}

}  // namespace marrowleaf::app
