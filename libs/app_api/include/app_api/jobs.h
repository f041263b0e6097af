// The background jobs: previews, the print preflight and the PDF and EPUB exports, run one after
// another on the thread "vellar-jobs". Commands submit a job with a snapshot of the book and get
// its number at once; the job's course arrives at the event sink.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <condition_variable>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "app_api/error.h"
#include "app_api/job_engine.h"
#include "app_api/page_cache.h"
#include "model/identity.h"

namespace marrowleaf::app {

// The book and pictures at submit time, shared read-only.
struct BookSnapshot {
  model::SharedBook book;
  model::SharedPictures pictures;
  // Which opened book the state belongs to (the workspace numbers every book it installs): a
  // preview only borrows the page numbers of a document of the same book.
  std::uint64_t book_key = 0;
};

enum class TaskKind { Preview, Preflight, ExportPdf, ExportEpub };
std::string_view task_kind_wire(TaskKind kind);

struct JobTask {
  struct Preview {
    std::vector<std::uint64_t> pages;
    float scale = 1;
    model::PrintTarget target;
  };
  struct Preflight {
    model::PrintTarget target;
  };
  struct ExportPdf {
    std::string path;
    model::PrintTarget target;
  };
  struct ExportEpub {
    std::string path;
    std::string modified;  // utc_timestamp at submit
    std::optional<std::string> identifier;
    bool kindle = false;
  };
  std::variant<Preview, Preflight, ExportPdf, ExportEpub> variant;

  TaskKind kind() const { return static_cast<TaskKind>(variant.index()); }
};

enum class ProgressStep { Typesetting, Pages, Pdf, Checking, Epub, Saving };
std::string_view progress_step_wire(ProgressStep step);
enum class SkipReason { Superseded, Shutdown };
std::string_view skip_reason_wire(SkipReason reason);
enum class FailureKind { Render, Request, Epub, Write, Internal };
std::string_view failure_kind_wire(FailureKind kind);

struct JobFailure {
  std::string message;
  std::shared_ptr<const typeset::RenderLog> render_log;
  FailureKind kind = FailureKind::Internal;
  ErrorCode code = ErrorCode::Internal;
};

struct JobEvent {
  struct Queued { TaskKind task; };
  struct Started { TaskKind task; };
  struct Progress { ProgressStep step; };
  struct Rendered {
    std::shared_ptr<const PreviewSummary> summary;
    bool provisional = false;
  };
  struct Page {
    DocumentId doc = 0;
    std::uint64_t index = 0;
    float scale = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::shared_ptr<const PreviewPage> page;
  };
  struct Preflight {
    std::uint64_t page_count = 0;
    std::vector<model::json::Value> print;
    std::vector<model::json::Value> epub;
  };
  struct Exported {
    std::string path;
    std::uint64_t bytes = 0;
  };
  struct Done {};
  struct Failed { JobFailure error; };
  struct Skipped { SkipReason reason; };

  std::uint64_t job = 0;
  std::variant<Queued, Started, Progress, Rendered, Page, Preflight, Exported, Done, Failed, Skipped> data;
};

// Called with the queue lock held for queued, skipped, rendered, page, preflight, done and
// failed: it must post the event on and return, never wait on the queue or another thread.
using JobEventSink = std::function<void(JobEvent)>;

// The error of a job.
struct JobError {
  struct Typeset { TypesetError error; };
  struct Epub { EpubError error; };
  struct Write {
    std::string path;
    base::IoError source;
  };
  struct Spawn { base::IoError error; };
  std::variant<Typeset, Epub, Write, Spawn> variant;
};

std::string job_error_message(const JobError& error);
// The failure of the failed event: kind, code, message and the render log.
JobFailure job_error_event(const JobError& error);

struct PendingJob {
  std::uint64_t number = 0;
  JobTask task;
  BookSnapshot snapshot;
};

struct JobQueue {
  JobQueue(JobEventSink sink_, std::uint64_t page_budget) : sink(std::move(sink_)), page_cache(page_budget) {}

  const JobEventSink sink;
  std::mutex lock;
  // Guarded by lock:
  std::optional<std::uint64_t> latest_preview;
  std::optional<std::uint64_t> latest_preflight;
  std::deque<PendingJob> exports;
  std::optional<PendingJob> preview_slot;
  std::optional<PendingJob> preflight_slot;
  std::uint64_t counter = 0;
  bool shutdown = false;
  std::condition_variable wake;

  PageCache page_cache;  // its own lock; never held together with `lock`
};

class JobRunner {
 public:
  JobRunner(JobRunner&&) noexcept = default;
  JobRunner& operator=(JobRunner&&) noexcept;
  ~JobRunner();  // stop_job_thread

  const std::shared_ptr<JobQueue>& queue() const { return queue_; }

 private:
  friend Result<JobRunner, JobError> start_job_thread(JobEventSink, std::uint64_t, std::shared_ptr<JobEngine>);
  friend void stop_job_thread(JobRunner&);
  JobRunner() = default;
  std::shared_ptr<JobQueue> queue_;
  std::thread thread_;
};

// Starts "vellar-jobs" over the engine; Spawn when the thread cannot be made.
Result<JobRunner, JobError> start_job_thread(JobEventSink sink, std::uint64_t page_budget,
                                             std::shared_ptr<JobEngine> engine);
std::uint64_t submit_job(JobRunner& runner, BookSnapshot snapshot, JobTask task);
// The running job ends; waiting ones are reported skipped "shutdown" in ascending number.
void stop_job_thread(JobRunner& runner);

// The job thread's side.
std::optional<PendingJob> take_next_job(JobQueue& queue);
void finish_job(JobQueue& queue, std::uint64_t number, TaskKind kind, JobEvent final_event);
bool is_latest_preview(JobQueue& queue, std::uint64_t number);
bool emit_if_latest(JobQueue& queue, std::uint64_t number, TaskKind kind, JobEvent event);

}  // namespace marrowleaf::app
