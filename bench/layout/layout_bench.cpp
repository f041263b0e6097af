// Compiles a generated 300-page book (prose with soft hyphens, 30 marked tables, 50 pictures
// with placement records) and times every layout view over all its pages next to the compile:
// marks and page labels, page-end words, hyphen runs, table overlaps, picture frames with their
// notes and page extents.
#include <chrono>
#include <algorithm>
#include <cstdio>

#include "compile_book.h"
#include "laid_out_book.h"
#include "timing.h"
#include "typeset/engine_base.h"
#include "typeset/layout.h"
#include "typeset/marks.h"
#include "typeset/preflight_pages.h"
#include "typeset/world.h"
#include "vellar_engine.h"

using namespace marrowleaf;
using namespace marrowleaf::typeset;

int main() {
  const bench::LaidOutBook book = bench::laid_out_book(1030, 30, 30, 50);
  const bench::CompiledBook compiled = bench::compile_laid_out(book, 3);
  const Document* doc = &compiled.document;
  const double compile = compiled.seconds;
  PageSetup setup;
  setup.width_mm = 152.4f;
  setup.height_mm = 228.6f;
  setup.margin_inside = setup.margin_outside = setup.margin_top = setup.margin_bottom = 19.05;
  const std::optional<PageSetup> geometry = setup;
  std::size_t words = 0, runs = 0, overlaps = 0, frames = 0, notes = 0, tables = 0, printed = 0, labelled = 0;
  // The fastest time of each step over the rounds: marks and labels, the page walks, the text views.
  double step_best[3] = {1e30, 1e30, 1e30};
  const double views = bench::best_seconds(7, [&] {
    auto t0 = std::chrono::steady_clock::now();
    const LayoutMarks marks = read_marks(*doc);
    const auto labels = page_labels(*doc, marks.body_start);
    auto t1 = std::chrono::steady_clock::now();
    const LayoutInput input{*doc, marks.tables, geometry};
    const FramesAndExtents pages = frames_and_extents(input);
    auto t2 = std::chrono::steady_clock::now();
    words = page_end_words(input).size();
    words += pages_ending_on_hyphen(input).size();
    runs = hyphen_run_pages(input).size();
    overlaps = table_overlap_pages(input).size();
    auto t3 = std::chrono::steady_clock::now();
    const std::chrono::steady_clock::time_point marks_at[4] = {t0, t1, t2, t3};
    for (int i = 0; i < 3; ++i)
      step_best[i] = std::min(step_best[i], std::chrono::duration<double>(marks_at[i + 1] - marks_at[i]).count());
    frames = pages.frames.frames.size();
    notes = 0;
    for (const PictureFrame& f : pages.frames.frames) notes += placement_note(f).has_value();
    printed = 0;
    for (const PageExtents& e : pages.extents) printed += e.printed;
    tables = marks.tables.size();
    labelled = labels.size();
  });
  std::printf("layout views: %zu pages (%zu labelled, %zu printed), %zu tables, %zu pictures (%zu notes), "
              "%zu page-end words (twice), %zu hyphen-run pages, %zu overlap pages\n",
              doc->page_count(), labelled, printed, tables, frames, notes, words, runs, overlaps);
  std::printf("  compile (memo cache emptied, best of 3)  %9.1f ms\n", compile * 1000);
  std::printf("  all views over all pages (best of 7)     %9.1f ms\n", views * 1000);
  std::printf("  views / compile                          %8.2f %%  (target: at most 5 %%)\n", views / compile * 100);
  std::printf("  of which: marks and labels %.1f ms, page walks (pictures, extents, texts) %.1f ms, "
              "text views %.1f ms\n", step_best[0] * 1000, step_best[1] * 1000, step_best[2] * 1000);
  return 0;
}
