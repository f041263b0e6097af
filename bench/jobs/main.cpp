// bench-jobs: 10,000 preview submits that supersede each other while the job thread is held,
// and inserts into a full page cache of 128 MiB (the eviction scan), with the stand-in engine.
#include <atomic>
#include <cstdio>

#include "app_api/job_stub.h"
#include "app_api/jobs.h"
#include "timing.h"

using namespace marrowleaf;

int main() {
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
