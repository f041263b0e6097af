// mlf-dev jobs: runs a script of submits, gate openings, waits, page fetches and a stop against
// the job thread with the system's engine or the stand-in one, printing every job event in its wire form and every
// step's answer as one JSON line as things happen.
#include <fmt/format.h>

#include <charconv>
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <thread>

#include "app_api/job_stub.h"
#include "app_api/jobs.h"
#include "app_api/system_engine.h"
#include "command.h"
#include "json_line.h"
#include "model/json_text.h"
#include "book_args.h"
#include "bridge/codecs/jobs_write.h"
#include "bridge/job_events.h"
#include "typeset/design.h"

using namespace marrowleaf;
using namespace marrowleaf::dev;
namespace json = model::json;

namespace {

// What the script waits for: jobs that ended and jobs that started.
struct Progress {
  // Guards the fields below, which the event callback writes and the script's waits read.
  std::mutex lock;
  std::condition_variable changed;
  std::uint64_t submitted = 0;
  std::uint64_t ended = 0;
  // Numbers are added and never removed, so a wait for a job that started earlier returns at once.
  std::vector<std::uint64_t> started;

  // Called for every event of the runner; waking the waiter each time is harmless because its
  // condition is tested again under the lock.
  void note(const app::JobEvent& e) {
    const auto i = e.data.index();
    std::lock_guard guard(lock);
    if (std::holds_alternative<app::JobEvent::Started>(e.data)) started.push_back(e.job);
    // These numbers are positions in the variant of e.data, so a change to the order of its
    // alternatives has to be matched here, or waits would count the wrong events.
    if (i == 7 || i == 8 || i == 9) ++ended;  // done, failed, skipped
    changed.notify_all();
  }
};

// Builds the snapshot a submit hands over. On failure `problem` is set only when the step itself
// is wrong; a failed load_project leaves it empty, and jobs() then returns kFailed with no message
// of its own.
std::optional<app::BookSnapshot> read_book(const json::Value& step, std::string& problem) {
  const json::Value* book = step.find("book");
  if (!book || !book->is_string()) {
    problem = "a submit wants \"book\": BOOK.json";
    return std::nullopt;
  }
  std::vector<std::string> assets;
  // "assets" may be left out; entries that are not strings are skipped without an error.
  if (const json::Value* list = step.find("assets"); list && list->is_array()) {
    for (const json::Value& a : list->as_array()) {
      if (a.is_string()) assets.push_back(a.as_string());
    }
  }
  auto project = load_project(book->as_string(), assets);
  if (!project) return std::nullopt;
  return app::BookSnapshot{std::make_shared<const model::Book>(std::move(project->book)),
                           std::make_shared<const std::vector<model::Asset>>(std::move(project->assets))};
}

// Both keys are optional: a missing "retailer" or "bleed", or one of the wrong type, keeps the
// default of PrintTarget. Only a retailer string that matches no name is an error.
std::optional<model::PrintTarget> read_print_target(const json::Value& step, std::string& problem) {
  model::PrintTarget target;
  if (const json::Value* r = step.find("retailer"); r && r->is_string()) {
    bool found = false;
    // The position in kRetailerNames becomes the enum value, so the names have to stand in the
    // order of model::Retailer; a fifth retailer also needs a higher bound here.
    for (std::size_t i = 0; i < 4; ++i) {
      if (r->as_string() == model::kRetailerNames[i]) {
        target.retailer = static_cast<model::Retailer>(i);
        found = true;
      }
    }
    if (!found) {
      problem = "unknown retailer " + r->as_string();
      return std::nullopt;
    }
  }
  if (const json::Value* b = step.find("bleed"); b && b->is_bool()) target.bleed = b->as_bool();
  return target;
}

// Turns a submit step into the task of its kind. The caller has checked that "submit" is a string,
// which the unchecked access below relies on. The target is read first, so an unknown retailer
// fails a step of any kind.
std::optional<app::JobTask> read_task(const json::Value& step, std::string& problem) {
  const std::string& kind = step.find("submit")->as_string();
  auto target = read_print_target(step, problem);
  if (!target) return std::nullopt;
  const json::Value* path = step.find("path");
  const std::string out = path && path->is_string() ? path->as_string() : std::string();
  if (kind == "preview") {
    app::JobTask::Preview p;
    if (const json::Value* pages = step.find("pages"); pages && pages->is_array()) {
      for (const json::Value& v : pages->as_array()) {
        // Entries that are not unsigned numbers are dropped, and without a "pages" array the list
        // stays empty.
        if (v.is_unsigned()) p.pages.push_back(v.as_unsigned());
      }
    }
    const json::Value* scale = step.find("scale");
    p.scale = scale && scale->is_number() ? static_cast<float>(scale->as_double()) : 1.0f;
    p.target = *target;
    return app::JobTask{std::move(p)};
  }
  if (kind == "preflight") return app::JobTask{app::JobTask::Preflight{*target}};
  if (kind == "export-pdf") return app::JobTask{app::JobTask::ExportPdf{out, *target}};
  if (kind == "export-epub") {
    const json::Value* kindle = step.find("kindle");
    // The timestamp is taken while the step is read, not when the job runs. The print target is
    // not passed on to this kind, and only a literal true turns kindle on.
    return app::JobTask{app::JobTask::ExportEpub{out, model::utc_timestamp(), std::nullopt,
                                                 kindle && kindle->is_bool() && kindle->as_bool()}};
  }
  problem = "unknown job kind " + kind;
  return std::nullopt;
}

// Accepts exactly 16 hex digits without a prefix: "00000000000000ff" gives 255. In
// "0x000000000000ff" the parse stops at the x, so the end check rejects it. A null `v` gives
// nullopt, which lets the caller pass the result of find() directly.
std::optional<app::DocumentId> read_doc(const json::Value* v) {
  if (!v || !v->is_string() || v->as_string().size() != 16) return std::nullopt;
  app::DocumentId id = 0;
  const std::string& s = v->as_string();
  const auto r = std::from_chars(s.data(), s.data() + s.size(), id, 16);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
  return id;
}

// `value` has to write exactly one JSON value, since it follows the "answer" key. A writer of the
// number 5 at step 2 gives {"step":2,"answer":5}.
void print_answer(std::size_t i, const std::function<void(json::Writer&)>& value) {
  print_json_line([&](json::Writer& w) {
    w.begin_object();
    w.key("step");
    w.number(static_cast<std::uint64_t>(i));
    w.key("answer");
    value(w);
    w.end_object();
  });
}

// For failures that the script survives: the loop goes on with the next step, whereas fail() ends
// the command.
void print_step_error(std::size_t i, std::string_view code, const std::string& message) {
  print_json_line([&](json::Writer& w) {
    w.begin_object();
    w.key("step");
    w.number(static_cast<std::uint64_t>(i));
    w.key("error");
    write_error_object(w, code, message);
    w.end_object();
  });
}

// The drop of the runner. Closed gates open once the waiting jobs are reported, so that the
// running job can end.
void stop(std::optional<app::JobRunner>& runner, app::StubJobEngine* stub) {
  // A second call does nothing, so the call at the end of jobs() is harmless after a "stop" step.
  if (!runner) return;
  if (stub == nullptr) {
    runner.reset();
    return;
  }
  // An own reference keeps the queue alive for the opener while the runner is being dropped.
  const std::shared_ptr<app::JobQueue> queue = runner->queue();
  // The reset below occupies this thread, so the gates have to be opened from another one. It
  // polls each millisecond until shutdown is set, taking the queue's lock only for the look.
  std::thread opener([&] {
    for (;;) {
      {
        std::lock_guard guard(queue->lock);
        if (queue->shutdown) break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    stub->open_all_gates();
  });
  runner.reset();
  // The opener uses locals of this function by reference, so it has to end before the return.
  opener.join();
}

int jobs(const Args& args) {
  ArgReader reader(args);
  const bool stub = reader.flag("stub");
  const auto budget_text = reader.option("budget");
  const auto rest = reader.positional();
  if (!rest || rest->size() != 1 || reader.bad()) return usage_error("jobs");
  std::uint64_t budget = app::kPageCacheBudget;
  // The whole text has to be a number: "4096" is taken, while "4k" stops at the k and gives the
  // usage error.
  if (budget_text) {
    const auto r = std::from_chars(budget_text->data(), budget_text->data() + budget_text->size(), budget);
    if (r.ec != std::errc() || r.ptr != budget_text->data() + budget_text->size()) return usage_error("jobs");
  }
  auto text = read_file((*rest)[0]);
  if (!text) return kFailed;
  auto script = json::parse(*text);
  if (!script) return fail(script.error().text());
  if (!script->is_array()) return fail("the script must be a JSON array of steps");

  // The stand-in engine's gates are opened by script steps; the system's engine has none.
  std::shared_ptr<app::StubJobEngine> stub_engine = stub ? std::make_shared<app::StubJobEngine>() : nullptr;
  std::shared_ptr<app::JobEngine> engine = stub_engine;
  if (!stub) engine = std::make_shared<app::SystemJobEngine>();
  // Declared before the runner so that it is destroyed after it; the event callback holds a
  // reference to it.
  Progress progress;
  auto runner = app::start_job_thread(
      [&](app::JobEvent e) {
        // An event without a wire form prints nothing but is still noted, so waits do not depend
        // on the output.
        if (auto text = desktop::job_event_payload(e)) print_text_line(*text);
        progress.note(e);  // after the line, so that a wait's answer follows the event it waited for
      },
      budget, engine);
  if (!runner.ok()) return fail(app::job_error_message(runner.error()));
  // Kept in an optional so that a stop step can drop the runner before the script ends.
  std::optional<app::JobRunner> jobs_runner(std::move(runner).value());

  const json::Array& steps = script->as_array();
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const json::Value& step = steps[i];
    std::string problem;
    // The keys are tested in this order and the first match decides, so a step with both "submit"
    // and "wait" is a submit. A "submit" that is not a string falls through to the later tests.
    if (const json::Value* kind = step.find("submit"); kind && kind->is_string()) {
      auto book = read_book(step, problem);
      auto task = book ? read_task(step, problem) : std::nullopt;
      // An empty `problem` means that loading the book failed, and there is no step message to
      // add.
      if (!task) return problem.empty() ? kFailed : fail(fmt::format("step {}: {}", i, problem));
      {
        std::lock_guard guard(progress.lock);
        ++progress.submitted;
      }
      const std::uint64_t n = app::submit_job(*jobs_runner, std::move(*book), std::move(*task));
      print_answer(i, [&](json::Writer& w) { w.number(n); });
    } else if (const json::Value* gate = step.find("open"); gate && gate->is_string()) {
      // With the system's engine the step changes nothing, yet it is still answered.
      if (stub_engine) stub_engine->open_gate(gate->as_string());
      print_answer(i, [](json::Writer& w) { w.null(); });
    } else if (const json::Value* wait = step.find("wait")) {
      std::unique_lock guard(progress.lock);
      // A number waits until that job has started, not ended. Any other value waits until as many
      // jobs have ended as were submitted: after two submits, one done and one skipped are enough.
      // With no submits it returns at once.
      const bool reached = progress.changed.wait_for(guard, std::chrono::seconds(60), [&] {
        if (wait->is_unsigned()) {
          return std::find(progress.started.begin(), progress.started.end(), wait->as_unsigned()) !=
                 progress.started.end();
        }
        return progress.ended >= progress.submitted;
      });
      // Released before printing, so that the callback can note events meanwhile.
      guard.unlock();
      if (reached) {
        print_answer(i, [](json::Writer& w) { w.null(); });
      } else {
        print_step_error(i, "internal", "the wait ran out after 60 seconds");
      }
    } else if (const json::Value* page = step.find("page")) {
      const auto doc = read_doc(page->find("doc"));
      const json::Value* index = page->find("index");
      const json::Value* scale = page->find("scale");
      const json::Value* out = step.find("out");
      if (!doc || !index || !index->is_unsigned() || !scale || !scale->is_number()) {
        return fail(fmt::format("step {}: a page wants doc (16 hex digits), index and scale", i));
      }
      // The scale is narrowed to float just as read_task does it, so the same number in a submit
      // and a page step gives the same value.
      auto found = app::cached_page(jobs_runner->queue()->page_cache, *doc, index->as_unsigned(),
                                    static_cast<float>(scale->as_double()));
      if (!found) {
        // A page that is not in the cache is an answer of the script, not the end of it.
        const app::AppError missing(app::AppError::PageNotCached{});
        print_step_error(i, app::error_code_wire(missing.code()), missing.message());
        continue;
      }
      // The file is written before the answer, so an answered step with "out" has its file; a
      // failed write ends the run.
      if (out && out->is_string() && !write_file(out->as_string(), app::preview_page_bytes(*found))) return kFailed;
      print_answer(i, [&](json::Writer& w) {
        w.begin_object();
        w.key("width");
        w.number(found->width);
        w.key("height");
        w.number(found->height);
        w.end_object();
      });
    } else if (step.find("summary")) {
      // Only the pointer is copied under the cache's lock. The copy keeps the summary alive while
      // it is written, even if the cache moves on to another; it may also be null.
      std::shared_ptr<const app::PreviewSummary> current;
      {
        auto& cache = jobs_runner->queue()->page_cache;
        std::lock_guard guard(cache.lock);
        current = cache.current;
      }
      print_answer(i, [&](json::Writer& w) { desktop::write_rendered_summary(w, current.get()); });
    } else if (step.find("stop")) {
      stop(jobs_runner, stub_engine.get());
      print_answer(i, [](json::Writer& w) { w.null(); });
    } else {
      return fail(fmt::format("step {}: unknown step {}", i, json::to_compact(step)));
    }
  }
  // Covers scripts without a stop step, so that waiting jobs are reported and closed gates opened
  // before the return.
  stop(jobs_runner, stub_engine.get());
  return kOk;
}

}  // namespace

MLF_DEV_COMMAND("jobs", "SCRIPT.json [--stub] [--budget BYTES]",
                "runs submit/open/wait/page/summary/stop steps against the job thread", jobs);
