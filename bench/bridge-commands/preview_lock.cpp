// bench-preview-lock: preview_render from its arguments to its answer, through the dispatcher on
// the calling thread, at 15,000 and at 150,000 words (best of many rounds). The command holds the
// workspace lock only to take the book, the pictures and the print target by reference, so its
// time, and the lock time within it, must not grow with the book: target ratio <= 1.2. The job
// thread runs the stand-in engine, held at a gate so that it never competes for the processor.
#include <cstdio>
#include <memory>
#include <string>

#include "app_api/job_stub.h"
#include "app_api/jobs.h"
#include "app_api/workspace.h"
#include "bridge/dispatch.h"
#include "bridge/job_events.h"
#include "bridge/stand_ins.h"
#include "generated_novel.h"
#include "model/json_text.h"
#include "timing.h"

namespace {

using namespace marrowleaf;
namespace json = model::json;

// Seconds per preview_render call on a book of about `words` words.
double preview_render_seconds(std::size_t words) {
  desktop::StateSet<desktop::NullLog> set;
  desktop::InlineTaskRunner runner;
  auto engine = std::make_shared<app::StubJobEngine>();
  auto jobs = app::start_job_thread(desktop::job_event_sender(nullptr, set.log, set.diagnostics),
                                    app::kPageCacheBudget, engine);
  if (!jobs) {
    std::fprintf(stderr, "the job thread did not start\n");
    return 0;
  }
  set.backend.jobs.emplace(std::move(jobs).value());
  {
    bench::NovelShape shape;
    shape.words = words;
    model::ProjectFile file;
    file.book = bench::generated_novel(false, shape);
    file.book.metadata.title = "stub:gate:held";  // the first job waits there; later ones replace each other
    app::install_project(set.backend.workspace, std::nullopt, std::move(file), true);
  }
  const json::Value args = *json::parse(R"({"pages":[0,1,2,3],"scale":1.0})");
  constexpr int kCalls = 2000;
  desktop::Answer last;
  const double seconds = bench::best_seconds(7, [&] {
    for (int i = 0; i < kCalls; ++i) {
      desktop::Call call{"preview_render", args, nullptr, [&](desktop::Answer a) { last = std::move(a); }};
      desktop::invoke_handler(set.states, runner, call);
    }
  });
  if (last.kind != desktop::Answer::Kind::Json) std::fprintf(stderr, "preview_render did not answer a job number\n");
  std::size_t sections = set.backend.workspace.project->book->sections.size();
  std::printf("  %zu words: %zu sections, last job %s\n", words, sections, last.text.c_str());
  engine->open_all_gates();
  set.backend.jobs.reset();
  return seconds / kCalls;
}

}  // namespace

int main() {
  const double small = preview_render_seconds(15000);
  const double large = preview_render_seconds(150000);
  std::printf("preview_render, arguments to answer (the workspace lock inside):\n");
  std::printf("  %-22s %9.2f us\n", "15,000 words", small * 1e6);
  std::printf("  %-22s %9.2f us\n", "150,000 words", large * 1e6);
  std::printf("  ratio 150k/15k          %9.2f   (target <= 1.2)\n", large / small);
  return 0;
}
