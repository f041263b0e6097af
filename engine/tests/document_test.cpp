// Tests of the binding's document reading and helpers through the C header: source handles,
// the page walk, label queries, picture checks and hyphenation.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/memory_world.h"
#include "support/png.h"
#include "vellar_engine.h"

namespace {

using namespace vellar_test;

// The static local is built on the first call and then shared by the tests here, so its fonts are
// set up once. Font indices in a walk are looked up in this same base.
VellarBase* base() {
  static VellarBase* shared = vellar_base_new(nullptr, 0);
  return shared;
}

// Leaves the outcome in c, whose destructor frees the document and diagnostics. Give it a fresh
// Compiled each time, since a second compile would overwrite the pointers without freeing them.
// The world holds a pointer to w, so w has to stay in place during the call.
void compile(MemoryWorld& w, Compiled& c) {
  VellarWorld world = w.world();
  c.status = vellar_compile(base(), &world, &c.doc, &c.diags);
}

// A page's walk items; the views in them live as long as this.
struct Walk {
  // Owned by this struct and freed in the destructor, so a Walk is built in place or passed by
  // reference, not copied.
  VellarWalk* handle;
  std::vector<VellarWalkItem> items;
  Walk(const VellarDocument* doc, size_t page) : Walk(vellar_document_walk(doc, page)) {}
  // Takes over a walk made by one of the other walk calls, such as the labelled one, and reads its
  // items at once. The page constructor delegates here, so both ways share the same filling and
  // freeing.
  explicit Walk(VellarWalk* walk) : handle(walk) {
    items.resize(vellar_walk_count(handle));
    for (size_t i = 0; i < items.size(); ++i) vellar_walk_get(handle, i, &items[i]);
  }
  ~Walk() { vellar_walk_free(handle); }
};

// A world whose main source is a handle made beforehand.
struct HandleWorld {
  // Not owned: the test that makes the source also frees it, after the last compile that uses it.
  VellarSource* main = nullptr;
  // Serves as both the source and the file callback. For any id other than the main file it leaves
  // the answer untouched, which means not found.
  static void source(void* ctx, VellarFileId id, VellarFileAnswer* out) {
    auto* self = static_cast<HandleWorld*>(ctx);
    if (view(id.path) == "/main.typ" && view(id.package).empty()) {
      out->status = VELLAR_FILE_OK;
      out->source = self->main;
    }
  }
};

TEST(VellarSource, HandleIsServedEditedAndGivesLines) {
  // The first line is 37 bytes and its line end, so "first" starts at offset 38. The empty line is
  // at 44 and "third" starts at 45.
  const std::string text = "#set page(width: 100pt, height: 50pt)\nfirst\n\nthird";
  HandleWorld hw;
  hw.main = vellar_source_new(VellarFileId{str(""), str("/main.typ")}, str(text));
  ASSERT_NE(hw.main, nullptr);
  VellarWorld world{&hw, str("/main.typ"), &HandleWorld::source, &HandleWorld::source, nullptr};
  {
    // The inner scope frees this compile's document and diagnostics before the source is edited
    // below.
    Compiled c;
    c.status = vellar_compile(base(), &world, &c.doc, &c.diags);
    ASSERT_EQ(c.status, VELLAR_OK);
    EXPECT_EQ(vellar_document_page_count(c.doc), 1u);
  }
  // Lines by byte offset: the engine's own line table; past the end gives -1.
  struct Case {
    size_t offset;
    int64_t line;
  };
  for (Case c : {Case{0, 0}, Case{38, 1}, Case{44, 2}, Case{45, 3}, Case{text.size(), 3},
                 Case{text.size() + 1, -1}}) {
    EXPECT_EQ(vellar_source_line(hw.main, c.offset), c.line) << c.offset;
  }
  // The edit goes into the same handle, so the world built above serves the new text without being
  // rebuilt. The added page break must then show as a second page.
  ASSERT_TRUE(vellar_source_replace(hw.main, str("#set page(width: 100pt, height: 50pt)\n#pagebreak()\nx")));
  {
    Compiled c;
    c.status = vellar_compile(base(), &world, &c.doc, &c.diags);
    ASSERT_EQ(c.status, VELLAR_OK);
    EXPECT_EQ(vellar_document_page_count(c.doc), 2u);
  }
  EXPECT_EQ(view(vellar_source_text(hw.main)).substr(38, 12), "#pagebreak()");
  vellar_source_free(hw.main);

  // Ids that cannot be parsed give no source.
  EXPECT_EQ(vellar_source_new(VellarFileId{str("not-a-package"), str("/a.typ")}, str("")), nullptr);
  // The path must be rooted: without the leading slash no source is made. The package id below,
  // with namespace, name and version, is accepted.
  EXPECT_EQ(vellar_source_new(VellarFileId{str(""), str("relative.typ")}, str("")), nullptr);
  VellarSource* pkg = vellar_source_new(VellarFileId{str("@marrowleaf/wrap:0.2.0"), str("/src/lib.typ")}, str("#let x = 1"));
  EXPECT_NE(pkg, nullptr);
  vellar_source_free(pkg);
}

// A replaced text is edited stretch by stretch: whatever the stretches, the source must end up
// with exactly the new text, the line table of a fresh source and the same document.
TEST(VellarSource, ReplacingByStretchesGivesTheNewTextExactly) {
  // Builds n entries: each seventh is a page break, the others a paragraph holding its number and
  // the tag. With n = 10 only i = 6 breaks the page. Changing the tag changes each paragraph but
  // leaves the breaks and blank lines alike.
  auto lines = [](int n, const std::string& tag) {
    std::string out = "#set page(width: 120pt, height: 60pt)\n";
    for (int i = 0; i < n; ++i) out += (i % 7 == 6 ? "#pagebreak()\n" : "Line " + std::to_string(i) + tag + "\n\n");
    return out;
  };
  std::string many = lines(300, "");
  for (std::size_t at = many.find("Line 1"); at != std::string::npos; at = many.find("Line 1", at + 12))
    many.replace(at, 6, "Linie 1");  // more stretches than one replacement edits apart
  struct Case {
    const char* name;
    std::string before, after;
  };
  // The letter cases test edits against UTF-8 boundaries: é is C3 A9 and è is C3 A8, so the bytes
  // first differ in the middle of a letter. The next case swaps a two-byte letter for two
  // three-byte ones, which shifts the offsets after it.
  const std::vector<Case> cases = {
      {"both ends", lines(40, ""), "// x\n" + lines(40, "") + "tail"},
      {"lines added and removed", lines(40, ""), lines(20, "") + "#pagebreak()\nnew\n" + lines(40, "").substr(300)},
      {"inside a multi-byte letter", lines(10, " caf\u00e9 x"), lines(10, " caf\u00e8 x")},
      {"letters of other lengths", lines(10, " \u00e9"), lines(10, " \u4e16\u754c")},
      {"windows line ends", "#set page(width: 120pt, height: 60pt)\r\na\r\n\r\nb\r\n", "#set page(width: 120pt, height: 60pt)\r\na\r\n#pagebreak()\r\nb\r\n"},
      {"no last line end", lines(5, "") + "end", lines(5, "") + "#pagebreak()\nend!"},
      {"from empty", "", lines(8, "")},
      {"to empty", lines(8, ""), ""},
      {"many stretches", lines(300, ""), many},
      {"too different to compare", lines(600, "a"), lines(600, "b")},
      {"different lengths", lines(200, "a"), lines(150, "b")},
  };
  // Each case makes two sources: one from the old text and then replaced, one from the new text
  // directly. The fresh one is the reference for lines and pages.
  for (const Case& c : cases) {
    HandleWorld edited, fresh;
    edited.main = vellar_source_new(VellarFileId{str(""), str("/main.typ")}, str(c.before));
    fresh.main = vellar_source_new(VellarFileId{str(""), str("/main.typ")}, str(c.after));
    ASSERT_TRUE(vellar_source_replace(edited.main, str(c.after))) << c.name;
    EXPECT_EQ(view(vellar_source_text(edited.main)), c.after) << c.name;
    // Checks every byte offset, including those inside a letter, at the end and one past it.
    // ASSERT stops at the first difference, as one wrong line start would otherwise fail at many
    // offsets.
    for (std::size_t offset = 0; offset <= c.after.size() + 1; ++offset) {
      ASSERT_EQ(vellar_source_line(edited.main, offset), vellar_source_line(fresh.main, offset)) << c.name << " at " << offset;
    }
    // The two documents are compared by their page counts, which the page breaks in the texts make
    // sensitive to lost or doubled lines.
    std::size_t pages[2] = {0, 0};
    HandleWorld* worlds[2] = {&edited, &fresh};
    for (int i = 0; i < 2; ++i) {
      VellarWorld world{worlds[i], str("/main.typ"), &HandleWorld::source, &HandleWorld::source, nullptr};
      // Declared inside the loop, so each document is freed before the sources are.
      Compiled compiled;
      compiled.status = vellar_compile(base(), &world, &compiled.doc, &compiled.diags);
      ASSERT_EQ(compiled.status, VELLAR_OK) << c.name;
      pages[i] = vellar_document_page_count(compiled.doc);
    }
    EXPECT_EQ(pages[0], pages[1]) << c.name;
    vellar_source_free(edited.main);
    vellar_source_free(fresh.main);
  }
}

TEST(VellarWalk, ReadsTheTagsOfOneLabelOnly) {
  MemoryWorld w;
  w.add("/main.typ",
        "#set page(width: 200pt, height: 200pt, margin: 10pt)\n"
        "#metadata(1) <vellar-image>\n#metadata(2) <vellar-other>\nText\n#metadata(3) <vellar-image>\n");
  Compiled c;
  compile(w, c);
  ASSERT_EQ(c.status, VELLAR_OK);
  // Lists the tags as label=value in walk order. The strings are copies, so the result may outlive
  // a temporary Walk.
  auto tags = [](const Walk& walk) {
    std::vector<std::string> out;
    for (const auto& it : walk.items) {
      if (it.kind == VELLAR_ITEM_TAG) out.push_back(std::string(view(it.label)) + "=" + std::string(view(it.text)));
    }
    return out;
  };
  EXPECT_EQ(tags(Walk(c.doc, 0)), (std::vector<std::string>{"vellar-image=1", "vellar-other=2", "vellar-image=3"}));
  const Walk images(vellar_document_walk_labelled(c.doc, 0, 0, str("vellar-image")));
  EXPECT_EQ(tags(images), (std::vector<std::string>{"vellar-image=1", "vellar-image=3"}));
  // Exactly one item fewer: the filter drops the tag with the other label and nothing else.
  EXPECT_EQ(images.items.size() + 1, Walk(c.doc, 0).items.size());  // the text stays
  // An empty label is accepted but matches no tag, so the walk comes back without tags. It is not
  // the same as asking for all of them.
  EXPECT_TRUE(tags(Walk(vellar_document_walk_labelled(c.doc, 0, 0, str("")))).empty());
  // The byte FF cannot occur in UTF-8, so this label is refused with null. The next line gets null
  // for a page index past the only page.
  EXPECT_EQ(vellar_document_walk_labelled(c.doc, 0, 0, VellarStr{"\xff", 1}), nullptr);
  EXPECT_EQ(vellar_document_walk_labelled(c.doc, 1, 0, str("vellar-image")), nullptr);
}

TEST(VellarWalk, YieldsGroupsTextShapesImagesAndTags) {
  MemoryWorld w;
  w.add("/main.typ",
        "#set page(width: 200pt, height: 200pt, margin: 10pt)\n"
        "Word #box(rect(width: 20pt, height: 10pt, stroke: none, fill: black))\n\n"
        "#image(\"/pic.png\", width: 40pt)\n"
        "#metadata((kind: \"pic\", n: 3)) <vellar-image>\n"
        "#rotate(90deg, box[Turned])\n");
  w.add("/pic.png", make_png(4, 2, 200, 10, 10));
  Compiled c;
  compile(w, c);
  ASSERT_EQ(c.status, VELLAR_OK) << (c.list().empty() ? "" : view(c.list()[0].message));
  Walk page(c.doc, 0);
  const auto& items = page.items;
  // Depth follows the nesting of groups: it may not fall below 0 on the way and must be back at 0
  // at the end, so starts and ends pair up in order.
  int depth = 0, texts = 0;
  bool shape = false, image = false, tag = false;
  for (const auto& it : items) {
    switch (it.kind) {
      case VELLAR_ITEM_GROUP_START: ++depth; break;
      case VELLAR_ITEM_GROUP_END: --depth; ASSERT_GE(depth, 0); break;
      case VELLAR_ITEM_TEXT:
        ++texts;
        EXPECT_LT(it.font_index, vellar_base_font_count(base()));
        // The document sets no font, so each run has to come from the default family. Likewise the
        // size of "Word" is the default 11pt, and its x is the 10pt margin.
        EXPECT_EQ(view(vellar_base_font_family(base(), it.font_index)), "Libertinus Serif");
        if (view(it.text) == "Word") {
          EXPECT_NEAR(it.x, 10.0, 0.01);
          EXPECT_GT(it.width, 10.0);
          EXPECT_DOUBLE_EQ(it.size, 11.0);
        }
        break;
      case VELLAR_ITEM_SHAPE:
        // The box's rectangle is known by its 20pt width; a shape of another width is passed over.
        if (std::abs(it.width - 20.0) < 0.01) {
          shape = true;
          EXPECT_NEAR(it.height, 10.0, 0.01);
        }
        break;
      case VELLAR_ITEM_IMAGE:
        image = true;
        EXPECT_EQ(view(it.format), "png");
        EXPECT_EQ(it.pixel_width, 4u);
        EXPECT_EQ(it.pixel_height, 2u);
        // Only the width is given in the source. The height follows from the 4 × 2 pixels: 40pt ×
        // 2 / 4 = 20pt.
        EXPECT_NEAR(it.width, 40.0, 0.01);
        EXPECT_NEAR(it.height, 20.0, 0.01);
        EXPECT_NEAR(it.x, 10.0, 0.01);
        break;
      case VELLAR_ITEM_TAG:
        tag = true;
        EXPECT_EQ(view(it.label), "vellar-image");
        // The value of a tag is written as compact JSON with its keys in source order, and the
        // format field names the kind of element.
        EXPECT_EQ(view(it.text), "{\"kind\":\"pic\",\"n\":3}");
        EXPECT_EQ(view(it.format), "metadata");
        break;
    }
  }
  EXPECT_EQ(depth, 0);
  // "Word" and "Turned" give at least two runs; a lower bound leaves room for text split into
  // more.
  EXPECT_GE(texts, 2);
  EXPECT_TRUE(shape);
  EXPECT_TRUE(image);
  EXPECT_TRUE(tag);
  EXPECT_EQ(vellar_document_walk(c.doc, 1), nullptr);
}

TEST(VellarWalk, WithoutGlyphBoxesPagesWalkSideBySide) {
  MemoryWorld w;
  w.add("/main.typ", "#set page(width: 200pt, height: 200pt, margin: 10pt)\nOne\n#pagebreak()\nTwo\n#pagebreak()\nThree\n");
  Compiled c;
  compile(w, c);
  ASSERT_EQ(c.status, VELLAR_OK);
  // The same items as the full walk, the glyph boxes zero, each page walked on a thread of its own.
  std::vector<std::unique_ptr<Walk>> bare(3);
  std::vector<std::thread> threads;
  for (size_t p = 0; p < bare.size(); ++p) {
    // The page index is captured by value because the loop goes on changing it. Each thread writes
    // only its own slot of a vector that is already at full size, so no lock is needed.
    threads.emplace_back([&, p] { bare[p] = std::make_unique<Walk>(vellar_document_walk_with(c.doc, p, VELLAR_WALK_NO_GLYPH_BOXES)); });
  }
  // The joins must come before the slots are read: they make the threads' writes visible here and
  // keep the captured references valid until the work is done.
  for (auto& t : threads) t.join();
  for (size_t p = 0; p < bare.size(); ++p) {
    const Walk full(c.doc, p);
    // ASSERT rather than EXPECT, because the loop below indexes both lists with the same i.
    ASSERT_EQ(bare[p]->items.size(), full.items.size());
    bool text = false;
    for (size_t i = 0; i < full.items.size(); ++i) {
      const VellarWalkItem& a = bare[p]->items[i];
      const VellarWalkItem& b = full.items[i];
      EXPECT_EQ(a.kind, b.kind);
      EXPECT_EQ(view(a.text), view(b.text));
      EXPECT_DOUBLE_EQ(a.x, b.x);
      EXPECT_DOUBLE_EQ(a.y, b.y);
      if (a.kind != VELLAR_ITEM_TEXT) continue;
      text = true;
      // The full walk must have a real box here, or the zeros expected of the bare walk would show
      // nothing.
      EXPECT_LT(b.box_x0, b.box_x1);
      EXPECT_EQ(a.box_x0, 0.0);
      EXPECT_EQ(a.box_x1, 0.0);
    }
    EXPECT_TRUE(text) << p;
  }
}

TEST(VellarWalk, GlyphBoxesImageDataAndPageNumbers) {
  MemoryWorld w;
  const std::string png = make_png(4, 2, 200, 10, 10);
  // With no margin, the dx and dy of each placed item are measured from the page's corner.
  w.add("/main.typ",
        "#set page(width: 200pt, height: 200pt, margin: 0pt)\n"
        "#place(dx: 20pt, dy: 50pt, text(size: 20pt)[Hx])\n"
        "#place(dx: 20pt, dy: 100pt, text(size: 20pt, \"\\u{a0}\\u{a0}\"))\n"
        "#place(dx: 100pt, dy: 100pt, rotate(90deg, reflow: true, image(\"/pic.png\", width: 40pt)))\n"
        "#pagebreak()\n#counter(page).update(7)\nSeven\n");
  w.add("/pic.png", png);
  Compiled c;
  compile(w, c);
  ASSERT_EQ(c.status, VELLAR_OK) << (c.list().empty() ? "" : view(c.list()[0].message));
  Walk page(c.doc, 0);
  bool text = false, space = false, image = false;
  for (const auto& it : page.items) {
    if (it.kind == VELLAR_ITEM_TEXT && view(it.text) == "Hx") {
      text = true;
      // The outlines sit on the baseline: capital H rises about 0.65 em above it, starts at the
      // run's x and ends before its advance.
      EXPECT_NEAR(it.box_y1, it.y, 0.5);
      // At 20pt, 0.65 em is 13pt, so the top lies between 10pt and 20pt above the baseline.
      // Smaller y is higher on the page.
      EXPECT_LT(it.box_y0, it.y - 10.0);
      EXPECT_GT(it.box_y0, it.y - 20.0);
      EXPECT_GE(it.box_x0, it.x);
      EXPECT_LE(it.box_x1, it.x + it.width + 0.5);
      EXPECT_LT(it.box_x0, it.box_x1);
    } else if (it.kind == VELLAR_ITEM_TEXT && view(it.text) == "\u00a0\u00a0") {
      space = true;
      // No-break spaces have an advance but no outline, so the box stays empty: its start is plus
      // infinity and its end minus infinity. Taking the minimum and maximum with another box then
      // leaves that box unchanged.
      EXPECT_TRUE(std::isinf(it.box_x0) && it.box_x0 > 0) << it.box_x0;
      EXPECT_TRUE(std::isinf(it.box_x1) && it.box_x1 < 0) << it.box_x1;
    } else if (it.kind == VELLAR_ITEM_IMAGE) {
      image = true;
      // Its own size is the unturned 40 × 20; the page box is turned.
      EXPECT_NEAR(it.own_width, 40.0, 0.01);
      EXPECT_NEAR(it.own_height, 20.0, 0.01);
      EXPECT_NEAR(it.width, 20.0, 0.01);
      EXPECT_NEAR(it.height, 40.0, 0.01);
      // The data is the picture file byte for byte as the world served it, not pixels or a new
      // encoding.
      EXPECT_EQ(view(it.data), png);
    }
  }
  EXPECT_TRUE(text);
  EXPECT_TRUE(space);
  EXPECT_TRUE(image);
  // The page argument is an index from 0, while the result is the document's own page counter. So
  // index 1 gives 7 after the update, and index 2 is past the end and returns false.
  uint64_t number = 0;
  ASSERT_TRUE(vellar_document_page_number(c.doc, 0, &number));
  EXPECT_EQ(number, 1u);
  ASSERT_TRUE(vellar_document_page_number(c.doc, 1, &number));
  EXPECT_EQ(number, 7u);
  EXPECT_FALSE(vellar_document_page_number(c.doc, 2, &number));
}

TEST(VellarQuery, FindsLabelledElementsWithPageAndPosition) {
  MemoryWorld w;
  w.add("/main.typ",
        "#set page(width: 100pt, height: 100pt, margin: 10pt)\n"
        "#metadata(1) <vellar-mark>\n#pagebreak()\n#v(30pt)\n#metadata(\"two\") <vellar-mark>\n");
  Compiled c;
  compile(w, c);
  ASSERT_EQ(c.status, VELLAR_OK);
  VellarQuery* q = vellar_document_query(c.doc, str("vellar-mark"));
  ASSERT_EQ(vellar_query_count(q), 2u);
  VellarQueryItem a{}, b{};
  // Matches come in document order, so the mark on the first page is item 0.
  ASSERT_TRUE(vellar_query_get(q, 0, &a));
  ASSERT_TRUE(vellar_query_get(q, 1, &b));
  EXPECT_EQ(view(a.value), "1");
  EXPECT_TRUE(a.has_position);
  EXPECT_EQ(a.page, 0u);
  // Values are JSON, so a string keeps its quotes while the number above is bare.
  EXPECT_EQ(view(b.value), "\"two\"");
  EXPECT_EQ(b.page, 1u);
  // The 10pt margin plus the 30pt of vertical space puts the mark at 40pt.
  EXPECT_NEAR(b.y, 40.0, 0.5);
  EXPECT_FALSE(vellar_query_get(q, 2, &a));
  vellar_query_free(q);
  // A label nobody uses gives a count of 0, while the empty label below is refused with null.
  VellarQuery* none = vellar_document_query(c.doc, str("vellar-nothing"));
  EXPECT_EQ(vellar_query_count(none), 0u);
  vellar_query_free(none);
  EXPECT_EQ(vellar_document_query(c.doc, str("")), nullptr);
}

// Encodes three bytes at a time as four digits, so that pictures can be put into an SVG as data
// URLs. Empty input gives an empty string.
std::string base64(const std::string& bytes) {
  static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    // The cast to an unsigned byte comes first: where char is signed, a byte from 80 up would
    // otherwise spread ones over the higher bits. Bytes missing from the last group stay zero.
    std::uint32_t n = static_cast<std::uint8_t>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) n |= static_cast<std::uint8_t>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) n |= static_cast<std::uint8_t>(bytes[i + 2]);
    // A group of b bytes gets b + 1 digits and is padded with '='. For the single byte "M", k = 0
    // and 1 give "TQ", and k = 2 and 3 are past the size, which makes "TQ==".
    for (std::size_t k = 0; k < 4; ++k) out.push_back(i + k <= bytes.size() ? digits[(n >> (18 - 6 * k)) & 63] : '=');
  }
  return out;
}

TEST(VellarPictures, DecodersDecideWhatIsUsable) {
  auto u8 = [](const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); };
  const VellarPictureBudget ample{40000, 1u << 28, 1u << 30, 1u << 22};
  const std::string png = make_png(3, 3, 0, 0, 255);
  EXPECT_EQ(vellar_raster_format(u8(png), png.size()), 1);
  EXPECT_TRUE(vellar_raster_decodes(u8(png), png.size(), ample));
  // Twenty bytes are more than the 12 of the closing IEND chunk, so the cut also reaches into the
  // chunk before it. The start is intact, so the format is still recognised although decoding
  // fails.
  const std::string cut = png.substr(0, png.size() - 20);
  EXPECT_EQ(vellar_raster_format(u8(cut), cut.size()), 1);
  EXPECT_FALSE(vellar_raster_decodes(u8(cut), cut.size(), ample));
  // The eight signature bytes are right but no chunk follows, so a good signature alone does not
  // pass.
  const std::string fake = "\x89PNG\r\n\x1a\nnot really a picture";
  EXPECT_FALSE(vellar_raster_decodes(u8(fake), fake.size(), ample));
  const std::string text = "hello";
  EXPECT_EQ(vellar_raster_format(u8(text), text.size()), 0);

  const std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\"/>";
  EXPECT_TRUE(vellar_svg_parses(u8(svg), svg.size(), ample));
  const std::string broken = "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect</svg";
  EXPECT_FALSE(vellar_svg_parses(u8(broken), broken.size(), ample));
}

TEST(VellarPictures, ABudgetRefusesBeforeDecoding) {
  auto u8 = [](const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); };
  // A 3 × 3 RGB picture: 9 pixels, 27 bytes decoded.
  const std::string png = make_png(3, 3, 0, 0, 255);
  // The second picture sits inside a group, so nested images must count too. The third decodes to
  // three zero bytes, which is no picture, and must not make the SVG fail by itself.
  const std::string embedded = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"9\" height=\"3\">"
                               "<image href=\"data:image/png;base64," + base64(png) + "\" width=\"3\" height=\"3\"/>"
                               "<g><image href=\"data:image/png;base64," + base64(png) + "\" x=\"3\" width=\"3\" height=\"3\"/></g>"
                               "<image href=\"data:image/png;base64,AAAA\" x=\"6\" width=\"3\" height=\"3\"/></svg>";
  // The limits are inclusive, and pixels and bytes add up over an SVG's pictures: two make 18
  // pixels and 54 bytes. A limit of 9 pixels therefore admits one picture but not the pair, and 8
  // admits neither. Likewise 53 bytes is one short for the pair and 26 one short for a single
  // picture.
  const struct {
    VellarPictureBudget budget;
    bool raster;  // the picture alone
    bool svg;     // two of it in an SVG, beside an embedded picture whose header does not read
  } cases[] = {
      {{3, 18, 54, 1u << 22}, true, true},
      {{2, 18, 54, 1u << 22}, false, false},
      {{3, 9, 54, 1u << 22}, true, false},
      {{3, 8, 54, 1u << 22}, false, false},
      {{3, 18, 53, 1u << 22}, true, false},
      {{3, 18, 26, 1u << 22}, false, false},
  };
  for (const auto& c : cases) {
    const auto& b = c.budget;
    EXPECT_EQ(vellar_raster_decodes(u8(png), png.size(), b), c.raster) << b.max_side << " " << b.max_pixels << " " << b.max_bytes;
    EXPECT_EQ(vellar_svg_parses(u8(embedded), embedded.size(), b), c.svg) << b.max_side << " " << b.max_pixels << " " << b.max_bytes;
  }
}

TEST(VellarHyphenation, PatternsAndMinimums) {
  size_t left = 0, right = 0;
  ASSERT_TRUE(vellar_hyphenation_lang("en", &left, &right));
  EXPECT_EQ(left, 2u);
  EXPECT_EQ(right, 3u);
  ASSERT_TRUE(vellar_hyphenation_lang("de", &left, &right));
  EXPECT_EQ(left, 2u);
  EXPECT_EQ(right, 2u);
  EXPECT_FALSE(vellar_hyphenation_lang("zz", &left, &right));

  const std::string word = "Silbentrennung";
  size_t breaks[8] = {};
  // The offsets are byte positions in the word at which a hyphen may go, in rising order. Here
  // they are 3, 6 and 10.
  size_t n = vellar_hyphenate("de", word.data(), word.size(), breaks, 8);
  ASSERT_GE(n, 2u);
  std::string marked;
  size_t at = 0;
  for (size_t i = 0; i < n; ++i) {
    // Copies the piece from the last break up to this one and adds a hyphen; the rest of the word
    // after the final break is added below the loop.
    marked += word.substr(at, breaks[i] - at) + "-";
    at = breaks[i];
  }
  marked += word.substr(at);
  EXPECT_EQ(marked, "Sil-ben-tren-nung");
  // A short buffer gets the first breaks and the full count.
  size_t one[1] = {};
  // The count returned is 3 even with room for one, so a caller can see that its buffer was too
  // short.
  EXPECT_EQ(vellar_hyphenate("de", word.data(), word.size(), one, 1), n);
  EXPECT_EQ(one[0], breaks[0]);
  // An unknown language gives no breaks, just as the lookup of its minimums returns false.
  EXPECT_EQ(vellar_hyphenate("zz", word.data(), word.size(), breaks, 8), 0u);
}

}  // namespace
