// Tests of the engine world: sources and files by id, the placeholder for pictures, the font
// and date operations, the picture cache and the damaged-picture test, and compiles through it.
#include "typeset/world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>

#include "base/base64.h"
#include "model/picture.h"
#include "support/lying_pictures.h"
#include "typeset/engine_base.h"
#include "typeset/fonts.h"
#include "typeset/png.h"

namespace marrowleaf::typeset {
namespace {

// Put before the markup of the short compile tests. The page is large enough for their few lines,
// so the walks below need to look only at page 0.
const std::string kWorldPage = "#set page(width: 200pt, height: 200pt, margin: 10pt)\n";
// Pictures reach the engine as bytes read without encoding, so their format comes from the data.

BookWorld world_of(std::string main, std::vector<PictureView> pictures = {}) {
  // The parameters are an empty Typst dictionary, written (:), and the theme source is empty, so a
  // test's markup runs without any design.
  return BookWorld(engine_base(), make_generated_sources(main, "#let params = (:)\n", ""),
                   std::move(pictures));
}

// Gives the text of the first diagnostic, or an empty string when there is none, so it can also be
// printed after a success.
std::string first_error(const CompileOutcome& out) {
  return out.diagnostics.empty() ? "" : out.diagnostics.front().message;
}

TEST(EngineBase, HoldsDefaultThenOwnFontsAndThePlaceholder) {
  const EngineBase& base = engine_base();
  ASSERT_GE(base.font_count(), 17u);
  // Indexes 0 and 16 are the first and last of the 17 default fonts, so these two lines fix where
  // that block begins and ends.
  EXPECT_EQ(base.font_family(0), "Libertinus Serif");
  EXPECT_EQ(base.font_family(16), "DejaVu Sans Mono");
  if (base.font_count() > 17) {  // the own fonts ship once scripts/install-deps fetched them
    // The 31 own fonts follow the defaults at indexes 17 to 47, which is why the last one is
    // looked up at 17 + 30.
    EXPECT_EQ(base.font_count(), 17u + 31u);
    EXPECT_EQ(base.font_family(17), "EB Garamond");
    EXPECT_EQ(base.font_family(17 + 30), "Source Sans 3");
  }
  for (const auto& font : own_font_files()) {
    // Each own font file must carry its licence text; the path in the message names the one that
    // does not.
    EXPECT_NE(font.licence.find("SIL Open Font License"), std::string_view::npos) << font.path;
  }
  // Four lines, each ended by a line feed, that the engine's own reader takes.
  const std::string_view svg = base.placeholder();
  EXPECT_EQ(svg.size(), 256u);
  EXPECT_EQ(std::count(svg.begin(), svg.end(), '\n'), 4);
  EXPECT_EQ(svg.back(), '\n');
  // False means not damaged. A placeholder that failed this test could not stand in for other
  // pictures.
  EXPECT_FALSE(sniff_picture("placeholder.svg", svg));
  // A second call must return the same object, since the fonts and caches are shared through it.
  EXPECT_EQ(&engine_base(), &base);
}

TEST(BookWorld, SourcesAndFilesById) {
  BookWorld w = world_of("= Main\n");
  ASSERT_NE(w.source("", "/main.typ"), nullptr);
  EXPECT_EQ(w.source("", "/main.typ")->text(), "= Main\n");
  EXPECT_EQ(w.source("", "/params.typ")->path(), "/params.typ");
  EXPECT_NE(w.source("", "/theme.typ"), nullptr);
  EXPECT_EQ(w.source("", "/lib/missing.typ"), nullptr);
  // A source is found by package and path together, so the book's /main.typ does not exist inside
  // a package.
  EXPECT_EQ(w.source("@marrowleaf/wrap:0.2.0", "/main.typ"), nullptr);
  // Sources are asked for through `source`; `file` serves pictures and package files only.
  EXPECT_FALSE(w.file("", "/main.typ"));
  EXPECT_FALSE(w.file("", "/other.bin"));
  for (const auto& package : {"@marrowleaf/wrap:0.2.0", "@marrowleaf/dropcap:0.1.0"}) {
    auto manifest = w.file(package, "/typst.toml");
    ASSERT_TRUE(manifest) << package;
    EXPECT_NE(manifest->bytes.find("[package]\n"), std::string_view::npos);
    // A package file is served with the same bytes as the source entry for that path.
    EXPECT_EQ(manifest->bytes, find_source(w.sources(), package, "/typst.toml")->text());
    EXPECT_TRUE(w.file(package, "/src/lib.typ"));
    EXPECT_FALSE(w.file(package, "/src/missing.typ"));
  }
  // Valid indexes run from 0 to the count less one, so the count itself is the first that gives
  // nothing.
  EXPECT_EQ(w.font(engine_base().font_count()), std::nullopt);
  EXPECT_EQ(w.font(0), 0u);
  // The date is fixed rather than read from the clock, so a document that prints today's date
  // comes out the same each day.
  EXPECT_EQ(w.today().year, 2026);
  EXPECT_EQ(w.today().month, 1);
  EXPECT_EQ(w.today().day, 1);
}

TEST(BookWorld, FixedSourceTablesInOrder) {
  std::vector<std::string> files;
  for (const auto& s : package_sources()) files.push_back(s.package() + " " + s.path());
  // The order matters to the lookups further down, which refer to entries of this table by index.
  EXPECT_EQ(files, (std::vector<std::string>{
                       "@marrowleaf/wrap:0.2.0 /typst.toml", "@marrowleaf/wrap:0.2.0 /src/lib.typ",
                       "@marrowleaf/dropcap:0.1.0 /typst.toml", "@marrowleaf/dropcap:0.1.0 /src/lib.typ"}));
  const std::vector<Source>& library = library_sources();
  if (!library.empty()) {  // the themes' Typst library, once it ships
    std::vector<std::string> paths;
    for (const auto& s : library) paths.push_back(s.package() + s.path());
    EXPECT_EQ(paths, (std::vector<std::string>{
                         "/lib/art.typ", "/lib/body.typ", "/lib/caps.typ", "/lib/columns.typ",
                         "/lib/contents.typ", "/lib/display-pages.typ", "/lib/edge-strip.typ",
                         "/lib/folios.typ", "/lib/geometry.typ", "/lib/labels.typ",
                         "/lib/line-grid.typ", "/lib/openers.typ", "/lib/opener-styles.typ",
                         "/lib/opening.typ", "/lib/ornaments.typ", "/lib/pictures.typ",
                         "/lib/roles.typ", "/lib/running-heads.typ", "/lib/scene-breaks.typ",
                         "/lib/tables.typ", "/lib/text-blocks.typ"}));
  }
  // The generated sources are looked at first, and a lookup hands out the table's own entry.
  const GeneratedSources g = make_generated_sources("m", "p", "t");
  // The addresses are compared, not the texts: a copy with equal text would fail here.
  EXPECT_EQ(find_source(g, "", "/theme.typ"), &g.theme);
  // Entry 1 is wrap's /src/lib.typ, as the list above fixes.
  EXPECT_EQ(find_source(g, "@marrowleaf/wrap:0.2.0", "/src/lib.typ"), &package_sources()[1]);
  EXPECT_EQ(find_source(g, "@marrowleaf/wrap:0.2.0", "/theme.typ"), nullptr);
  if (!library.empty()) {
    // Entry 1 of the library is /lib/body.typ, after /lib/art.typ.
    EXPECT_EQ(find_source(g, "", "/lib/body.typ"), &library[1]);
  }
}

TEST(BookWorld, AssetsNeverFail) {
  const std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"/>";
  // One usable picture and one whose bytes are not what its name promises.
  BookWorld w = world_of("", {{"ok.svg", svg}, {"bad.png", "not a png"}});
  EXPECT_EQ(w.file("", "/assets/ok.svg")->bytes, svg);
  // A damaged picture, a missing one, the bare folder and a name with a backslash all give the
  // placeholder, so a bad picture does not stop a compile.
  for (const char* path : {"/assets/bad.png", "/assets/missing.png", "/assets", "/assets/a\\b.png"}) {
    auto file = w.file("", path);
    ASSERT_TRUE(file) << path;
    EXPECT_EQ(file->bytes, placeholder_svg()) << path;
  }
  // Only /assets itself and paths below it count; a longer name that merely begins the same way is
  // not found.
  EXPECT_FALSE(w.file("", "/assetsx"));
}

TEST(BookWorld, CompilesWithNotFoundErrorsAndTheFixedDate) {
  struct Case {
    std::string main;
    std::string error;  // "" for success
  };
  // Reading /main.typ fails although that source exists, because read asks for a file and not a
  // source. For a package the engine asks for the manifest first, so the message names typst.toml
  // and not the module. The missing pictures compile, since the placeholder is served for them.
  const Case cases[] = {
      {"#import \"/lib/missing.typ\": x\n", "file not found (searched at lib/missing.typ)"},
      {"#read(\"/main.typ\")\n", "file not found (searched at main.typ)"},
      {"#import \"@preview/droplet:0.3.1\": dropcap\n", "file not found (searched at typst.toml)"},
      {"#image(read(\"/assets/nothing.png\", encoding: none))\n"
       "#image(read(\"/assets\", encoding: none))\n", ""},
      {"#datetime.today().display() #datetime.today(offset: 5).display()\n", ""},
  };
  for (const auto& c : cases) {
    CompileOutcome out = compile_world(world_of(kWorldPage + c.main));
    if (c.error.empty()) {
      // An empty error text marks a case that must produce a document; the others must produce
      // none and give exactly the stated first message.
      EXPECT_TRUE(out.document) << c.main << first_error(out);
    } else {
      EXPECT_FALSE(out.document) << c.main;
      EXPECT_EQ(first_error(out), c.error) << c.main;
    }
  }
  // Whatever the offset, the date is the same.
  CompileOutcome dated = compile_world(world_of(
      kWorldPage + "#datetime.today().display()\n\n#datetime.today(offset: -12).display()\n\n"
              "#datetime.today(offset: 14).display()\n"));
  ASSERT_TRUE(dated.document);
  std::string text;
  for (const auto& item : dated.document->walk(0)) {
    // The bar after each item keeps the three dates apart, so the expected text also shows that
    // there are exactly three.
    if (item.kind == WalkKind::Text) text += item.text + "|";
  }
  EXPECT_EQ(text, "2026-01-01|2026-01-01|2026-01-01|");
}

TEST(BookWorld, DamagedPictureShowsThePlaceholderBox) {
  // The bytes hold the PNG signature and then no valid chunk, so the picture looks like a PNG but
  // cannot be decoded.
  BookWorld w = world_of(kWorldPage + "#image(read(\"/assets/photo.png\", encoding: none), width: 100pt)\n",
                         {{"photo.png", "\x89PNG\r\n\x1a\ndamaged"}});
  CompileOutcome out = compile_world(w);
  ASSERT_TRUE(out.document) << first_error(out);
  // Without this flag a page with no picture at all would pass, because the checks in the loop
  // would never run.
  bool seen = false;
  for (const auto& item : out.document->walk(0)) {
    if (item.kind != WalkKind::Image) continue;
    seen = true;
    EXPECT_EQ(item.format, "svg");
    // The placeholder is 300 by 200, whatever width the markup asks for.
    EXPECT_EQ(item.pixel_width, 300u);
    EXPECT_EQ(item.pixel_height, 200u);
  }
  EXPECT_TRUE(seen);
}

TEST(EngineBase, PictureCacheExaminesOncePerContent) {
  const EngineBase& base = engine_base();
  // The engine base is shared by the tests in this program, so only the growth of the counter can
  // be checked, not its value.
  const std::size_t before = base.pictures_examined();
  LoadedPicture a = base.load_picture("cache-test.png", "\x89PNG\r\n\x1a\nfirst");
  LoadedPicture b = base.load_picture("cache-test.png", "\x89PNG\r\n\x1a\nfirst");
  // The second load has the same name and bytes, so it is answered from the cache.
  EXPECT_EQ(base.pictures_examined(), before + 1);
  // These are pointers, as the dereference below shows, so both loads share one buffer.
  EXPECT_EQ(a.bytes, b.bytes);
  EXPECT_TRUE(a.unusable);
  const std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1\" height=\"1\"/>";
  LoadedPicture c = base.load_picture("cache-test.png", svg);
  // The same name with other bytes is examined again, so a replaced picture is not answered with
  // the old verdict.
  EXPECT_EQ(base.pictures_examined(), before + 2);
  EXPECT_FALSE(c.unusable);
  EXPECT_EQ(*c.bytes, svg);
  // Nothing is named as still in use, so the cache is emptied and the next load has to examine the
  // picture once more.
  base.retain_pictures({});
  base.load_picture("cache-test.png", svg);
  EXPECT_EQ(base.pictures_examined(), before + 3);
}

TEST(SniffPicture, DecidesByTheEngineReadersThenByName) {
  const std::string ns = "xmlns=\"http://www.w3.org/2000/svg\"";
  struct Case {
    std::string id;
    std::string bytes;
    bool damaged;
  };
  // The content decides first: a PNG signature marks damage under any name. An SVG that links to
  // another file counts as damaged, also in capitals and with spaces around the link, while
  // embedded data is accepted. Only content that is not recognised is judged by name, so plain
  // text is damaged as photo.JPG but not as notes.txt or README.
  const Case cases[] = {
      {"cut.png", "\x89PNG\r\n\x1a\n\0\0\0\rIHDR", true},
      {"any", "\x89PNG\r\n\x1a\nrest", true},
      {"pic.svg", "<svg " + ns + " width=\"2\" height=\"2\"/>", false},
      {"pic.svg", "<svg " + ns + "><image href=\"pic.png\"/></svg>", true},
      {"pic.svg", "<svg " + ns + "><IMAGE XLINK:HREF = ' pic.png'/></svg>", true},
      {"pic.svg", "<svg " + ns + "><image href=\"data:image/png;base64,AAAA\" width=\"1\" height=\"1\"/></svg>", false},
      {"pic.svg", "<svg " + ns + "><rect", true},
      {"doc.pdf", "%PDF-1.7 anything", false},
      {"photo.JPG", "plain text", true},
      {"photo.webp", "plain text", true},
      {"notes.txt", "plain text", false},
      {"README", "plain text", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sniff_picture(c.id, c.bytes), c.damaged) << c.id << ": " << c.bytes;
    // Both functions must give the same answer for each case.
    EXPECT_EQ(check_picture(c.id, c.bytes), c.damaged) << c.id;
  }
}

TEST(SniffPicture, PicturesBeyondThePixelBudgetAreRefusedFromTheirHeaders) {
  using namespace testing;
  // 50,000 × 10 grey pixels decode to 2 MB, but the side is beyond 40,000.
  const RgbaImage strip{50'000, 10, std::string(50'000 * 10 * 4, '\x80')};
  // A real picture, unlike the claimed ones below, so the limit on the side is also shown to hold
  // for a file that could be decoded.
  const std::string wide = encode_png(strip).value();
  // 4 × 4 pixels of 4 bytes make the 64 bytes given here.
  const std::string small = encode_png(RgbaImage{4, 4, std::string(64, '\x80')}).value();
  const std::string ns = "xmlns=\"http://www.w3.org/2000/svg\"";
  // Wraps a PNG in an SVG as base64 data, so the same budget can be tested for a picture inside a
  // picture.
  auto embedding = [&](const std::string& picture) {
    return "<svg " + ns + " width=\"10\" height=\"10\"><image href=\"data:image/png;base64," + base::base64_encode(picture) +
           "\" width=\"10\" height=\"10\"/></svg>";
  };
  struct Case {
    const char* id;
    std::string bytes;
    bool damaged;
  };
  // Most rows isolate one limit. The strip breaks the side limit with little data, and sides.png
  // passes it by a single pixel. count.png keeps its sides at 20,000 and has only one bit a pixel,
  // about 50 MB, but its 400 million pixels are more than 2^28, which is 268,435,456. huge.svg
  // shows that an embedded picture is held to the same limits.
  const Case cases[] = {
      {"small.png", small, false},
      {"wide.png", wide, true},
      {"huge.png", png_claiming(100'000, 100'000), true},
      {"sides.png", png_claiming(40'001, 1), true},
      {"count.png", png_claiming(20'000, 20'000, 1, 0), true},
      // Within 2^28 pixels, but decoding to 1 GB (8-bit RGBA) and to 2 GiB (16-bit RGBA).
      {"rgba.png", png_claiming(16'000, 16'000, 8, 6), true},
      {"deep.png", png_claiming(16'384, 16'384, 16, 6), true},
      {"huge.jpg", jpeg_claiming(65'500, 65'500), true},
      {"huge.gif", gif_claiming(65'535, 65'535), true},
      {"huge.webp", webp_claiming(20'000, 20'000), true},
      {"small.svg", embedding(small), false},
      {"huge.svg", embedding(png_claiming(100'000, 100'000)), true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sniff_picture(c.id, c.bytes), c.damaged) << c.id;
    EXPECT_EQ(check_picture(c.id, c.bytes), c.damaged) << c.id;
  }
}

// Filters that would take the renderers minutes to draw make the picture unusable, as a raster
// beyond the pixel budget does; ordinary filter work is drawn.
TEST(SniffPicture, FilterWorkBeyondTheLimitsIsRefused) {
  const std::string ns = "xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\"";
  // Draws a rectangle that fills the picture through one filter. The second argument becomes
  // attributes of the group around it, so a transform there also enlarges the filter's work.
  auto filtered = [&](const std::string& primitives, const std::string& around = {}) {
    return "<svg " + ns + " width=\"100\" height=\"100\"><filter id=\"f\">" + primitives +
           "</filter><g" + around + "><rect id=\"r\" width=\"100\" height=\"100\" filter=\"url(#f)\"/></g></svg>";
  };
  // Builds long chains and kernels, such as nine ones for a 3 × 3 kernel, whose number of values
  // must match its order.
  auto repeated = [](const std::string& text, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += text;
    return out;
  };
  const std::string kernel3 = "<feConvolveMatrix order=\"3\" kernelMatrix=\"" + repeated("1 ", 9) + "\"/>";
  const std::string octaves16 = "<feTurbulence baseFrequency=\"0.05\" numOctaves=\"16\"/>";
  // `count` small rectangles, each drawn through one filter with the given region.
  auto regions = [&](const std::string& units, const std::string& region, int count) {
    std::string out = "<svg " + ns + " width=\"100\" height=\"100\"><filter id=\"f\" filterUnits=\"" + units + "\" " +
                      region + ">" + octaves16 + "</filter>";
    for (int i = 0; i < count; ++i) {
      out += "<rect x=\"" + std::to_string(i * 10) + "\" width=\"10\" height=\"10\" filter=\"url(#f)\"/>";
    }
    return out + "</svg>";
  };
  // The region is 1100 units a side, or 1.21 million pixels at scale 1.
  const std::string wide = "x=\"-500\" y=\"-500\" width=\"1100\" height=\"1100\"";
  // 300 × 300 needs 90,000 values.
  const std::string kernel300 = "<feConvolveMatrix order=\"300\" kernelMatrix=\"" + repeated("1 ", 90'000) + "\"/>";
  struct Case {
    const char* name;
    std::string bytes;
    bool damaged;
  };
  // The limits cover the size of a primitive, the length of a chain, the number of filtered
  // drawings and the pixels touched. Sizes count after transforms: radius 2 at scale 50 is radius
  // 100, which is refused by itself. Work is added up over elements: one region of 1.21 million
  // pixels passes and two fail. In the element's own units, a width of 2e5 on a rectangle 10 wide
  // is 2 million units. The last row passes, so work is not counted at a picture's full natural
  // size.
  const Case cases[] = {
      {"a few octaves of turbulence", filtered("<feTurbulence baseFrequency=\"0.05\" numOctaves=\"4\"/>"), false},
      {"100,000 octaves", filtered("<feTurbulence baseFrequency=\"0.05\" numOctaves=\"100000\"/>"), true},
      {"a 3 × 3 kernel", filtered(kernel3), false},
      {"a 300 × 300 kernel", filtered(kernel300), true},
      {"a short chain of blurs", filtered(repeated("<feGaussianBlur stdDeviation=\"2\"/>", 3)), false},
      {"5,000 chained blurs", filtered(repeated("<feGaussianBlur stdDeviation=\"2\"/>", 5000)), true},
      {"a blur of radius 100,000", filtered("<feGaussianBlur stdDeviation=\"100000\"/>"), true},
      {"a small morphology", filtered("<feMorphology radius=\"2\"/>"), false},
      {"a morphology of radius 100", filtered("<feMorphology radius=\"100\"/>"), true},
      {"a small morphology drawn 50 times larger", filtered("<feMorphology radius=\"2\"/>", " transform=\"scale(50)\""),
       true},
      {"one filtered element used 300 times",
       "<svg " + ns + " width=\"100\" height=\"100\"><filter id=\"f\"><feOffset dx=\"1\"/></filter><defs><rect id=\"r\" "
       "width=\"1\" height=\"1\" filter=\"url(#f)\"/></defs>" + repeated("<use xlink:href=\"#r\"/>", 300) + "</svg>",
       true},
      // The work of the pixels drawn: the filter region in device pixels times each primitive's.
      {"the longest turbulence over the whole of a page-sized picture",
       "<svg " + ns + " width=\"794\" height=\"1123\"><filter id=\"f\">" + octaves16 +
       "</filter><rect width=\"794\" height=\"1123\" filter=\"url(#f)\"/></svg>",
       false},
      {"a turbulence over a region ten million units beyond the picture",
       regions("userSpaceOnUse", "x=\"-1e7\" y=\"-1e7\" width=\"2e7\" height=\"2e7\"", 1), true},
      {"the same region in the element's own units",
       regions("objectBoundingBox", "x=\"-1e5\" y=\"-1e5\" width=\"2e5\" height=\"2e5\"", 1), true},
      {"a region five times beyond the picture", regions("userSpaceOnUse", wide, 1), false},
      {"two elements with that region", regions("userSpaceOnUse", wide, 2), true},
      {"the same region made large by a transform",
       filtered("<feTurbulence baseFrequency=\"0.05\" numOctaves=\"16\"/>", " transform=\"scale(12)\""), true},
      {"the largest morphology over the whole of a page-sized picture",
       "<svg " + ns + " width=\"794\" height=\"1123\"><filter id=\"f\"><feMorphology radius=\"16\"/></filter><rect "
       "width=\"794\" height=\"1123\" filter=\"url(#f)\"/></svg>",
       true},
      {"a small morphology on a picture of a large natural size",
       "<svg " + ns + " width=\"20000\" height=\"20000\"><filter id=\"f\"><feMorphology radius=\"4\"/></filter><rect "
       "width=\"20000\" height=\"20000\" filter=\"url(#f)\"/></svg>",
       false},
  };
  // The cases share one picture id, so a failure is told apart by its description.
  for (const auto& c : cases) EXPECT_EQ(sniff_picture("pic.svg", c.bytes), c.damaged) << c.name;
}

// A colour profile beyond the budget never reaches the engine: the file world serves the PNG
// without it, and the picture keeps its pixels.
TEST(EngineBase, LeavesOutColourProfilesBeyondTheBudget) {
  using namespace testing;
  const std::string small = encode_png(RgbaImage{8, 8, std::string(256, '\x80')}).value();
  // One MiB over the budget, so the profile is what has to go while the 8 × 8 pixels stay well
  // within limits.
  const std::string profiled = png_with_profile(small, model::kProfileBudget + (1 << 20));
  const EngineBase& base = engine_base();
  const std::size_t examined = base.pictures_examined();
  const LoadedPicture loaded = base.load_picture("profiled.png", profiled);
  EXPECT_FALSE(loaded.unusable);
  // What is served equals the PNG as it was before the profile went in, byte for byte, so nothing
  // else was rewritten.
  EXPECT_EQ(*loaded.bytes, small);
  EXPECT_FALSE(sniff_picture("profiled.png", profiled));
  base.load_picture("profiled.png", profiled);
  EXPECT_EQ(base.pictures_examined(), examined + 1);  // the book's bytes are what the cache compares
  const std::string kept = png_with_profile(small, 3000);
  // A profile of 3000 bytes is within the budget, and that file is served untouched.
  EXPECT_EQ(*base.load_picture("kept.png", kept).bytes, kept);
}

// Compiles a long document with many pictures, so that the world is asked for sources, fonts and
// files again and again in one run, from the engine's own threads where it uses them.
TEST(BookWorld, ManyPagesAndPicturesFromEngineThreads) {
  std::string main = "#set page(width: 300pt, height: 400pt, margin: 20pt)\n";
  std::vector<std::string> names;
  for (int i = 0; i < 50; ++i) names.push_back("pic" + std::to_string(i) + ".svg");
  const std::string svg =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"10\"><rect width=\"20\" height=\"10\"/></svg>";
  std::vector<PictureView> pictures;
  // All 50 names have the same bytes, but each is a picture of its own to the world.
  for (const auto& n : names) pictures.push_back({n, svg});
  for (int page = 0; page < 300; ++page) {
    // The lengths run from 100 to 196 words, so neighbouring pages differ.
    main += "#lorem(" + std::to_string(100 + page % 97) + ")\n\n";
    // Every sixth page has a picture: pages 0, 6 and so on to 294 use names 0 to 49, each once.
    if (page % 6 == 0) main += "#image(read(\"/assets/" + names[page / 6] + "\", encoding: none), width: 40pt)\n\n";
    main += "#pagebreak()\n";
  }
  CompileOutcome out = compile_world(world_of(main, pictures));
  ASSERT_TRUE(out.document) << first_error(out);
  // At least 300, because text may run over and the last page break may leave a page more.
  EXPECT_GE(out.document->page_count(), 300u);
}

}  // namespace
}  // namespace marrowleaf::typeset

namespace marrowleaf::typeset {
namespace {

TEST(EngineBase, KeepsThemeSourcesAndEditsTheLastGeneratedSources) {
  const EngineBase& base = engine_base();
  Source theme = base.theme_source("test-theme", "#let x = 1\n");
  // The same name and text give back the source already made, which the equal handles show.
  EXPECT_EQ(base.theme_source("test-theme", "#let x = 1\n").handle(), theme.handle());
  EXPECT_EQ(theme.path(), "/theme.typ");

  // The generated sources are kept between calls, so the order of the calls below matters: each
  // check compares a handle with one from an earlier call.
  GeneratedSources first = base.generated_sources("= One\n", "#let params = (:)\n", theme);
  GeneratedSources second = base.generated_sources("= Two\n", "#let params = (:)\n", theme);
  EXPECT_EQ(second.main.handle(), first.main.handle());  // edited in place, not made again
  EXPECT_EQ(second.main.text(), "= Two\n");
  // Only the main text changed; the theme passed in is used as it is.
  EXPECT_EQ(second.theme.handle(), theme.handle());
  // Compiles the edited sources, to show that an edit in place leaves something the engine can
  // use.
  CompileOutcome out = compile_world(BookWorld(base, second, {}));
  EXPECT_TRUE(out.document);

  // A window's sources are its own: the whole book's stay as they were for its next compile.
  GeneratedSources window = base.generated_sources("= Window\n", "#let params = (:)\n", theme, true);
  EXPECT_NE(window.main.handle(), second.main.handle());
  GeneratedSources third = base.generated_sources("= Three\n", "#let params = (:)\n", theme);
  // The window call came between, yet the book's main source is still the one being edited.
  EXPECT_EQ(third.main.handle(), second.main.handle());
  // A second window reuses the first window's source in the same way.
  EXPECT_EQ(base.generated_sources("= Window 2\n", "", theme, true).main.handle(), window.main.handle());

  // Bytes that are not UTF-8 are replaced rather than failing the run.
  GeneratedSources bad = base.generated_sources("ok \xff end", "", theme);
  // The stray byte FF becomes U+FFFD, whose UTF-8 form is EF BF BD, and the text around it stays.
  EXPECT_EQ(bad.main.text(), "ok \xEF\xBF\xBD end");
  // C0 can never begin a valid sequence and AF cannot stand alone, so each byte gets a replacement
  // of its own.
  EXPECT_EQ(make_generated_source("/main.typ", "\xC0\xAF").text(), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

}  // namespace
}  // namespace marrowleaf::typeset
