// Tests of the Typst packages held in memory: the text wrap's fallbacks, shares, floating,
// hyphenated cuts and sides, and the drop capital, observed through labels and the page walk.
#include <gtest/gtest.h>

#include <string>

#include "typeset/engine_base.h"
#include "typeset/world.h"

namespace marrowleaf::typeset {
namespace {

const std::string kSvgTall = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"150\"><rect width=\"100\" height=\"150\"/></svg>";
const std::string kSvgFlat = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"8\"><rect width=\"100\" height=\"8\"/></svg>";

// A page of 400 × 500 pt with 20 pt margins; `call` is a `beside` call's arguments after the
// picture's bytes; its fallback and mark leave metadata labelled wrap-fallback and wrap-mark.
std::string wrap_doc(const std::string& before, const std::string& call) {
  return "#import \"@marrowleaf/wrap:0.2.0\": beside\n"
         "#set page(width: 400pt, height: 500pt, margin: 20pt)\n#set par(justify: true)\n" +
         before +
         "#beside(read(\"/assets/tall.svg\", encoding: none), \"alt\", none, " + call +
         ", text-width: 360pt, text-height: 460pt, text-bottom: 480pt,"
         " fallback: s => [#metadata(s) <wrap-fallback>],"
         " mark: (n, m) => [#metadata((narrowed: n, moved: m)) <wrap-mark>])\n";
}

Document compile_doc(const std::string& main) {
  BookWorld world(engine_base(), make_generated_sources(main, "", ""),
                  {{"tall.svg", kSvgTall}, {"flat.svg", kSvgFlat}});
  CompileOutcome out = compile_world(world);
  EXPECT_TRUE(out.document) << (out.diagnostics.empty() ? "" : out.diagnostics[0].message);
  if (!out.document) std::abort();
  return *std::move(out.document);
}

std::string values(const Document& doc, const std::string& label) {
  std::string all;
  for (const auto& hit : doc.query(label)) all += (all.empty() ? "" : " ") + hit.value;
  return all;
}

TEST(WrapPackage, ManifestIsServedWhole) {
  BookWorld world(engine_base(), make_generated_sources("", "", ""), {});
  auto manifest = world.file("@marrowleaf/wrap:0.2.0", "/typst.toml");
  ASSERT_TRUE(manifest);
  EXPECT_EQ(manifest->bytes.size(), 225u);
  for (const char* line : {"[package]", "name = \"wrap\"", "version = \"0.2.0\"",
                           "entrypoint = \"src/lib.typ\"", "compiler = \"0.15.0\"",
                           "authors = [\"Marrowleaf\"]",
                           "description = \"Text wrap round a picture, for the Marrowleaf themes.\""}) {
    EXPECT_NE(manifest->bytes.find("\n" + std::string(line) + "\n"), std::string_view::npos) << line;
  }
}

TEST(WrapPackage, FallsBackAndClampsTheShare) {
  struct Case {
    std::string call;
    std::string fallback;  // the share passed to fallback, "" when it wraps
  };
  const Case cases[] = {
      {"[]", "0.4"},                                          // no words
      {"[#lorem(200)], width: 70%", ""},
      {"[], width: 70%", "0.5"},
      {"[], width: 0.1", "0.25"},
      {"[#lorem(200)], column: 300pt", "0.4"},                 // too little room beside the column
  };
  for (const auto& c : cases) {
    Document doc = compile_doc(wrap_doc("", c.call));
    EXPECT_EQ(values(doc, "wrap-fallback"), c.fallback) << c.call;
  }
  // A picture under three lines high is never wrapped.
  const std::string flat = "#import \"@marrowleaf/wrap:0.2.0\": beside\n#set page(width: 400pt, height: 500pt, margin: 20pt)\n"
                           "#beside(read(\"/assets/flat.svg\", encoding: none), \"alt\", none, [#lorem(100)], "
                           "text-width: 360pt, text-height: 460pt, text-bottom: 480pt, "
                           "fallback: s => [#metadata(s) <wrap-fallback>])\n";
  EXPECT_EQ(values(compile_doc(flat), "wrap-fallback"), "0.4");
}

TEST(WrapPackage, FloatsNearTheBottomUnlessFloatingIsOff) {
  const std::string low = "#v(380pt)\n";
  Document floated = compile_doc(wrap_doc(low, "[#lorem(200)]"));
  EXPECT_EQ(values(floated, "wrap-mark"), "{\"narrowed\":false,\"moved\":true}");
  Document fixed = compile_doc(wrap_doc(low, "[#lorem(200)], float: false"));
  EXPECT_EQ(values(fixed, "wrap-mark").find("\"moved\":true"), std::string::npos);
  // Without floating the group goes to page 2, and its side is that page's (left, outside).
  ASSERT_EQ(fixed.page_count(), 2u);
  double image_x = -1;
  for (const auto& item : fixed.walk(1)) {
    if (item.kind == WalkKind::Image) image_x = item.x;
  }
  EXPECT_GE(image_x, 0);
  EXPECT_LT(image_x, 100);
  Document wrapped = compile_doc(wrap_doc("", "[#lorem(200)]"));
  EXPECT_EQ(values(wrapped, "wrap-mark"), "{\"narrowed\":false,\"moved\":false}");
  EXPECT_EQ(values(wrapped, "wrap-fallback"), "");
}

TEST(WrapPackage, CutInsideAWordEndsWithAHyphenAndTheTextHasNoSoftHyphens) {
  const std::string shy = "\xC2\xAD";
  const struct {
    const char* name;
    std::string soft;  // how the body marks the places between syllables
    std::string more;  // further arguments of the call
    bool cut;
  } cases[] = {
      {"places to cut, as the generated text marks them", "\\u{ad}", "", true},
      {"the author's soft hyphens, as the generated text writes them", "\"#text(hyphenate: false, \"\\u{ad}\")#\"", "", true},
      {"the body in full beside a centred figure", "\\u{ad}", ", column: 300pt", false},
  };
  for (const auto& c : cases) {
    std::string body;
    for (int i = 0; i < 120; ++i) body += "won" + c.soft + "der" + c.soft + "ful" + c.soft + "ly ";
    Document doc = compile_doc(wrap_doc("", "[#\"" + body + "\"]" + c.more));
    ASSERT_EQ(values(doc, "wrap-fallback"), c.cut ? "" : "0.4") << c.name;
    // The cell's last line ends with a piece and U+2010; the rest starts with the next piece.
    const std::string pieces[] = {"won", "der", "ful", "ly"};
    std::string expected_next;
    bool hyphen = false;
    std::string copied;  // the items' texts, the hyphens that end lines left out
    for (const auto& item : doc.walk(0)) {
      if (item.kind != WalkKind::Text) continue;
      // A soft hyphen reaches the text only as the hyphen that ends a line.
      if (item.text != shy) EXPECT_EQ(item.text.find(shy), std::string::npos) << c.name << ": " << item.text;
      if (item.text != shy) copied += item.text;
      if (!expected_next.empty()) {
        EXPECT_EQ(item.text.rfind(expected_next, 0), 0u) << item.text;
        expected_next.clear();
      }
      if (item.text.size() >= 3 && item.text.compare(item.text.size() - 3, 3, "\u2010") == 0) {
        hyphen = true;
        const std::string before = item.text.substr(0, item.text.size() - 3);
        for (int i = 0; i < 3; ++i) {
          if (before.ends_with(pieces[i])) expected_next = pieces[i + 1];
        }
        EXPECT_FALSE(expected_next.empty()) << item.text;
      }
    }
    EXPECT_EQ(hyphen, c.cut) << c.name;
    EXPECT_TRUE(expected_next.empty()) << "no text after the cut";
    std::size_t words = 0;  // the words read whole, across the lines too
    for (std::size_t at = copied.find("wonderfully"); at != std::string::npos; at = copied.find("wonderfully", at + 1)) ++words;
    EXPECT_GE(words, 110u) << c.name << "\n" << copied;
  }
}

TEST(WrapPackage, NotesInTheWrappedTextAreGivenTheirRoom) {
  // The notes' spacing is set in em, as the book sets its note entries; the room they take is
  // weighed against the room left on the page, near the top and near the foot of the page.
  for (const std::string before : {"", "#v(300pt)\n"}) {
    const std::string body = "[#lorem(60)#footnote[A note of some length, #lorem(12)] #lorem(140)]";
    BookWorld world(engine_base(), make_generated_sources(wrap_doc(before, body), "", ""), {{"tall.svg", kSvgTall}});
    CompileOutcome out = compile_world(world);
    ASSERT_TRUE(out.document) << (out.diagnostics.empty() ? "" : out.diagnostics[0].message);
    EXPECT_EQ(values(*out.document, "wrap-fallback"), "") << before;
    EXPECT_FALSE(values(*out.document, "wrap-mark").empty()) << before;
  }
}

TEST(WrapPackage, OutsideIsLeftOnEvenPagesAndRightOnOdd) {
  const std::string call = "[#lorem(120)]";
  std::string main = wrap_doc("#pagebreak()\n", call);
  main += "#pagebreak()\n" + main.substr(main.find("#beside"));
  Document doc = compile_doc(main);
  ASSERT_GE(doc.page_count(), 3u);
  for (std::size_t page : {1u, 2u}) {
    double image_x = -1;
    for (const auto& item : doc.walk(page)) {
      if (item.kind == WalkKind::Image) image_x = item.x;
    }
    ASSERT_GE(image_x, 0) << page;
    if (page == 1) {
      EXPECT_LT(image_x, 100) << "page 2 puts the picture on the left";
    } else {
      EXPECT_GT(image_x, 200) << "page 3 puts it on the right";
    }
  }
}

TEST(DropcapPackage, SetsALargeLetterBesideTheFirstLines) {
  Document doc = compile_doc(
      "#import \"@marrowleaf/dropcap:0.1.0\": dropcap\n"
      "#set page(width: 300pt, height: 400pt, margin: 20pt)\n"
      "#dropcap(height: 3, depth: 0pt, gap: 0.15em, hanging-indent: 0pt, overhang: 2pt,"
      " transform: l => l, top-edge: \"cap-height\", bottom-edge: \"baseline\", fill: blue)"
      "[W][ith this letter the chapter begins. #lorem(60)]\n");
  double letter = 0, body = 0;
  for (const auto& item : doc.walk(0)) {
    if (item.kind != WalkKind::Text) continue;
    if (item.text == "W") letter = item.size;
    else if (body == 0) body = item.size;
  }
  EXPECT_DOUBLE_EQ(body, 11.0);
  EXPECT_GT(letter, 2.5 * body);
}

}  // namespace
}  // namespace marrowleaf::typeset
