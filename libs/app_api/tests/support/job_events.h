// Test helpers of the job thread: a sink that records events as short texts ("queued 1
// preview", "skipped 2 superseded", …) and whether the queue lock was held for each, and books
// for the stand-in engine.
#pragma once

#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app_api/jobs.h"

namespace marrowleaf::app::testing {

inline std::string event_text(const JobEvent& e) {
  return std::visit(
      [&](const auto& d) -> std::string {
        using T = std::decay_t<decltype(d)>;
        const std::uint64_t n = e.job;
        if constexpr (std::is_same_v<T, JobEvent::Queued>) return fmt::format("queued {} {}", n, task_kind_wire(d.task));
        if constexpr (std::is_same_v<T, JobEvent::Started>) return fmt::format("started {} {}", n, task_kind_wire(d.task));
        if constexpr (std::is_same_v<T, JobEvent::Progress>) return fmt::format("progress {} {}", n, progress_step_wire(d.step));
        if constexpr (std::is_same_v<T, JobEvent::Rendered>)
          return fmt::format("rendered {} pages={}{}", n, d.summary->page_count, d.provisional ? " provisional" : "");
        if constexpr (std::is_same_v<T, JobEvent::Page>)
          return fmt::format("page {} {} {}x{}", n, d.index, d.width, d.height);
        if constexpr (std::is_same_v<T, JobEvent::Preflight>) return fmt::format("preflight {} pages={}", n, d.page_count);
        if constexpr (std::is_same_v<T, JobEvent::Exported>) return fmt::format("exported {} {}", n, d.bytes);
        if constexpr (std::is_same_v<T, JobEvent::Done>) return fmt::format("done {}", n);
        if constexpr (std::is_same_v<T, JobEvent::Failed>)
          return fmt::format("failed {} {} {}", n, failure_kind_wire(d.error.kind), error_code_wire(d.error.code));
        if constexpr (std::is_same_v<T, JobEvent::Skipped>) return fmt::format("skipped {} {}", n, skip_reason_wire(d.reason));
      },
      e.data);
}

// Appends every event; never waits on the queue. With `check_lock`, a helper thread tries the
// queue lock for each event, which tells whether the emitting thread held it.
class EventLog {
 public:
  std::shared_ptr<JobQueue>* queue = nullptr;
  bool check_lock = false;

  JobEventSink sink() {
    return [this](JobEvent e) {
      bool held = false;
      if (check_lock && queue && *queue) {
        JobQueue* q = queue->get();
        held = !std::async(std::launch::async, [q] {
                  if (!q->lock.try_lock()) return false;
                  q->lock.unlock();
                  return true;
                }).get();
      }
      std::lock_guard guard(m_);
      texts_.push_back(event_text(e));
      held_.push_back(held);
      events_.push_back(std::move(e));
      cv_.notify_all();
    };
  }
  // Waits until an event with this text has arrived (at most 20 s).
  bool wait_for(const std::string& text) {
    std::unique_lock guard(m_);
    return cv_.wait_for(guard, std::chrono::seconds(20), [&] {
      return std::find(texts_.begin(), texts_.end(), text) != texts_.end();
    });
  }
  std::vector<std::string> texts() {
    std::lock_guard guard(m_);
    return texts_;
  }
  std::vector<bool> held() {
    std::lock_guard guard(m_);
    return held_;
  }
  std::vector<JobEvent> events() {
    std::lock_guard guard(m_);
    return events_;
  }
  // The texts of one job's events.
  std::vector<std::string> of(std::uint64_t job) {
    std::lock_guard guard(m_);
    std::vector<std::string> out;
    for (std::size_t i = 0; i < events_.size(); ++i) {
      if (events_[i].job == job) out.push_back(texts_[i]);
    }
    return out;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<std::string> texts_;
  std::vector<bool> held_;
  std::vector<JobEvent> events_;
};

// A book of `sections` chapters with `blocks` paragraphs each, under the given title.
inline BookSnapshot stub_book(const std::string& title, std::size_t sections, std::size_t blocks,
                              std::vector<model::Asset> pictures = {}, float trim_mm = 100) {
  model::Book book;
  book.metadata.title = title;
  book.metadata.lang = "en";
  book.style.trim = {trim_mm, trim_mm};
  for (std::size_t s = 0; s < sections; ++s) {
    model::Section section;
    section.kind = model::SectionKind::Chapter;
    for (std::size_t b = 0; b < blocks; ++b) section.blocks.push_back(model::Block(model::Block::SceneBreak{}));
    book.sections.push_back(std::move(section));
  }
  return BookSnapshot{std::make_shared<const model::Book>(std::move(book)),
                      std::make_shared<const std::vector<model::Asset>>(std::move(pictures))};
}

}  // namespace marrowleaf::app::testing
