// Whole books through the source builder: main.typ and params.typ against their goldens
// (MLF_UPDATE_GOLDENS=1 rewrites them), compiled with a permissive stand-in theme (and with the
// built-in themes once their sources ship), equal output from two threads, and the deepest book
// the reader accepts.
#include "typeset/sources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "base/unicode.h"
#include "model/book_json.h"
#include "model/json_text.h"
#include "typeset/engine_base.h"
#include "typeset/geometry.h"
#include "typeset/world.h"

namespace marrowleaf::typeset {
namespace {

namespace json = model::json;

// The name is joined to the fixtures folder as it stands, so it may climb out of it: the
// "everything" case starts with "../" to borrow a book from the model's own tests.
std::string fixture_path(const std::string& name) { return std::string(MLF_FIXTURES) + "/" + name; }

// Binary mode keeps line endings as they are on disk, which the goldens need because they are
// compared byte for byte. An empty file gives an empty string; nothing comes back when the file
// cannot be opened.
std::optional<std::string> read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A missing file, bad JSON and a book the reader refuses all end in the same empty result, so
// callers learn that loading failed but not at which step.
std::optional<model::Book> read_book_file(const std::string& path) {
  auto text = read_text(path);
  if (!text) return std::nullopt;
  auto value = json::parse(*text);
  if (!value) return std::nullopt;
  auto book = model::read_book(*value);
  if (!book) return std::nullopt;
  return std::move(*book);
}

// The rows of cases() fill these fields by position, so a new field belongs at the end or every
// longer row shifts. An ending pairs the last text of a page with the length of the broken word's
// piece in it: {"voller Fra", 3} means "Fra".
struct Case {
  const char* name;
  const char* book;  // under the fixtures folder
  std::optional<model::Retailer> retailer;
  bool bleed = false;
  std::uint64_t pages = 0;
  std::optional<PreviewWindow> window;
  std::vector<PageEndWord> endings;
};

// Named by the book in test listings (instead of a dump of the case's bytes).
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// Built on the first call, so the list is ready whenever test registration asks for it. Each name
// is also the stem of two golden files, which lets several rows share one book and still keep
// separate goldens. EqualFromTwoThreads picks a row by index, so new rows are best added at the
// end.
const std::vector<Case>& cases() {
  static const std::vector<Case> all{
      {"front-matter", "generate/front-matter.book.json", model::Retailer::Kdp, false, 100},
      {"german", "generate/german.book.json"},
      {"german-protected", "generate/german.book.json", std::nullopt, false, 0, std::nullopt,
       {{"voller Fra", 3}, {"Ein Wun", 3}, {"Noch ein Ka", 2}}},
      {"pictures", "generate/pictures.book.json", model::Retailer::Bod, true, 400},
      {"tables-lists", "generate/tables-lists.book.json"},
      {"strips", "generate/strips-window.book.json", model::Retailer::IngramSpark},
      {"strips-window", "generate/strips-window.book.json", std::nullopt, false, 0, PreviewWindow{1, 3, 17}},
      {"columns", "generate/columns.book.json"},
      {"subheadings", "generate/subheadings.book.json"},
      {"everything", "../../../model/tests/fixtures/records/everything.json", model::Retailer::Generic, true},
  };
  return all;
}

// A design that does not resolve gives empty sources instead of a test failure here; the callers'
// checks on the theme or the text then report it.
Sources generate(const Case& c, const model::Book& book) {
  auto design = resolve_design(book.style);
  if (!design) return {};
  // The geometry reads the design, so it has to be computed before the design is moved into
  // build_sources.
  const PageSetup setup = page_geometry(*design, c.bleed, c.retailer, c.pages, book.style.trim.width_mm,
                                        book.style.trim.height_mm);
  TypesetOptions options;
  options.preview_window = c.window;
  return build_sources(book, std::move(*design), setup, options, c.endings);
}

void expect_golden(const std::string& name, const std::string& actual) {
  const std::string path = fixture_path("generate/golden/" + name);
  // The value must be exactly "1"; unset, empty or "0" still compares. An update run returns
  // before any comparison, so its passing says nothing about the text.
  if (const char* update = std::getenv("MLF_UPDATE_GOLDENS"); update && std::string(update) == "1") {
    std::ofstream(path, std::ios::binary) << actual;
    return;
  }
  auto expected = read_text(path);
  // The assertion leaves this helper and not the calling test, so a missing main golden does not
  // stop the params golden from being checked.
  ASSERT_TRUE(expected) << "missing golden " << path << " (run with MLF_UPDATE_GOLDENS=1)";
  EXPECT_EQ(*expected, actual) << "golden " << path << " differs (MLF_UPDATE_GOLDENS=1 rewrites it)";
}

// Compiles the sources with a theme text; the first error, or nothing.
std::optional<std::string> compile_error(const Sources& sources, std::string_view theme) {
  BookWorld world(engine_base(), make_generated_sources(sources.main, sources.params, theme), {});
  CompileOutcome out = compile_world(world);
  // A finished document counts as success even if diagnostics came with it. Otherwise the world is
  // still needed, since its sources are used to put the diagnostics into words.
  if (out.document) return std::nullopt;
  return engine_diagnostics_text(world.sources(), out.diagnostics);
}

// True while the main text names the strip library and the library does not hold that path. Once
// it does, this turns false and the real file is compiled without a change to the tests.
bool needs_strip_library(const Sources& sources) {
  return sources.main.find("/lib/edge-strip.typ") != std::string::npos &&
         std::none_of(library_sources().begin(), library_sources().end(),
                      [](const Source& s) { return s.path() == "/lib/edge-strip.typ"; });
}

class Generate : public ::testing::TestWithParam<Case> {};

TEST_P(Generate, MatchesGoldensAndCompilesWithTheStandInTheme) {
  const Case& c = GetParam();
  auto book = read_book_file(fixture_path(c.book));
  ASSERT_TRUE(book) << c.book;
  const Sources sources = generate(c, *book);
  // Besides the theme name, this catches a design that did not resolve, because generate() then
  // returns default sources.
  EXPECT_EQ(sources.theme, book->style.theme);
  expect_golden(std::string(c.name) + ".main.typ", sources.main);
  expect_golden(std::string(c.name) + ".params.typ", sources.params);
  EXPECT_TRUE(base::unicode::is_valid_utf8(sources.main));

  auto stand_in = read_text(fixture_path("generate/stand-in-theme.typ"));
  ASSERT_TRUE(stand_in);
  // The replacement below works on a copy, so the goldens are compared with the text exactly as
  // the builder wrote it.
  Sources compiled = sources;
  if (needs_strip_library(sources)) {
    // Until the library's edge-strip file ships, a stand-in of its one function takes its place.
    const std::string import = "#import \"/lib/edge-strip.typ\": _strip-margins\n";
    // The import has to be spelled exactly as the builder writes it: if find() missed, replace()
    // would throw. The function put in its place takes any arguments and returns the body
    // unchanged.
    compiled.main.replace(compiled.main.find(import), import.size(), "#let _strip-margins(..args) = body => body\n");
  }
  const auto error = compile_error(compiled, *stand_in);
  // The message is evaluated on failure alone, so the empty optional of a successful compile is
  // not dereferenced.
  EXPECT_FALSE(error) << *error;
}

// Once a built-in theme ships its Typst source, every fixture compiles with it too.
TEST_P(Generate, CompilesWithEveryShippedTheme) {
  const Case& c = GetParam();
  auto book = read_book_file(fixture_path(c.book));
  ASSERT_TRUE(book);
  auto themes = built_in_themes();
  ASSERT_TRUE(themes);
  for (const Theme& theme : *themes) {
    // A theme without source is passed over, so with no sources at all the test passes without
    // compiling anything.
    if (theme.typst_source.empty()) continue;
    model::Book styled = *book;
    styled.style.theme = theme.id;
    // Sources are generated anew for each theme, since the design and the page geometry follow
    // from the theme id.
    const auto error = compile_error(generate(c, styled), theme.typst_source);
    EXPECT_FALSE(error) << theme.id << ": " << *error;
  }
}

INSTANTIATE_TEST_SUITE_P(Books, Generate, ::testing::ValuesIn(cases()),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           // Test names may hold letters, digits and underscores, so
                           // "front-matter" is listed as "front_matter". Two cases differing just
                           // in that character would clash.
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

TEST(GenerateSources, EqualFromTwoThreads) {
  // Index 3 is "pictures", which has a retailer, bleed and 400 pages.
  const Case& c = cases()[3];
  auto book = read_book_file(fixture_path(c.book));
  ASSERT_TRUE(book);
  Sources a, b;
  // Both threads read the same book and case, and each writes its own result, so any difference
  // would come from state inside the builder. The later run on one thread catches two results that
  // agree but are both disturbed.
  std::thread ta([&] { a = generate(c, *book); });
  std::thread tb([&] { b = generate(c, *book); });
  ta.join();
  tb.join();
  EXPECT_EQ(a.main, b.main);
  EXPECT_EQ(a.params, b.params);
  const Sources again = generate(c, *book);
  EXPECT_EQ(a.main, again.main);
}

TEST(GenerateSources, WarningsAndSectionHeads) {
  auto book = read_book_file(fixture_path("generate/strips-window.book.json"));
  ASSERT_TRUE(book);
  // An unknown theme is not an error: the design still resolves, falling back to "classic" with a
  // warning. The unknown section parameter accounts for a second warning.
  book->style.theme = "no-such-theme";
  book->sections[0].style.emplace("no-such-param", json::Value(true));
  auto design = resolve_design(book->style);
  ASSERT_TRUE(design);
  const Sources sources = build_sources(*book, *design, PageSetup{}, {}, {});
  // This must stop the test, because front() on an empty list is undefined.
  ASSERT_GE(sources.warnings.size(), 2u);
  EXPECT_EQ(warning_kind(sources.warnings.front()), "unknown-theme");
  EXPECT_EQ(sources.theme, "classic");
}

// The deepest book the reader accepts: quotations in quotations, each holding emphasis in
// emphasis, generates without trouble.
TEST(GenerateSources, DeepestReadableBook) {
  std::optional<model::Book> deepest;
  // Counts down and stops at the first book that both parses and reads. Halving gives 70
  // quotations and 70 emphases at 140; an odd depth repeats the even one below it, 139 and 138
  // both giving 69.
  for (int depth = 140; depth > 0 && !deepest; --depth) {
    std::string runs = R"({"type": "text", "text": "deep"})";
    // The text is wrapped from the inside out, each pass adding an object and an array to the JSON
    // nesting.
    for (int i = 0; i < depth / 2; ++i) runs = R"({"type": "emphasis", "content": [)" + runs + "]}";
    std::string blocks = R"({"type": "paragraph", "content": [)" + runs + "]}";
    for (int i = 0; i < depth / 2; ++i) blocks = R"({"type": "block-quote", "blocks": [)" + blocks + "]}";
    const std::string text = R"({"format_version": 2, "metadata": {"title": "D", "authors": [], "lang": "en"},
      "sections": [{"kind": "chapter", "numbering": {"type": "auto"}, "blocks": [)" + blocks + R"(]}],
      "style": {"theme": "classic", "trim": {"width_mm": 152.4, "height_mm": 228.6}, "params": {}}})";
    auto value = json::parse(text);
    if (!value) continue;
    auto book = model::read_book(*value);
    if (book) deepest = std::move(*book);
  }
  ASSERT_TRUE(deepest);
  // The case supplies default settings; generate() does not use its name or path.
  const Sources sources = generate(Case{"deep", ""}, *deepest);
  EXPECT_NE(sources.main.find("#block-quote[\n#block-quote[\n"), std::string::npos);
  EXPECT_NE(sources.main.find("#emph[#emph[#\"deep\"]"), std::string::npos);
}

}  // namespace
}  // namespace marrowleaf::typeset
