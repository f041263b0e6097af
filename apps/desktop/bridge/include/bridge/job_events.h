// The job-event sender: each job event becomes the payload of the event "job", and a failed
// job leaves a log line and, when it has one, its render log for the diagnostics.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app_api/jobs.h"
#include "bridge/dispatch.h"

namespace marrowleaf::desktop {

// The compact JSON payload: "kind", "job", then the kind's own members. None when the event
// cannot be written as JSON (an exported path that is not UTF-8).
std::optional<std::string> job_event_payload(const app::JobEvent& event);

// "job 4 failed: Render, RenderFailed, render log kept"
std::string failed_job_line(std::uint64_t job, const app::JobFailure& failure);

// The sink the job queue is given. It emits through `emit` (whose failures are dropped), and
// takes only the log's and the diagnostics' locks, one at a time; never the workspace's or the
// page cache's. `log` and `diagnostics` must outlive the job runner.
app::JobEventSink job_event_sender(EventSink emit, Log& log, Diagnostics& diagnostics);

// Puts a consumer that may be slow (a web view, a pipe) behind a sink that never waits: posted
// events are delivered on a thread of the poster's own, in the order posted.
class EventPoster {
 public:
  explicit EventPoster(EventSink deliver);
  ~EventPoster();  // delivers what was posted, then stops
  EventPoster(const EventPoster&) = delete;
  EventPoster& operator=(const EventPoster&) = delete;

  // Valid while the poster lives.
  EventSink sink();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace marrowleaf::desktop
