// The job thread "vellar-jobs": takes each job, runs it under a guard, and hands its final event
// (done, or failed with the job's failure) back to the queue.
#include <pthread.h>

#include <chrono>
#include <system_error>

#include "worker_state.h"

namespace marrowleaf::app {

namespace {

constexpr std::size_t kJobsBetweenTidyings = 8;

constexpr std::string_view kPanicMessage = "an internal error stopped the job, please report this problem";

bool nothing_asked(const JobQueue& q) { return q.exports.empty() && !q.preview_slot && !q.preflight_slot; }

bool queue_idle(JobQueue& q) {
  std::lock_guard guard(q.lock);
  return !q.shutdown && nothing_asked(q);
}

// Waits up to `after` for a job or the shutdown; true when neither came.
bool rests(JobQueue& q, std::chrono::milliseconds after) {
  std::unique_lock guard(q.lock);
  return !q.wake.wait_for(guard, after, [&] { return q.shutdown || !nothing_asked(q); });
}

}  // namespace

void job_worker(WorkerState state) {
  JobQueue& q = *state.queue;
  state.engine->prepare();
  std::size_t untidy_jobs = 0;
  while (auto job = take_next_job(q)) {
    JobEvent final_event{job->number, JobEvent::Done{}};
    try {
      auto outcome = run_job(state, *job);
      if (!outcome.ok()) final_event.data = JobEvent::Failed{job_error_event(outcome.error())};
    } catch (...) {
      final_event.data = JobEvent::Failed{JobFailure{std::string(kPanicMessage), nullptr, FailureKind::Internal,
                                                     ErrorCode::Internal}};
    }
    finish_job(q, job->number, job->task.kind(), std::move(final_event));
    // The author has the job's last event; tidying the engine's memory waits for a moment when
    // nothing else is asked for, or for a few jobs at most, so that a stream of edits that never
    // lets the queue fall idle does not gather every state's work.
    const bool idle = queue_idle(q);
    if (idle || ++untidy_jobs >= kJobsBetweenTidyings) {
      untidy_jobs = 0;
      try {
        state.engine->idle();
        // A pause of the author's: what is kept for the next job goes back to the system, but
        // for the newest document, from which a page asked for again is rasterised (the
        // interface keeps the pixels of the pages it has shown).
        if (idle && rests(q, state.engine->rest_after())) {
          if (state.compiled.size() > 1) state.compiled.erase(state.compiled.begin() + 1, state.compiled.end());
          {
            std::lock_guard guard(q.page_cache.lock);
            drop_pages(q.page_cache);
          }
          state.engine->rest();
        }
      } catch (...) {
        // Nothing may reach std::terminate; a trim left undone is done after the next job.
      }
    }
  }
}

Result<JobRunner, JobError> start_job_thread(JobEventSink sink, std::uint64_t page_budget,
                                             std::shared_ptr<JobEngine> engine) {
  JobRunner runner;
  runner.queue_ = std::make_shared<JobQueue>(std::move(sink), page_budget);
  WorkerState state;
  state.queue = runner.queue_;
  state.engine = std::move(engine);
  try {
    runner.thread_ = std::thread([state = std::move(state)]() mutable {
      try {
        job_worker(std::move(state));
      } catch (...) {
        // Nothing may reach std::terminate.
      }
    });
  } catch (const std::system_error& e) {
    runner.queue_.reset();
    return err(JobError{JobError::Spawn{base::IoError::from_errno(e.code().value())}});
  }
  pthread_setname_np(runner.thread_.native_handle(), "vellar-jobs");
  return runner;
}

}  // namespace marrowleaf::app
