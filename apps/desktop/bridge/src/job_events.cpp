// The payloads of the ten job-event kinds and the log line of a failed job.
#include "bridge/job_events.h"

#include <condition_variable>
#include <deque>
#include <thread>

#include <fmt/format.h>

#include "base/unicode.h"
#include "bridge/codecs/findings_write.h"
#include "bridge/codecs/jobs_write.h"
#include "model/json_text.h"

namespace marrowleaf::desktop {

namespace {

namespace json = model::json;

// Indexed by the position of the alternative in JobEvent's variant, so the order here must follow
// the order there. A swap would compile and send events under the wrong kind.
constexpr std::string_view kKinds[] = {"queued",    "started",  "progress", "rendered", "page",
                                       "preflight", "exported", "done",     "failed",   "skipped"};
// Indexed by the numeric value of the failure kind, in the order of its enum: value 3 gives
// "Write".
constexpr std::string_view kFailureNames[] = {"Render", "Request", "Epub", "Write", "Internal"};

// These overloads add members to an object that job_event_payload has already opened and given its
// kind and job id. They must neither open nor close that outer object. std::visit picks among them
// by type, so a new event kind without an overload does not compile.
void write_members(json::Writer& w, const app::JobEvent::Queued& e) { write_task(w, e.task); }
void write_members(json::Writer& w, const app::JobEvent::Started& e) { write_task(w, e.task); }
void write_members(json::Writer& w, const app::JobEvent::Progress& e) {
  w.key("step");
  w.string(app::progress_step_wire(e.step));
}
void write_members(json::Writer& w, const app::JobEvent::Rendered& e) {
  // A missing summary is written as a default one, so the payload has the same summary members
  // either way.
  if (e.summary) write_summary_members(w, *e.summary);
  else write_summary_members(w, app::PreviewSummary{});
  w.key("provisional");
  w.boolean(e.provisional);
}
void write_members(json::Writer& w, const app::JobEvent::Page& e) {
  write_doc_id(w, e.doc);
  w.key("index");
  w.number(e.index);
  w.key("scale");
  w.number_f32(e.scale);  // null when not finite
  w.key("width");
  w.number(e.width);
  w.key("height");
  w.number(e.height);
}
void write_members(json::Writer& w, const app::JobEvent::Preflight& e) {
  w.key("page_count");
  w.number(e.page_count);
  w.key("print");
  write_findings(w, e.print);
  w.key("epub");
  write_epub_findings(w, e.epub);
}
void write_members(json::Writer& w, const app::JobEvent::Exported& e) {
  w.key("path");
  w.string(e.path);
  w.key("bytes");
  w.number(e.bytes);
}
// A done event carries nothing beyond the kind and the job id.
void write_members(json::Writer&, const app::JobEvent::Done&) {}
void write_members(json::Writer& w, const app::JobEvent::Failed& e) {
  w.key("error");
  w.begin_object();
  w.key("kind");
  w.string(app::failure_kind_wire(e.error.kind));
  write_failure_code(w, e.error.code);
  w.key("message");
  w.string(e.error.message);
  w.key("has_log");
  // The page learns only whether a render log exists. The log itself stays on this side, where
  // job_event_sender keeps it in the diagnostics.
  w.boolean(e.error.render_log != nullptr);
  w.end_object();
}
void write_members(json::Writer& w, const app::JobEvent::Skipped& e) {
  w.key("reason");
  w.string(app::skip_reason_wire(e.reason));
}

}  // namespace

std::optional<std::string> job_event_payload(const app::JobEvent& event) {
  // An exported path is raw bytes from the file system and may not be UTF-8, which JSON text must
  // be. Such an event has no payload, and the sender then emits nothing for it.
  if (const auto* exported = std::get_if<app::JobEvent::Exported>(&event.data)) {
    if (!base::unicode::is_valid_utf8(exported->path)) return std::nullopt;
  }
  json::StringSink sink(128);
  {
    json::Writer w(sink, false);
    w.begin_object();
    w.key("kind");
    w.string(kKinds[event.data.index()]);
    write_job_id(w, event.job);
    std::visit([&](const auto& data) { write_members(w, data); }, event.data);
    w.end_object();
  }
  return sink.take();
}

// Names the kind, the code and whether a log was kept, but leaves out the failure's message.
std::string failed_job_line(std::uint64_t job, const app::JobFailure& failure) {
  return fmt::format("job {} failed: {}, {}, render log {}", job, kFailureNames[static_cast<int>(failure.kind)],
                     app::error_code_name(failure.code), failure.render_log ? "kept" : "none");
}

// The returned sink holds the log and the diagnostics by reference, so both must outlive it. The
// view is told first, then the log; a failure in either does not stop what follows.
app::JobEventSink job_event_sender(EventSink emit, Log& log, Diagnostics& diagnostics) {
  return [emit = std::move(emit), &log, &diagnostics](app::JobEvent event) {
    if (auto payload = job_event_payload(event)) {
      try {
        if (emit) emit("job", std::move(*payload));
      } catch (...) {
        // A view that cannot take the event misses it; the job goes on.
      }
    }
    const auto* failed = std::get_if<app::JobEvent::Failed>(&event.data);
    if (failed == nullptr) return;
    try {
      log.write(LogLevel::Error, failed_job_line(event.job, failed->error));
    } catch (...) {
    }
    // The newest render log replaces the one before it. A failure without a log leaves the earlier
    // one in place.
    if (failed->error.render_log) {
      std::lock_guard lock(diagnostics.mutex);
      diagnostics.render_log = failed->error.render_log;
    }
  };
}

// A queue with one thread behind it, so events are delivered one at a time in the order they were
// posted, and whoever posts does not wait for delivery.
struct EventPoster::Impl {
  EventSink deliver;
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::pair<std::string, std::string>> events;
  bool stopping = false;
  std::thread thread;

  void run() {
    for (;;) {
      std::pair<std::string, std::string> event;
      {
        std::unique_lock lock(mutex);
        wake.wait(lock, [this] { return stopping || !events.empty(); });
        // Empty here means the wake came from stopping. While events remain, the loop goes on even
        // after the flag is set, so what is queued is still delivered.
        if (events.empty()) return;
        event = std::move(events.front());
        events.pop_front();
      }
      try {
        // Called without the lock, so a slow consumer does not block posting, and a consumer may
        // post further events itself.
        deliver(event.first, std::move(event.second));
      } catch (...) {
        // A consumer's failure loses that one event.
      }
    }
  }
};

EventPoster::EventPoster(EventSink deliver) : impl_(std::make_unique<Impl>()) {
  impl_->deliver = std::move(deliver);
  // The thread starts last, when the consumer is already in place for it to read.
  impl_->thread = std::thread([impl = impl_.get()] { impl->run(); });
}

EventPoster::~EventPoster() {
  {
    // The flag is set under the mutex so that the thread cannot check it, miss the change and then
    // sleep through the wake. The join then waits until the queue has been emptied.
    std::lock_guard lock(impl_->mutex);
    impl_->stopping = true;
  }
  impl_->wake.notify_all();
  impl_->thread.join();
}

EventSink EventPoster::sink() {
  // The sink holds a plain pointer to the queue, so it must not be called once the poster is
  // destroyed. The name is copied because its view may not outlast the call.
  return [impl = impl_.get()](std::string_view name, std::string payload) {
    {
      std::lock_guard lock(impl->mutex);
      impl->events.emplace_back(std::string(name), std::move(payload));
    }
    impl->wake.notify_one();
  };
}

}  // namespace marrowleaf::desktop
