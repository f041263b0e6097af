// The job queue: numbering, the one waiting preview and preflight (a newer request supersedes
// the waiting one), exports in submit order ahead of both, and the delivery of final events.
#include "app_api/jobs.h"

#include <algorithm>

namespace marrowleaf::app {

namespace {

// Hands jobs from submitting threads to the thread that calls take_next_job, and reports what
// became of them through the sink. One lock guards the slots, the export list, the latest numbers
// and the shutdown flag, and the sink is called while it is held, so a check and the event that
// depends on it cannot be split by a newer submission. A running job is not interrupted: it learns
// that it is outdated from is_latest_preview or emit_if_latest.
JobEvent skipped(std::uint64_t number, SkipReason reason) { return {number, JobEvent::Skipped{reason}}; }

// The caller must hold the queue's lock. Kinds other than Preview are compared with the latest
// preflight.
bool still_latest(const JobQueue& q, std::uint64_t number, TaskKind kind) {
  if (q.shutdown) return false;
  const auto& latest = kind == TaskKind::Preview ? q.latest_preview : q.latest_preflight;
  return latest == number;
}

}  // namespace

std::uint64_t submit_job(JobRunner& runner, BookSnapshot snapshot, JobTask task) {
  JobQueue& q = *runner.queue();
  std::uint64_t number = 0;
  {
    std::lock_guard guard(q.lock);
    number = ++q.counter;
    const TaskKind kind = task.kind();
    PendingJob job{number, std::move(task), std::move(snapshot)};
    if (kind == TaskKind::ExportPdf || kind == TaskKind::ExportEpub) {
      // Queued once it waits, so that the sink finds the export's target among the waiting.
      q.exports.push_back(std::move(job));
      q.sink(JobEvent{number, JobEvent::Queued{kind}});
    } else {
      q.sink(JobEvent{number, JobEvent::Queued{kind}});
      auto& latest = kind == TaskKind::Preview ? q.latest_preview : q.latest_preflight;
      auto& slot = kind == TaskKind::Preview ? q.preview_slot : q.preflight_slot;
      // Updating the latest number also outdates a job already running, not just the one waiting
      // in the slot.
      latest = number;
      std::optional<PendingJob> old = std::move(slot);
      slot = std::move(job);
      if (old) q.sink(skipped(old->number, SkipReason::Superseded));
    }
  }
  q.wake.notify_one();
  return number;
}

std::optional<PendingJob> take_next_job(JobQueue& q) {
  std::unique_lock guard(q.lock);
  for (;;) {
    if (q.shutdown) return std::nullopt;
    std::optional<PendingJob> job;
    if (!q.exports.empty()) {
      job = std::move(q.exports.front());
      q.exports.pop_front();
    } else if (q.preview_slot) {
      job = std::move(q.preview_slot);
      // Moving from an optional leaves it engaged, so without the reset the emptied job would be
      // taken again.
      q.preview_slot.reset();
    } else if (q.preflight_slot) {
      job = std::move(q.preflight_slot);
      q.preflight_slot.reset();
    }
    if (job) return job;
    // The loop tests everything again after waking, which covers spurious wake-ups.
    q.wake.wait(guard);
  }
}

void finish_job(JobQueue& q, std::uint64_t number, TaskKind kind, JobEvent final_event) {
  std::lock_guard guard(q.lock);
  // Exports deliver their own result even after newer submissions or a shutdown.
  if (kind == TaskKind::ExportPdf || kind == TaskKind::ExportEpub || still_latest(q, number, kind)) {
    q.sink(std::move(final_event));
  } else {
    q.sink(skipped(number, q.shutdown ? SkipReason::Shutdown : SkipReason::Superseded));
  }
}

bool is_latest_preview(JobQueue& q, std::uint64_t number) {
  std::lock_guard guard(q.lock);
  return still_latest(q, number, TaskKind::Preview);
}

bool emit_if_latest(JobQueue& q, std::uint64_t number, TaskKind kind, JobEvent event) {
  std::lock_guard guard(q.lock);
  if (!still_latest(q, number, kind)) return false;
  q.sink(std::move(event));
  return true;
}

void stop_job_thread(JobRunner& runner) {
  if (!runner.queue_) return;
  JobQueue& q = *runner.queue_;
  {
    std::lock_guard guard(q.lock);
    q.shutdown = true;
    std::vector<std::uint64_t> waiting;
    while (!q.exports.empty()) {  // drain_jobs
      waiting.push_back(q.exports.front().number);
      q.exports.pop_front();
    }
    for (auto* slot : {&q.preview_slot, &q.preflight_slot}) {
      if (*slot) waiting.push_back((*slot)->number);
      slot->reset();
    }
    // Exports and slots were collected separately; sorting reports them in submit order.
    std::sort(waiting.begin(), waiting.end());
    for (std::uint64_t number : waiting) q.sink(skipped(number, SkipReason::Shutdown));
  }
  q.wake.notify_all();
  // Waits for the running job to return, so this must not be called from the job thread itself.
  if (runner.thread_.joinable()) runner.thread_.join();
}

JobRunner& JobRunner::operator=(JobRunner&& other) noexcept {
  if (this != &other) {
    // Assigning to a std::thread that is still joinable terminates the program, so the old thread
    // is stopped and joined first.
    stop_job_thread(*this);
    queue_ = std::move(other.queue_);
    thread_ = std::move(other.thread_);
  }
  return *this;
}

JobRunner::~JobRunner() { stop_job_thread(*this); }

}  // namespace marrowleaf::app
