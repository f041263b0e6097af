// Tests of the engine binding through its C header only: base and fonts, compiling from
// callbacks, diagnostics, PDF, rasterising, text runs and the release of borrowed data.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/memory_world.h"
#include "vellar_engine.h"

namespace {

using namespace vellar_test;

// Fixture for the tests that need a compiled document. The base is built once and shared by the
// whole suite, while each test brings its own files and its own result, so no document passes from
// one test to another.
class VellarCompile : public ::testing::Test {
 protected:
  // No font files are given, so the base holds the engine's default faces only, and text measures
  // do not depend on the fonts of the machine.
  static void SetUpTestSuite() { base_ = vellar_base_new(nullptr, 0); }
  static void TearDownTestSuite() { vellar_base_free(base_); }

  // Records the status without judging it, so that tests of failing sources can use it too. The
  // world struct is a local: it has to last only for the call.
  void compile(MemoryWorld& w, Compiled& c) {
    VellarWorld world = w.world();
    c.status = vellar_compile(base_, &world, &c.doc, &c.diags);
  }
  // Compiles a lone main source that must succeed.
  void compile_ok(const std::string& main, Compiled& c) {
    MemoryWorld w;
    w.add("/main.typ", main);
    compile(w, c);
    // A failed ASSERT leaves only this function, not the test that called it. Callers therefore
    // wrap the call in ASSERT_NO_FATAL_FAILURE, or they would go on with a null document.
    ASSERT_EQ(c.status, VELLAR_OK);
    ASSERT_NE(c.doc, nullptr);
  }
  // Joins the runs of a page in frame order with nothing between them. The loop needs no count, as
  // the getter returns false past the last run. The text is copied into the string before the runs
  // are freed, because the views die with them.
  static std::string all_text(const VellarDocument* doc, size_t page) {
    VellarTextRuns* runs = vellar_document_text_runs(doc, page);
    std::string all;
    VellarTextRun run{};
    for (size_t i = 0; vellar_text_runs_get(runs, i, &run); ++i) all += view(run.text);
    vellar_text_runs_free(runs);
    return all;
  }

  static VellarBase* base_;
};
VellarBase* VellarCompile::base_ = nullptr;

// One page of 200 by 100 points with a single word on it. Several tests rely on exactly this size,
// page count and text.
const char* kSmall = "#set page(width: 200pt, height: 100pt)\nMarrowleaf\n";

TEST(VellarEngine, VersionIs015) {
  std::string v = vellar_version();
  // rfind with position 0 can match only at the start, so this is a prefix test: any patch release
  // of 0.15 passes.
  EXPECT_EQ(v.rfind("0.15.", 0), 0u) << v;
}

TEST(VellarEngine, FaceCountReadsCollectionHeader) {
  struct Case {
    std::string bytes;
    uint32_t faces;
  };
  // The length is given because the literal holds NUL bytes; without it the string would end after
  // "ttcf". Bytes 8 to 11 are 0, 0, 0, 3, which read big-endian make 3 faces. The first case below
  // has 11 bytes, one short of a whole count, and falls back to 1.
  std::string ttc3("ttcf\0\2\0\0\0\0\0\3", 12);
  const Case cases[] = {
      {std::string("ttcf\0\2\0\0\0\0\0", 11), 1},  // too short for a count
      {ttc3, 3},
      {std::string("\0\1\0\0garbage!", 12), 1},
      {"", 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(vellar_font_face_count(reinterpret_cast<const uint8_t*>(c.bytes.data()),
                                     c.bytes.size()),
              c.faces);
  }
}

// Seventeen faces have the indexes 0 to 16, so 17 is the first one out of range and gives an empty
// name. The order matters as well: the first and last families are pinned.
TEST_F(VellarCompile, BaseHoldsTheSeventeenDefaultFaces) {
  ASSERT_EQ(vellar_base_font_count(base_), 17u);
  EXPECT_EQ(view(vellar_base_font_family(base_, 0)), "Libertinus Serif");
  EXPECT_EQ(view(vellar_base_font_family(base_, 16)), "DejaVu Sans Mono");
  EXPECT_EQ(view(vellar_base_font_family(base_, 17)), "");
}

TEST(VellarEngine, UnreadableFontFilesAreSkippedAndReleasedOnce) {
  // The counter and the bytes are static so that the lambda can use the counter without a capture;
  // only a lambda without captures converts to the plain function pointer the C struct needs.
  static std::atomic<int> released{0};
  static const uint8_t junk[] = "not a font at all";
  VellarData files[2] = {
      {junk, sizeof junk, [](void*) { released++; }, nullptr},
      {junk, sizeof junk, nullptr, nullptr},
  };
  VellarBase* base = vellar_base_new(files, 2);
  ASSERT_NE(base, nullptr);
  // Neither junk file adds a face, so the count stays at that of the default faces.
  EXPECT_EQ(vellar_base_font_count(base), 17u);
  vellar_base_free(base);
  // One release for two files: the second has no release function and is copied instead. The count
  // is read after the base is freed, so the test does not depend on whether the release comes
  // while building or while freeing.
  EXPECT_EQ(released.load(), 1);
}

TEST_F(VellarCompile, CompilesASourceServedByCallback) {
  Compiled c;
  ASSERT_NO_FATAL_FAILURE(compile_ok(kSmall, c));
  EXPECT_TRUE(c.list().empty());
  ASSERT_EQ(vellar_document_page_count(c.doc), 1u);
  double width = 0, height = 0;
  ASSERT_TRUE(vellar_document_page_size(c.doc, 0, &width, &height));
  EXPECT_DOUBLE_EQ(width, 200.0);
  EXPECT_DOUBLE_EQ(height, 100.0);
  // Pages are counted from 0, so index 1 is already past the end of a one-page document.
  EXPECT_FALSE(vellar_document_page_size(c.doc, 1, &width, &height));

  VellarBytes pdf{};
  VellarDiagnostics* pdf_diags = nullptr;
  ASSERT_EQ(vellar_document_pdf(c.doc, &pdf, &pdf_diags), VELLAR_OK);
  EXPECT_EQ(pdf_diags, nullptr);
  ASSERT_GT(pdf.len, 5u);
  EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(pdf.data), 5), "%PDF-");
  vellar_bytes_free(pdf);
}

// Pages whose text depends on the layout's answers: the page count in every footer and the page
// a later mark stands on. A start from another document answers all of them wrongly at first.
std::string answered_pages(int parts) {
  std::string main =
      "#set page(width: 200pt, height: 100pt, footer: context [p#counter(page).display() of "
      "#counter(page).final().first()])\n"
      "See page #context query(<end>).first().location().page().\n";
  // Each part opens a new page and the mark opens one more after the first page, so the document
  // has parts + 2 pages: 3 parts give 5 pages, and the first page reads "See page 5".
  for (int i = 0; i < parts; ++i) main += "#pagebreak() Part " + std::to_string(i) + "\n";
  main += "#pagebreak() #metadata(\"end\") <end> End\n";
  return main;
}

// Compiles the target once without a start as the reference, then again from each start, and
// compares every page's text with the reference. A wrong start may cost extra layout iterations
// but must not show in the result.
TEST_F(VellarCompile, ACompileFromEarlierAnswersSettlesOnTheLayoutOfItsOwnSources) {
  const std::string target = answered_pages(3);
  Compiled fresh;
  ASSERT_NO_FATAL_FAILURE(compile_ok(target, fresh));
  const size_t pages = vellar_document_page_count(fresh.doc);
  ASSERT_EQ(pages, 5u);
  ASSERT_NE(all_text(fresh.doc, 0).find("See page 5"), std::string::npos) << all_text(fresh.doc, 0);

  struct Case {
    const char* name;
    std::string start;  // the sources the start's answers come from; empty: no start
    uint32_t flags;
  };
  // The starts err in both directions: the target has 5 pages, the others 3, 10 and 1. The last
  // has no <end> mark, so its answers hold nothing for the query to find.
  const Case cases[] = {
      {"no start, memo aged per iteration", "", VELLAR_COMPILE_AGE_ITERATIONS},
      {"its own answers", target, 0},
      {"fewer pages", answered_pages(1), 0},
      {"more pages, memo aged per iteration", answered_pages(8), VELLAR_COMPILE_AGE_ITERATIONS},
      {"no mark at all", kSmall, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VellarIntrospection* start = nullptr;
    // With empty sources start stays null, which is the plain compile apart from the flag.
    if (!c.start.empty()) {
      Compiled earlier;
      ASSERT_NO_FATAL_FAILURE(compile_ok(c.start, earlier));
      start = vellar_document_introspection(earlier.doc);
      ASSERT_NE(start, nullptr);
    }  // the earlier document is freed here: its answers outlive it
    // Twice from the same start: a compile does not change what it starts from.
    for (int round = 0; round < 2; ++round) {
      MemoryWorld w;
      w.add("/main.typ", target);
      VellarWorld world = w.world();
      Compiled from;
      from.status = vellar_compile_from(base_, &world, start, c.flags, &from.doc, &from.diags);
      ASSERT_EQ(from.status, VELLAR_OK);
      // Equal counts show that a wrong start leaves no additional warning behind.
      EXPECT_EQ(from.list().size(), fresh.list().size());
      ASSERT_EQ(vellar_document_page_count(from.doc), pages);
      for (size_t page = 0; page < pages; ++page) {
        EXPECT_EQ(all_text(from.doc, page), all_text(fresh.doc, page)) << "page " << page;
      }
    }
    // Freed only after both rounds, since both compiles read from it.
    vellar_introspection_free(start);
  }
  EXPECT_EQ(vellar_document_introspection(nullptr), nullptr);
}

TEST_F(VellarCompile, RendersAPageIntoRgba) {
  Compiled c;
  ASSERT_NO_FATAL_FAILURE(compile_ok(kSmall, c));
  VellarImage image{};
  ASSERT_EQ(vellar_document_render(c.doc, 0, 2.0, &image), VELLAR_OK);
  EXPECT_EQ(image.width, 400u);
  EXPECT_EQ(image.height, 200u);
  // Scale 2 doubles both sides of the 200 by 100 point page: 400 * 200 pixels at 4 bytes each are
  // 320,000 bytes, with no padding between rows.
  ASSERT_EQ(image.pixels.len, size_t{400} * 200 * 4);
  size_t dark = 0;
  for (size_t i = 0; i < image.pixels.len; i += 4) {
    // Counts opaque pixels with a low red value, which on a white page can come only from the
    // black text. The limit below is loose, because the exact number depends on how the glyph
    // edges are smoothed.
    if (image.pixels.data[i] < 128 && image.pixels.data[i + 3] == 255) ++dark;
  }
  EXPECT_GT(dark, 50u);
  EXPECT_EQ(image.pixels.data[3], 255);  // opaque white page
  vellar_bytes_free(image.pixels);

  // The last scale is positive and finite but too large: 1e6 would make 2e8 by 1e8 pixels, far
  // beyond the limit of 2^28.
  const double bad_scales[] = {0.0, -1.0, std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::quiet_NaN(), 1e6};
  for (double scale : bad_scales) {
    VellarImage none{};
    EXPECT_EQ(vellar_document_render(c.doc, 0, scale, &none), VELLAR_INVALID) << scale;
    // A refused render leaves the pixels null, so there is nothing to free.
    EXPECT_EQ(none.pixels.data, nullptr);
  }
  VellarImage none{};
  EXPECT_EQ(vellar_document_render(c.doc, 1, 1.0, &none), VELLAR_INVALID);
}

TEST_F(VellarCompile, RendersPremultipliedPixelsOnRequest) {
  // A half-transparent red square on a transparent page: premultiplied red equals alpha,
  // straight red is full.
  Compiled c;
  ASSERT_NO_FATAL_FAILURE(compile_ok(
      "#set page(width: 10pt, height: 10pt, margin: 0pt, fill: none)\n"
      "#place(rect(width: 10pt, height: 10pt, fill: rgb(255, 0, 0, 128), stroke: none))\n",
      c));
  VellarImage pre{}, straight{};
  ASSERT_EQ(vellar_document_render_premultiplied(c.doc, 0, 1.0, &pre), VELLAR_OK);
  ASSERT_EQ(vellar_document_render(c.doc, 0, 1.0, &straight), VELLAR_OK);
  ASSERT_EQ(pre.pixels.len, straight.pixels.len);
  ASSERT_EQ(pre.pixels.len, size_t{10} * 10 * 4);
  // Byte offset of the pixel in row 5, column 5: 55 pixels of 4 bytes, so 220. It lies well inside
  // the square, away from its edges.
  const std::size_t mid = (5 * 10 + 5) * 4;
  EXPECT_EQ(pre.pixels.data[mid + 3], 128);
  // Full red times its alpha: 255 * 128 / 255 = 128. The straight picture keeps 255 and leaves the
  // alpha to whoever blends it.
  EXPECT_EQ(pre.pixels.data[mid], 128);
  EXPECT_EQ(straight.pixels.data[mid], 255);
  EXPECT_EQ(straight.pixels.data[mid + 3], 128);
  vellar_bytes_free(pre.pixels);
  vellar_bytes_free(straight.pixels);
  VellarImage none{};
  EXPECT_EQ(vellar_document_render_premultiplied(c.doc, 1, 1.0, &none), VELLAR_INVALID);
}

TEST_F(VellarCompile, TextRunsHoldTheWord) {
  Compiled c;
  ASSERT_NO_FATAL_FAILURE(compile_ok(kSmall, c));
  VellarTextRuns* runs = vellar_document_text_runs(c.doc, 0);
  ASSERT_NE(runs, nullptr);
  ASSERT_EQ(vellar_text_runs_count(runs), 1u);
  VellarTextRun run{};
  ASSERT_TRUE(vellar_text_runs_get(runs, 0, &run));
  EXPECT_EQ(view(run.text), "Marrowleaf");
  EXPECT_DOUBLE_EQ(run.size, 11.0);  // the engine's default text size
  // The position depends on margins and font metrics, so these checks only require that the run
  // starts inside the page, has a plausible width and ends before the right edge at 200 points.
  EXPECT_GT(run.x, 0.0);
  EXPECT_GT(run.y, 0.0);
  EXPECT_LT(run.y, 100.0);
  EXPECT_GT(run.advance, 20.0);
  EXPECT_LT(run.x + run.advance, 200.0);
  EXPECT_FALSE(vellar_text_runs_get(runs, 1, &run));
  vellar_text_runs_free(runs);
  // A missing page gives a null handle, unlike a run index past the end, which gives false.
  EXPECT_EQ(vellar_document_text_runs(c.doc, 1), nullptr);
}

// How wide justification set a run's spaces against the font's own: a word alone has none, a
// line ending where it was set has its natural spaces, a line stretched to the edge wider ones.
TEST_F(VellarCompile, TextRunsTellHowWideTheirSpacesAreSet) {
  Compiled c;
  ASSERT_NO_FATAL_FAILURE(compile_ok("#set page(width: 200pt, height: auto, margin: 10pt)\n#set par(justify: true)\n"
                                     "Alone\n\nshort line here\n\nstretched out #linebreak(justify: true) end\n",
                                     c));
  VellarTextRuns* runs = vellar_document_text_runs(c.doc, 0);
  std::map<std::string, double> widths;
  VellarTextRun run{};
  // The key is a copy of the run's text, as the views end when the runs are freed below. Runs with
  // equal text would overwrite each other, so the three lines are worded differently.
  for (std::size_t i = 0; vellar_text_runs_get(runs, i, &run); ++i) widths[std::string(view(run.text))] = run.space_width;
  vellar_text_runs_free(runs);
  // Needed before the lookup: operator[] adds a missing key with the value 0.0, and the next check
  // would then pass although the run was never found.
  ASSERT_EQ(widths.count("Alone"), 1u);
  EXPECT_EQ(widths["Alone"], 0.0);
  EXPECT_NEAR(widths["short line here"], 1.0, 0.01);
  ASSERT_EQ(widths.count("stretched out"), 1u);
  // The line is 180 points wide (200 less two margins of 10) and its one space takes up all the
  // room the two words leave, hence many times its natural width.
  EXPECT_GT(widths["stretched out"], 5.0);
}

TEST_F(VellarCompile, SyntaxErrorPointsIntoItsLine) {
  const std::string text = "First line\n#let = 5\nLast line\n";
  MemoryWorld w;
  w.add("/main.typ", text);
  Compiled c;
  compile(w, c);
  ASSERT_EQ(c.status, VELLAR_FAILED);
  EXPECT_EQ(c.doc, nullptr);
  auto diags = c.list();
  // Only the first error is examined, and its wording is left open; the test is about where it
  // points.
  ASSERT_FALSE(diags.empty());
  const auto& d = diags[0];
  EXPECT_EQ(d.severity, VELLAR_ERROR);
  EXPECT_FALSE(view(d.message).empty());
  ASSERT_TRUE(d.span.has_file);
  EXPECT_EQ(view(d.span.file.path), "/main.typ");
  EXPECT_EQ(view(d.span.file.package), "");
  ASSERT_TRUE(d.span.has_range);
  // The first line has 10 characters and a newline, so the second starts at byte 11 and its
  // newline stands at byte 19. The reported range must lie within 11 to 19.
  const size_t line_start = text.find('\n') + 1, line_end = text.find('\n', line_start);
  EXPECT_GE(d.span.start, line_start);
  EXPECT_LE(d.span.end, line_end);
  EXPECT_LE(d.span.start, d.span.end);
}

TEST_F(VellarCompile, MissingImportGivesNotFound) {
  MemoryWorld w;
  w.add("/main.typ", "#import \"lib/missing.typ\": thing\n");
  Compiled c;
  compile(w, c);
  ASSERT_EQ(c.status, VELLAR_FAILED);
  auto diags = c.list();
  ASSERT_EQ(diags.size(), 1u);
  // The path is worded without its leading slash, and the error points at the import in the main
  // source, not at the file that was not found.
  EXPECT_EQ(view(diags[0].message), "file not found (searched at lib/missing.typ)");
  EXPECT_EQ(view(diags[0].span.file.path), "/main.typ");
  EXPECT_TRUE(diags[0].span.has_range);
}

TEST_F(VellarCompile, PackageFilesAreAskedByPackageId) {
  MemoryWorld w;
  w.add("/main.typ", "#import \"@vellar/demo:1.0.0\": greet\n#greet()\n");
  // The package's files have the same kind of rooted paths as the project's and differ only by the
  // package id. The manifest's entrypoint is what leads the engine to /lib.typ.
  w.add("/typst.toml",
        "[package]\nname = \"demo\"\nversion = \"1.0.0\"\nentrypoint = \"lib.typ\"\n",
        "@vellar/demo:1.0.0");
  w.add("/lib.typ", "#let greet() = [Hello from a package]\n#let broken() = 1 + \"a\"\n",
        "@vellar/demo:1.0.0");
  Compiled c;
  compile(w, c);
  ASSERT_EQ(c.status, VELLAR_OK) << (c.list().empty() ? "" : view(c.list()[0].message));

  // An error inside the package names the package's file, with a trace back to the call.
  w.files[{"", "/main.typ"}] = "#import \"@vellar/demo:1.0.0\": broken\n#broken()\n";
  Compiled bad;
  compile(w, bad);
  ASSERT_EQ(bad.status, VELLAR_FAILED);
  auto diags = bad.list();
  ASSERT_EQ(diags.size(), 1u);
  EXPECT_EQ(view(diags[0].span.file.package), "@vellar/demo:1.0.0");
  EXPECT_EQ(view(diags[0].span.file.path), "/lib.typ");
  // The error is reported where it happens, inside the package, so the trace entry is the only
  // link back to the user's own line.
  ASSERT_EQ(diags[0].trace_count, 1u);
  VellarStr text{};
  VellarSpan span{};
  ASSERT_TRUE(vellar_diagnostics_trace(bad.diags, 0, 0, &text, &span));
  EXPECT_EQ(view(text), "while calling `broken`");
  EXPECT_EQ(view(span.file.path), "/main.typ");
}

TEST_F(VellarCompile, TodayComesFromTheCallback) {
  Compiled c;
  ASSERT_NO_FATAL_FAILURE(compile_ok("#datetime.today().display()", c));
  // The whole page text is compared, so the test world has to answer this fixed date; a real clock
  // would fail here.
  EXPECT_EQ(all_text(c.doc, 0), "2026-01-01");
}

TEST_F(VellarCompile, BorrowedFilesAreReleasedOnceAfterEviction) {
  MemoryWorld w;
  // Files are now lent with a release function instead of being copied, and the world counts the
  // releases.
  w.borrow = true;
  w.add("/main.typ", "#set page(width: 120pt, height: 120pt)\n#image(\"/pic.svg\", width: 100pt)\n");
  w.add("/pic.svg",
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">"
        "<rect width=\"10\" height=\"10\" fill=\"red\"/></svg>");
  {
    // The inner scope frees the document before the eviction. A living document may still hold the
    // picture's bytes, and its release would then not have been counted yet.
    Compiled c;
    compile(w, c);
    ASSERT_EQ(c.status, VELLAR_OK);
    VellarBytes pdf{};
    VellarDiagnostics* none = nullptr;
    ASSERT_EQ(vellar_document_pdf(c.doc, &pdf, &none), VELLAR_OK);
    vellar_bytes_free(pdf);
  }
  // Age 0 drops whatever the latest compile did not use and leaves the rest to age. Two files were
  // lent, so two releases are expected: fewer would mean a leak, more a double release.
  vellar_evict(0);
  // The source is copied into the engine's own text at once; the picture is kept until the
  // memo cache lets it go.
  EXPECT_EQ(w.releases.load(), 2);
}

TEST(VellarEngine, NullArgumentsAreRefused) {
  VellarDocument* doc = nullptr;
  VellarDiagnostics* diags = nullptr;
  // Even a refused call sets the diagnostics, here with one entry, so the list has to be freed on
  // this path too.
  EXPECT_EQ(vellar_compile(nullptr, nullptr, &doc, &diags), VELLAR_INVALID);
  EXPECT_EQ(doc, nullptr);
  EXPECT_EQ(vellar_diagnostics_count(diags), 1u);
  vellar_diagnostics_free(diags);
  EXPECT_EQ(vellar_document_page_count(nullptr), 0u);
  VellarBytes pdf{};
  // Cleared because the pointer still refers to the list freed above; if the next call left it
  // untouched, that list would be freed twice.
  diags = nullptr;
  EXPECT_EQ(vellar_document_pdf(nullptr, &pdf, &diags), VELLAR_INVALID);
  vellar_diagnostics_free(diags);
}

}  // namespace
