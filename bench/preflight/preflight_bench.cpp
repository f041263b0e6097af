// The print preflight of a generated 300-page, 150,000-word book with its layout (50 pictures
// with placement records, 30 marked tables), timed next to the engine's compile and the PDF
// writer of the same document, and the PDF font scan alone next to the PDF writer.
#include <cstdio>

#include "compile_book.h"
#include "laid_out_book.h"
#include "timing.h"
#include "typeset/engine_base.h"
#include "typeset/marks.h"
#include "typeset/pdf.h"
#include "typeset/preflight.h"
#include "typeset/world.h"
#include "vellar_engine.h"

using namespace marrowleaf;
using namespace marrowleaf::typeset;

int main() {
  const bench::LaidOutBook book = bench::laid_out_book(1250, 30, 30, 50, 9);
  std::size_t words = 0;
  for (const auto& s : book.book.sections) {
    for (const auto& b : s.blocks) {
      if (const auto* p = b.get_if<model::Block::Paragraph>()) {
        const std::string text = model::plain_text(p->content);
        // Words are counted as spaces plus one, so "one two three" with its two spaces gives 3 and
        // an empty paragraph still gives 1. Only paragraphs directly in a section are counted.
        words += 1 + static_cast<std::size_t>(std::count(text.begin(), text.end(), ' '));
      }
    }
  }
  const bench::CompiledBook compiled = bench::compile_laid_out(book, 3);
  // Points into `compiled`, which must therefore outlive every use of `doc` below.
  const Document* doc = &compiled.document;
  const double compile = compiled.seconds;
  std::string pdf;
  const double write = bench::best_seconds(3, [&] {
    auto written = write_pdf(*doc, Sources{"classic", "", "", {}});
    if (!written.ok()) std::exit(1);
    // Each round replaces the bytes, and those of the last one are what the preflight and the font
    // scan read later. So this step must come before both.
    pdf = std::move(written).value();
  });
  // Marks and labels are read once outside the timed steps, so their cost is not part of the
  // preflight's figure.
  const LayoutMarks marks = read_marks(*doc);
  const std::vector<std::string> labels = page_labels(*doc, marks.body_start);
  PageSetup setup;
  // In inches the page is 6 by 9, with margins of 0.75 on all sides.
  setup.width_mm = 152.4f;
  setup.height_mm = 228.6f;
  setup.margin_inside = setup.margin_outside = setup.margin_top = setup.margin_bottom = 19.05;
  const std::optional<PageSetup> geometry = setup;
  const PreflightLayout layout{*doc, labels, marks.tables, marks.contents_pages, geometry,
                               model::PrintTarget{model::Retailer::Kdp, false}};
  std::size_t findings = 0;
  const double preflight = bench::best_seconds(5, [&] {
    findings = preflight_print(book.book, book.pictures, layout, pdf).size();
  });
  std::size_t fonts = 0;
  // The scan runs over the same PDF bytes that preflight_print was given, so its time can be set
  // against the writing of that PDF.
  const double scan = bench::best_seconds(5, [&] { fonts = scan_pdf_fonts(pdf, true).size(); });
  std::printf("preflight: %zu pages, %zu words, %zu tables, %zu pictures, PDF of %zu bytes; %zu findings, "
              "%zu fonts not embedded\n",
              doc->page_count(), words, marks.tables.size(), book.pictures.size(), pdf.size(), findings, fonts);
  std::printf("  compile (memo cache emptied, best of 3)  %9.1f ms\n", compile * 1000);
  std::printf("  write_pdf (best of 3)                    %9.1f ms\n", write * 1000);
  std::printf("  preflight_print (best of 5)              %9.1f ms\n", preflight * 1000);
  std::printf("  font scan (best of 5)                    %9.1f ms\n", scan * 1000);
  // If compiling took 800 ms, writing 200 ms and the preflight 50 ms, this would print 5.00 %.
  std::printf("  preflight / (compile + PDF)              %8.2f %%  (target: at most 10 %%)\n",
              preflight / (compile + write) * 100);
  std::printf("  scan / PDF                               %8.2f %%  (target: at most 2 %%)\n", scan / write * 100);
  return 0;
}
