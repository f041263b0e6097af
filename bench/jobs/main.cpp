// bench-jobs: a 300-page novel and the dense 150,000-word novel previewed through the job thread:
// first as a new book (its final pages beside one typesetting of it, and the process's peak
// memory meanwhile), then after a change in chapter 10 (pages 40 and 41 at scale 1.5), beside the engine's own
// incremental recompile of the same change (the old sources compiled, then the new ones) with
// those pages rasterised; then, with the stand-in engine, 10,000 preview submits that supersede
// each other while the job thread is held, and inserts into a full page cache of 128 MiB.
// MLF_BENCH_SHORT=1 leaves the dense novel out.
#include <malloc.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>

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

// The peak resident memory of the process (VmHWM) in bytes, and its reset to the current use.
double peak_bytes() {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (f == nullptr) return 0;
  char line[256];
  double kb = 0;
  while (std::fgets(line, sizeof line, f)) {
    if (std::strncmp(line, "VmHWM:", 6) == 0) kb = std::atof(line + 6);
  }
  std::fclose(f);
  return kb * 1024;
}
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

// Both measurements start from the same engine memory: emptied, then the book as it was compiled.
int novel_preview(const char* name, model::Book book) {
  const auto before = std::make_shared<const model::Book>(book);
  std::size_t chapter = 0;
  for (std::size_t s = 0, seen = 0; s < book.sections.size(); ++s) {
    if (book.sections[s].kind == model::SectionKind::Chapter && ++seen == 10) chapter = s;
  }
  auto* paragraph = book.sections[chapter].blocks[3].get_if<model::Block::Paragraph>();
  if (paragraph == nullptr) return 1;
  paragraph->content.push_back(model::Inline(model::Inline::Text{"and a few words more"}));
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
  auto runner = app::start_job_thread([&](app::JobEvent e) { watch.note(e); }, app::kPageCacheBudget,
                                      std::make_shared<app::SystemJobEngine>());
  if (!runner.ok()) return 1;
  vellar_evict(0);
  // What the runs before left free goes back to the system, so that the peak is the job's.
  malloc_trim(0);
  reset_peak();
  const Clock::time_point opened = Clock::now();
  watch.expect(app::submit_job(*runner, {before, pictures, 1}, task));
  watch.wait();
  const double new_book = seconds(*watch.ended - opened), new_book_peak = peak_bytes();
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
  for (std::uint64_t p : watch.early_pages) std::printf(" %llu", static_cast<unsigned long long>(p));
  std::printf(")\n");
  std::printf("  steps:");
  for (const auto& [at, what] : watch.steps) std::printf(" %s %.2f s", what.c_str(), seconds(at - submitted));
  std::printf("\n");
  std::printf("job thread, all done   %8.3f s  (%.2fx the engine's recompile)\n", total, bare > 0 ? total / bare : 0.0);
  // The memory the engine's memo cache holds after the preview: the heap in use before and after
  // emptying it.
  const struct mallinfo2 full = mallinfo2();
  vellar_evict(0);
  const struct mallinfo2 emptied = mallinfo2();
  const double held = static_cast<double>(full.uordblks + full.hblkhd), left = static_cast<double>(emptied.uordblks + emptied.hblkhd);
  std::printf("memo cache             %8.0f MB  (heap in use %.0f MB, %.0f MB without it)\n", (held - left) / 1e6, held / 1e6,
              left / 1e6);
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
