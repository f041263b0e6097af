// bench-jobs: a 300-page novel and the dense 150,000-word novel previewed through the job thread:
// first as a new book (its final pages beside one typesetting of it, and the process's peak
// memory meanwhile), then after a change in chapter 10 (pages 40 and 41 at scale 1.5), beside the engine's own
// incremental recompile of the same change (the old sources compiled, then the new ones) with
// those pages rasterised; then 19 edits more, one chapter each, with the idle trim after each, and
// the process's resident memory after the first preview, after the 20 edits and after the idle
// trim that follows them, beside the peak; then, with the stand-in engine, 10,000 preview submits
// that supersede each other while the job thread is held, and inserts into a full page cache of
// 128 MiB. MLF_BENCH_SHORT=1 leaves the dense novel out.
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

#include "app_api/job_stub.h"
#include "app_api/jobs.h"
#include "app_api/system_engine.h"
#include "autosave_book.h"
#include "dense_novel.h"
#include "timing.h"
#include "typeset/compile.h"
#include "typeset/engine_base.h"
#include "typeset/typeset.h"
#include "vellar_engine.h"

using namespace marrowleaf;

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// A line of the process's status (VmHWM: the peak resident memory, VmRSS: the current one) in
// bytes, and the peak's reset to the current use.
double status_bytes(const char* field) {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (f == nullptr) return 0;
  char line[256];
  double kb = 0;
  const std::size_t n = std::strlen(field);
  while (std::fgets(line, sizeof line, f)) {
    if (std::strncmp(line, field, n) == 0) kb = std::atof(line + n);
  }
  std::fclose(f);
  return kb * 1024;
}
double peak_bytes() { return status_bytes("VmHWM:"); }
double resident_bytes() { return status_bytes("VmRSS:"); }
void reset_peak() {
  if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", f);
    std::fclose(f);
  }
}

// When a job showed its first page and when it ended, as the event sink saw them.
struct Watch {
  std::mutex lock;
  std::condition_variable changed;
  std::uint64_t job = 0;
  std::optional<Clock::time_point> first_page, ended;
  bool failed = false;
  bool provisional = false;  // the last rendered event was provisional
  std::vector<std::uint64_t> early_pages;  // pages shown with a provisional document
  std::vector<std::pair<Clock::time_point, std::string>> steps;  // rendered and progress events

  void note(const app::JobEvent& e) {
    std::lock_guard guard(lock);
    if (e.job != job) return;
    if (const auto* r = std::get_if<app::JobEvent::Rendered>(&e.data)) {
      steps.emplace_back(Clock::now(), r->provisional ? "provisional" : "final");
    }
    if (const auto* p = std::get_if<app::JobEvent::Progress>(&e.data)) {
      steps.emplace_back(Clock::now(), std::string(app::progress_step_wire(p->step)));
    }
    if (const auto* r = std::get_if<app::JobEvent::Rendered>(&e.data)) provisional = r->provisional;
    if (const auto* p = std::get_if<app::JobEvent::Page>(&e.data); p && provisional) early_pages.push_back(p->index);
    if (std::holds_alternative<app::JobEvent::Page>(e.data) && !first_page) first_page = Clock::now();
    const bool end = std::holds_alternative<app::JobEvent::Done>(e.data) ||
                     std::holds_alternative<app::JobEvent::Failed>(e.data) ||
                     std::holds_alternative<app::JobEvent::Skipped>(e.data);
    if (end) {
      failed = !std::holds_alternative<app::JobEvent::Done>(e.data);
      ended = Clock::now();
      changed.notify_all();
    }
  }
  void expect(std::uint64_t n) {
    std::lock_guard guard(lock);
    job = n;
    first_page.reset();
    ended.reset();
    provisional = false;
    early_pages.clear();
    steps.clear();
  }
  void wait() {
    std::unique_lock guard(lock);
    changed.wait(guard, [&] { return ended.has_value(); });
  }
};

// The system engine, telling when the job thread's idle trim and its rest have run and how long
// each took.
class IdleWatchEngine : public app::SystemJobEngine {
 public:
  void idle() override { timed(trims_, [this] { app::SystemJobEngine::idle(); }); }
  // The author's pause, shortened: the job thread's own wait and rest run, sooner.
  std::chrono::milliseconds rest_after() const override { return std::chrono::milliseconds(2000); }
  void rest() override { timed(rests_, [this] { app::SystemJobEngine::rest(); }); }
  // Waits for an idle trim (a rest) begun at `after` or later; answers how long it took.
  double wait_after(Clock::time_point after) { return wait_in(trims_, after); }
  double wait_rest_after(Clock::time_point after) { return wait_in(rests_, after); }

 private:
  using Times = std::vector<std::pair<Clock::time_point, double>>;  // when each began, how long it took

  template <typename Step>
  void timed(Times& times, Step step) {
    const Clock::time_point start = Clock::now();
    step();
    std::lock_guard guard(lock_);
    times.emplace_back(start, seconds(Clock::now() - start));
    changed_.notify_all();
  }
  double wait_in(const Times& times, Clock::time_point after) {
    std::unique_lock guard(lock_);
    double took = 0;
    changed_.wait(guard, [&] {
      for (const auto& [start, length] : times) {
        if (start >= after) {
          took = length;
          return true;
        }
      }
      return false;
    });
    return took;
  }

  std::mutex lock_;
  std::condition_variable changed_;
  Times trims_, rests_;
};

// The book with a few words more at the end of the first paragraph from the fourth block on of
// its n-th chapter (counted from 1); the book unchanged when there is none.
model::Book with_words_in_chapter(model::Book book, std::size_t n) {
  for (std::size_t s = 0, seen = 0; s < book.sections.size(); ++s) {
    if (book.sections[s].kind != model::SectionKind::Chapter || ++seen != n) continue;
    auto& blocks = book.sections[s].blocks;
    for (std::size_t b = 3; b < blocks.size(); ++b) {
      if (auto* paragraph = blocks[b].get_if<model::Block::Paragraph>()) {
        paragraph->content.push_back(model::Inline(model::Inline::Text{"and a few words more"}));
        break;
      }
    }
  }
  return book;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Both measurements start from the same engine memory: emptied, then the book as it was compiled.
int novel_preview(const char* name, model::Book book) {
  const auto before = std::make_shared<const model::Book>(book);
  book = with_words_in_chapter(std::move(book), 10);
  const auto changed = std::make_shared<const model::Book>(book);
  const auto pictures = std::make_shared<const std::vector<model::Asset>>();

  // The engine's own incremental recompile: the old book's sources compiled, then the changed
  // book's, the two pages rasterised. MLF_BENCH_JOBS_ONLY=1 leaves these out (the job thread's
  // figures alone, for runs pinned to few cores).
  const bool jobs_only = std::getenv("MLF_BENCH_JOBS_ONLY") != nullptr;
  double bare = 0, run_time = 0, walk_time = 0, generating = 0, compiling = 0, one_typesetting = 0;
  std::size_t placed = 0, page_count = 0;
  unsigned long long passes = 0;
  if (!jobs_only) {
    const typeset::EngineBase& base = typeset::engine_base();
    // One typesetting of the new book from an empty memo cache, as the job thread meets it.
    vellar_evict(0);
    const Clock::time_point one_start = Clock::now();
    if (!typeset::typeset(base, *before, {}, false, std::nullopt, std::nullopt, {}).ok()) return 1;
    one_typesetting = seconds(Clock::now() - one_start);
    auto old_run = typeset::typeset(base, *before, {}, false, std::nullopt, std::nullopt, {});
    auto new_run = typeset::typeset(base, *changed, {}, false, std::nullopt, std::nullopt, {});
    if (!old_run.ok() || !new_run.ok()) return 1;
    page_count = new_run->document.page_count();
    vellar_evict(0);
    if (!typeset::compile_once(base, old_run->sources, {}).ok()) return 1;
    const Clock::time_point bare_start = Clock::now();
    auto compiled = typeset::compile_once(base, new_run->sources, {});
    if (!compiled.ok()) return 1;
    for (std::size_t page : {40, 41}) (void)compiled->document.render_premultiplied(page, 1.5);
    bare = seconds(Clock::now() - bare_start);
    // The typesetting run alone (its passes), from the same engine memory and from what the old
    // book's run found, as the job thread runs it.
    vellar_evict(0);
    if (!typeset::compile_once(base, old_run->sources, {}).ok()) return 1;
    const Clock::time_point run_start = Clock::now();
    const typeset::TypesetAssumption found{old_run->document.page_count(), old_run->protected_endings, nullptr};
    auto again = typeset::typeset(base, *changed, {}, false, std::nullopt, found, {});
    run_time = seconds(Clock::now() - run_start);
    if (!again.ok()) return 1;
    passes = again->passes;
    generating = std::chrono::duration<double>(again->generate_time).count();
    compiling = std::chrono::duration<double>(again->compile_time).count();
    const Clock::time_point walk_start = Clock::now();
    placed = typeset::picture_placements(*again).size();
    walk_time = seconds(Clock::now() - walk_start);
  }

  const app::JobTask task{app::JobTask::Preview{{40, 41}, 1.5f, {}}};
  Watch watch;
  const auto engine = std::make_shared<IdleWatchEngine>();
  auto runner = app::start_job_thread([&](app::JobEvent e) { watch.note(e); }, app::kPageCacheBudget, engine);
  if (!runner.ok()) return 1;
  vellar_evict(0);
  // What the runs before left free goes back to the system, so that the peak is the job's.
  malloc_trim(0);
  reset_peak();
  const Clock::time_point opened = Clock::now();
  watch.expect(app::submit_job(*runner, {before, pictures, 1}, task));
  watch.wait();
  const double new_book = seconds(*watch.ended - opened), new_book_peak = peak_bytes();
  const double after_preview = resident_bytes();
  std::string new_book_steps;
  for (const auto& [at, what] : watch.steps) {
    char b[64];
    std::snprintf(b, sizeof b, " %s %.2f s", what.c_str(), seconds(at - opened));
    new_book_steps += b;
  }
  const Clock::time_point submitted = Clock::now();
  watch.expect(app::submit_job(*runner, {changed, pictures, 1}, task));
  watch.wait();
  if (watch.failed || !watch.first_page) {
    std::fprintf(stderr, "the preview of the novel failed\n");
    return 1;
  }
  const double first = seconds(*watch.first_page - submitted), total = seconds(*watch.ended - submitted);
  const std::vector<std::pair<Clock::time_point, std::string>> edit_steps = watch.steps;
  const std::vector<std::uint64_t> early_pages = watch.early_pages;

  // 19 edits more, each in a chapter of its own and each after the idle trim of the one before,
  // as an author's edits come; then the idle trim after the last, the job thread's own path.
  std::vector<double> edit_first_pages, edit_totals, idle_trims;
  for (std::size_t n = 11; n < 30; ++n) {
    idle_trims.push_back(engine->wait_after(*watch.ended));
    book = with_words_in_chapter(std::move(book), n);
    const Clock::time_point at = Clock::now();
    watch.expect(app::submit_job(*runner, {std::make_shared<const model::Book>(book), pictures, 1}, task));
    watch.wait();
    if (watch.failed || !watch.first_page) {
      std::fprintf(stderr, "edit %zu of the novel failed\n", n - 9);
      return 1;
    }
    edit_first_pages.push_back(seconds(*watch.first_page - at));
    edit_totals.push_back(seconds(*watch.ended - at));
  }
  const double after_edits = resident_bytes(), edits_peak = peak_bytes();
  idle_trims.push_back(engine->wait_after(*watch.ended));
  const double after_idle = resident_bytes();
  const Clock::time_point count_start = Clock::now();
  const struct mallinfo2 idle_heap = mallinfo2();
  const double counting = seconds(Clock::now() - count_start);
  // The author's pause: the job thread rests, and an edit after it starts from new.
  const double rest_took = engine->wait_rest_after(*watch.ended);
  const double after_rest = resident_bytes();
  const struct mallinfo2 rest_heap = mallinfo2();
  book = with_words_in_chapter(std::move(book), 10);  // a chapter every novel has
  const Clock::time_point rested_at = Clock::now();
  watch.expect(app::submit_job(*runner, {std::make_shared<const model::Book>(book), pictures, 1}, task));
  watch.wait();
  if (watch.failed || !watch.first_page) {
    std::fprintf(stderr, "the edit after the rest failed\n");
    return 1;
  }
  const double rested_first = seconds(*watch.first_page - rested_at), rested_total = seconds(*watch.ended - rested_at);

  std::printf("%s: %zu pages, change in chapter 10, pages 40-41 at scale 1.5\n", name, page_count);
  if (!jobs_only) {
    std::printf("engine's incremental recompile + raster  %8.3f s\n", bare);
    std::printf("typesetting run        %8.3f s  (%llu passes; generating %.3f s, compiling %.3f s)\n", run_time,
                passes, generating, compiling);
    std::printf("picture placements     %8.3f s  (%zu placed)\n", walk_time, placed);
  }
  std::printf("new book, final pages  %8.3f s  (%.2fx one typesetting of %.3f s; peak %.2f GB)\n  steps:%s\n",
              new_book, one_typesetting > 0 ? new_book / one_typesetting : 0.0, one_typesetting, new_book_peak / 1e9,
              new_book_steps.c_str());
  std::printf("job thread, first page %8.3f s  (provisional pages:", first);
  for (std::uint64_t p : early_pages) std::printf(" %llu", static_cast<unsigned long long>(p));
  std::printf(")\n");
  std::printf("  steps:");
  for (const auto& [at, what] : edit_steps) std::printf(" %s %.2f s", what.c_str(), seconds(at - submitted));
  std::printf("\n");
  std::printf("job thread, all done   %8.3f s  (%.2fx the engine's recompile)\n", total, bare > 0 ? total / bare : 0.0);
  const auto slowest = [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); };
  std::printf("edits 2-20             first page %.3f s median, %.3f s slowest; all done %.3f s median, %.3f s "
              "slowest; the idle trim after edits 1-20 %.3f s median, %.3f s slowest\n",
              median(edit_first_pages), slowest(edit_first_pages), median(edit_totals), slowest(edit_totals),
              median(idle_trims), slowest(idle_trims));
  std::printf("resident memory        %.2f GB after the first preview, %.2f GB after 20 edits (peak %.2f GB), "
              "%.2f GB after the idle trim (%.2fx the peak; heap in use %.2f GB, counted in %.3f s)\n",
              after_preview / 1e9, after_edits / 1e9, edits_peak / 1e9, after_idle / 1e9,
              edits_peak > 0 ? after_idle / edits_peak : 0.0,
              static_cast<double>(idle_heap.uordblks + idle_heap.hblkhd) / 1e9, counting);
  const double idle_in_use = static_cast<double>(idle_heap.uordblks + idle_heap.hblkhd);
  const double rest_in_use = static_cast<double>(rest_heap.uordblks + rest_heap.hblkhd);
  std::printf("after the rest         %.2f GB resident (%.2fx the peak; heap in use %.2f GB, %.0f MB less; the rest "
              "took %.3f s); the edit after it: first page %.3f s, all done %.3f s\n",
              after_rest / 1e9, edits_peak > 0 ? after_rest / edits_peak : 0.0, rest_in_use / 1e9,
              (idle_in_use - rest_in_use) / 1e6, rest_took, rested_first, rested_total);
  return 0;
}

}  // namespace

int main() {
  if (const int failed = novel_preview("novel", bench::generated_novel().book); failed != 0) return failed;
  if (std::getenv("MLF_BENCH_SHORT") == nullptr) {
    if (const int failed = novel_preview("dense novel, 150,000 words", bench::dense_novel(150000)); failed != 0)
      return failed;
  }
  model::Book book;
  book.metadata.title = "stub:gate:hold";
  book.style.trim = {100, 100};
  const app::BookSnapshot held{std::make_shared<const model::Book>(book),
                               std::make_shared<const std::vector<model::Asset>>()};
  book.metadata.title = "Plain";
  const app::BookSnapshot plain{std::make_shared<const model::Book>(book), held.pictures};

  constexpr int kSubmits = 10'000;
  double submits = 0;
  {
    auto engine = std::make_shared<app::StubJobEngine>();
    std::atomic<std::uint64_t> events{0};
    auto runner = app::start_job_thread([&](app::JobEvent) { ++events; }, app::kPageCacheBudget, engine);
    if (!runner.ok()) return 1;
    app::submit_job(*runner, held, app::JobTask{app::JobTask::ExportPdf{"/dev/null/x", {}}});
    submits = bench::best_seconds(5, [&] {
      for (int i = 0; i < kSubmits; ++i) {
        app::submit_job(*runner, plain, app::JobTask{app::JobTask::Preview{{0}, 1.0f, {}}});
      }
    });
    engine->open_all_gates();
  }

  // A full cache of 4 KiB pages, then inserts that each evict the oldest page.
  app::PageCache cache(app::kPageCacheBudget);
  auto page = std::make_shared<app::PreviewPage>();
  page->width = 32;
  page->height = 32;
  page->rgba.assign(4096, '\0');
  std::uint64_t index = 0;
  while (cache.used + page->rgba.size() <= cache.budget) app::insert_page(cache, {1, index++, 1.0f}, page);
  constexpr int kInserts = 200;
  const double inserts = bench::best_seconds(5, [&] {
    for (int i = 0; i < kInserts; ++i) app::insert_page(cache, {2, index++, 1.0f}, page);
  });

  std::printf("superseding submit  %8.2f us each (%d per run)\n", submits / kSubmits * 1e6, kSubmits);
  std::printf("insert, full cache  %8.2f us each (%zu pages cached)\n", inserts / kInserts * 1e6, cache.pages.size());
  return 0;
}
