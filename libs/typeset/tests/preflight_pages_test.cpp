// Tests of the preflight's page views on hand-placed pages: placed pictures and their records,
// the extents of printed matter from the trim, placement notes and the picture decode cache.
#include "typeset/preflight_pages.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>

#include "model/json_text.h"
#include "support/typst_fixture.h"
#include "typeset/layout.h"

namespace marrowleaf::typeset {
namespace {

using testing::compile_fixture;
using testing::fixture_page;

// A grey raster picture of w × h pixels, raw 8-bit luma bytes that the fixture decodes itself.
std::string raw_picture(int w, int h) { return std::string(static_cast<std::size_t>(w * h), '\x80'); }

// Gives the Typst source of an image call as a string, to be put inside a place or rotate call.
// With `encoding: none` the asset is read as bytes, and the format dictionary tells the engine the
// pixel size, which raw luma bytes cannot. `size` is a Typst argument such as "width: 100pt"; as
// the height is left out, it follows from the pixels, so 20 × 10 pixels at 100pt come out 50pt
// high.
std::string raster(const std::string& name, int w, int h, const std::string& size) {
  return "image(read(\"/assets/" + name + "\", encoding: none), format: (encoding: \"luma8\", width: " +
         std::to_string(w) + ", height: " + std::to_string(h) + "), " + size + ")";
}

// Wraps Typst code for a value in a labelled metadata element. It prints nothing itself and must
// stand before the picture it describes, since a record goes to the next picture in the walk.
std::string record(const std::string& dict) { return "#metadata(" + dict + ") <vellar-image>\n"; }

// A vector picture with sides of 2 to 1, for the cases where a frame has no pixels to count.
const std::string kSvg =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"50\"><rect width=\"100\" height=\"50\"/></svg>";

// Three pages in one document: two records, two pictures and an array on the first, a lone record
// on the second, a vector picture on the third. Each check below depends on this order of the
// markup.
TEST(PictureFrames, RotatedBoxesRecordsAndTheTextFlag) {
  const std::string pixels = raw_picture(20, 10);
  const Document doc = compile_fixture(
      fixture_page(300, 300) + record("(at: (1, 2), placement: \"bleed\")") + record("(at: (3, 4))") +
          "#place(dx: 10pt, dy: 10pt, rotate(90deg, reflow: true, " + raster("p.raw", 20, 10, "width: 100pt") + "))\n" +
          "#place(dx: 150pt, dy: 10pt, " + raster("p.raw", 20, 10, "width: 60pt") + ")\n" +
          record("(1, 2)") + "#pagebreak()\n" + record("(at: (5, 6))") + "#pagebreak()\n" +
          "#place(dx: 10pt, dy: 10pt, image(read(\"/assets/v.svg\", encoding: none), width: 40pt))\n",
      {{"p.raw", pixels}, {"v.svg", kSvg}});
  // The second argument is the number of pages to walk from the start, here the whole document.
  const PictureFrames out = picture_frames(doc, doc.page_count());
  EXPECT_FALSE(out.has_text);
  ASSERT_EQ(out.frames.size(), 3u);
  const PictureFrame& turned = out.frames[0];
  EXPECT_NEAR(turned.width_pt, 50, 1e-6);  // a 100 × 50 picture turned by 90 degrees
  EXPECT_NEAR(turned.height_pt, 100, 1e-6);
  EXPECT_TRUE(turned.picture.raster);
  EXPECT_EQ(turned.picture.pixel_width, 20u);
  // Hash and size are those of the undecoded asset bytes, which lets a placed picture be traced
  // back to the asset it came from.
  EXPECT_EQ(turned.picture.data_hash, picture_data_hash(pixels));
  EXPECT_EQ(turned.picture.data_size, pixels.size());
  // The later record replaced the first, and only the first picture after it takes it.
  ASSERT_TRUE(turned.record);
  // The missing "placement" shows that the second record took the place of the first as a whole;
  // merged records would still hold "bleed" from the first.
  EXPECT_EQ(model::json::to_compact(*turned.record), "{\"at\":[3,4]}");
  EXPECT_FALSE(out.frames[1].record);
  // An array is no record; a record waits across pages for the next picture.
  const PictureFrame& vector = out.frames[2];
  // Page indexes count from 0, so the third page is 2. Its record was written on page index 1,
  // which has no picture of its own.
  EXPECT_EQ(vector.page, 2u);
  EXPECT_FALSE(vector.picture.raster);
  ASSERT_TRUE(vector.record);
  EXPECT_EQ(model::json::to_compact(*vector.record), "{\"at\":[5,6]}");

  // The text stands on the second page, so asking for two pages or for one gives different
  // answers.
  const Document text = compile_fixture(fixture_page(100, 100) + "#pagebreak()\nx\n");
  EXPECT_TRUE(picture_frames(text, 2).has_text);
  EXPECT_FALSE(picture_frames(text, 1).has_text);  // only the pages asked for are walked
}

// A label can be put on other elements too. Here a box carries the record's label, and the picture
// after it must still come out without a record.
TEST(PictureFrames, OnlyMetadataElementsGiveRecords) {
  const Document doc = compile_fixture(fixture_page(200, 200) + "#[#box[x] <vellar-image>]\n" +
                                       "#place(dx: 10pt, dy: 50pt, image(read(\"/assets/v.svg\", encoding: none), width: 40pt))\n",
                                       {{"v.svg", kSvg}});
  const PictureFrames out = picture_frames(doc, 1);
  ASSERT_EQ(out.frames.size(), 1u);
  EXPECT_FALSE(out.frames[0].record);
}

// Sides swap with the page: on even indexes the inside is the left edge, on odd ones the right.
// The same block at 20 mm from the left is thus 20 mm from the inside on page 0 and from the
// outside on page 1. The other side is 190pt less 20 mm, about 47.03 mm.
TEST(PageContentExtents, DistancesFromTheTrimBySide) {
  const std::string block = "rect(width: 10pt, height: 10pt, fill: black, stroke: none)";
  const Document doc = compile_fixture(
      fixture_page(200, 300) + "#place(dx: 20mm, dy: 30pt, " + block + ")\n#pagebreak()\n#place(dx: 20mm, dy: 30pt, " +
      block + ")\n#pagebreak()\n#place(dx: 0pt, dy: 0pt, box[#" + block + "<x>])\n" +
      "#pagebreak()\n#place(dx: 0pt, dy: 0pt, " + block + ")\n");
  // Without a setup the distances are taken from the edges of the compiled page itself, 200 × 300
  // pt.
  const auto extents = page_content_extents(doc, std::nullopt);
  ASSERT_EQ(extents.size(), 4u);
  const double pt = 25.4 / 72;
  EXPECT_TRUE(extents[0].printed);
  EXPECT_NEAR(extents[0].inside_mm, 20, 1e-9);  // page index 0 is a right-hand page
  EXPECT_NEAR(extents[0].outside_mm, (200 - 10) * pt - 20, 1e-9);
  EXPECT_NEAR(extents[0].top_mm, 30 * pt, 1e-9);
  EXPECT_NEAR(extents[0].bottom_mm, 260 * pt, 1e-9);
  EXPECT_NEAR(extents[1].outside_mm, 20, 1e-9);
  EXPECT_NEAR(extents[1].inside_mm, (200 - 10) * pt - 20, 1e-9);
  // Matter flush with the top edge has distance 0 and does print, so a zero distance alone does
  // not tell an empty page.
  EXPECT_NEAR(extents[3].top_mm, 0, 1e-9);
}

// The strip is as high as the page and would give zero distances at the top and bottom if it
// counted as content.
TEST(PageContentExtents, StripArtAndSpacesPrintNothing) {
  const Document doc = compile_fixture(
      fixture_page(200, 300) + "#place(dx: 0pt, dy: 0pt, [#box(rect(width: 10pt, height: 300pt, fill: red))" +
      " <vellar-strip-art>])\n" + "#pagebreak()\n#place(dx: 50pt, dy: 50pt, text(\"\\u{a0}\\u{a0}\"))\n" +
      "#pagebreak()\n#place(dx: 50pt, dy: 50pt, text(\"\\u{a0}x\"))\n");
  const auto extents = page_content_extents(doc, std::nullopt);
  ASSERT_EQ(extents.size(), 3u);
  EXPECT_FALSE(extents[0].printed);
  // A page without printed matter keeps zeros in its distances, the same value as matter touching
  // the edge, so `printed` has to be read first.
  EXPECT_EQ(extents[0].top_mm, 0);
  EXPECT_FALSE(extents[1].printed);  // a run of spaces has no glyph box
  EXPECT_TRUE(extents[2].printed);
}

TEST(PageContentExtents, BleedLiesOutsideTheTrim) {
  // Laid out at its trim: matter in the bleed has negative distances, and the text block's
  // distances count from the trim edge, not from the bleed's.
  PageSetup setup;
  // The trim is narrowed to float, hence the wider tolerance of 1e-6 below. The sides checked are
  // the top and the left, inside on page 0 and outside on page 1, which do not depend on the
  // trim's width or height.
  setup.width_mm = static_cast<float>(200 * kMmPerPt);
  setup.height_mm = static_cast<float>(300 * kMmPerPt);
  setup.bleed = PageBleed{3.175f, false};
  const Document doc = compile_fixture(
      "#set page(width: 200pt, height: 300pt, margin: 0pt, bleed: 3.175mm)\n"
      "#place(dx: -3.175mm, dy: -3.175mm, rect(width: 20pt, height: 20pt, fill: black, stroke: none))\n"
      "#pagebreak()\n#place(dx: 30pt, dy: 40pt, rect(width: 20pt, height: 20pt, fill: black, stroke: none))\n");
  const auto extents = page_content_extents(doc, setup);
  ASSERT_EQ(extents.size(), 2u);
  EXPECT_NEAR(extents[0].top_mm, -3.175, 1e-6);
  EXPECT_NEAR(extents[0].inside_mm, -3.175, 1e-6);
  EXPECT_NEAR(extents[1].top_mm, 40 * kMmPerPt, 1e-6);
  EXPECT_NEAR(extents[1].outside_mm, 30 * kMmPerPt, 1e-6);
}

// The combined walk has to agree with the two separate functions. Distances and widths are
// compared for exact equality, so the two ways may not differ even in rounding.
TEST(FramesAndExtents, OneWalkGivesTheSameViewsAndTheInputsTexts) {
  const Document doc = compile_fixture(
      fixture_page(300, 300) + testing::placed_text(20, 40, "first line") + record("(at: (0, 1))") +
          "#place(dx: 10pt, dy: 100pt, image(read(\"/assets/v.svg\", encoding: none), width: 40pt))\n" +
          "#pagebreak()\n" + testing::placed_text(30, 50, "second page") +
          "#place(dx: 5pt, dy: 5pt, rotate(20deg, text[turned]))\n",
      {{"v.svg", kSvg}});
  const std::vector<TableSpan> tables;
  const std::optional<PageSetup> setup;
  // The input is const, yet the walk leaves the text items of the pages it passed in
  // `input.texts`, where later checks can read them without another walk.
  const LayoutInput input{doc, tables, setup};
  const FramesAndExtents both = frames_and_extents(input);
  const PictureFrames frames = picture_frames(doc, doc.page_count());
  ASSERT_EQ(both.frames.frames.size(), frames.frames.size());
  EXPECT_EQ(both.frames.frames[0].width_pt, frames.frames[0].width_pt);
  EXPECT_EQ(both.frames.frames[0].record, frames.frames[0].record);
  EXPECT_EQ(both.frames.has_text, frames.has_text);
  const auto extents = page_content_extents(doc, setup);
  ASSERT_EQ(both.extents.size(), extents.size());
  for (std::size_t i = 0; i < extents.size(); ++i) {
    EXPECT_EQ(both.extents[i].top_mm, extents[i].top_mm);
    EXPECT_EQ(both.extents[i].outside_mm, extents[i].outside_mm);
  }
  // One entry a page, each holding what collect_text_items gives for that page; the turned text on
  // the second page is part of the comparison.
  ASSERT_EQ(input.texts->items.size(), 2u);
  for (std::size_t page = 0; page < 2; ++page) {
    ASSERT_TRUE(input.texts->items[page]);
    EXPECT_EQ(*input.texts->items[page], collect_text_items(doc, page)) << page;
  }
}

// A picture of 1000 × 600 pixels on 100 × 50 mm, which makes 254 dpi across and 304.8 down. An
// empty `record_json` leaves the frame without a record, which differs from a record that is an
// empty object.
PictureFrame frame_with(const std::string& record_json, bool raster = true) {
  PictureFrame f;
  f.picture.raster = raster;
  f.picture.pixel_width = 1000;
  f.picture.pixel_height = 600;
  f.page = 7;
  f.width_pt = 72 * 100 / 25.4;  // 100 mm
  f.height_pt = 72 * 50 / 25.4;
  if (!record_json.empty()) f.record = model::json::parse(record_json).value();
  return f;
}

// A note needs "at" as an array that starts with two non-negative integers. A third entry is
// ignored, while 1.0 is refused because it is written as a fraction, and a record that has only a
// placement gives no note.
TEST(PlacementNote, Cases) {
  struct Case {
    const char* record;
    bool note;
  };
  for (Case c : {Case{"", false}, Case{"{\"at\":[1,2]}", true}, Case{"{\"at\":[1,2,9]}", true},
                 Case{"{\"at\":[-1,2]}", false}, Case{"{\"at\":[1]}", false}, Case{"{\"at\":[1.0,2]}", false},
                 Case{"{\"at\":\"1,2\"}", false}, Case{"{\"placement\":\"page\"}", false}}) {
    EXPECT_EQ(placement_note(frame_with(c.record)).has_value(), c.note) << c.record;
  }
  // The string "yes" for "centred" is there to show that a flag counts when it is the JSON value
  // true, not when it is merely present.
  const auto note = placement_note(
      frame_with("{\"at\":[3,4],\"placement\":\"bleed\",\"narrowed\":true,\"centred\":\"yes\",\"moved\":true}"));
  ASSERT_TRUE(note);
  EXPECT_EQ(note->section, 3u);
  EXPECT_EQ(note->block, 4u);
  EXPECT_EQ(note->page, 7u);
  EXPECT_EQ(note->placement, model::Placement::Bleed);
  EXPECT_TRUE(note->narrowed);
  EXPECT_FALSE(note->centred);
  EXPECT_TRUE(note->moved);
  EXPECT_NEAR(note->width_mm, 100, 1e-9);
  EXPECT_NEAR(note->height_mm, 50, 1e-9);
  ASSERT_TRUE(note->effective_dpi);
  EXPECT_NEAR(*note->effective_dpi, 254, 1e-9);  // 1000 px over 100 mm, less than 600 px over 50 mm
  // Unknown, empty and wrongly cased placements fall back to Inline and still give a note, so a
  // record is not lost over its placement.
  for (const char* placement : {"beside", "page", "inline", "", "BLEED"}) {
    const auto n = placement_note(frame_with(std::string("{\"at\":[0,0],\"placement\":\"") + placement + "\"}"));
    const auto expected = std::string(placement) == "beside" ? model::Placement::Beside
                          : std::string(placement) == "page" ? model::Placement::Page
                                                              : model::Placement::Inline;
    EXPECT_EQ(n->placement, expected) << placement;
  }
  // A vector picture has no pixels to measure, and a frame of zero height would mean a division by
  // zero; both give a note without a density.
  EXPECT_FALSE(placement_note(frame_with("{\"at\":[0,0]}", /*raster=*/false))->effective_dpi);
  PictureFrame flat = frame_with("{\"at\":[0,0]}");
  flat.height_pt = 0;
  EXPECT_FALSE(placement_note(flat)->effective_dpi);
}

// "visible" is the box in points that the picture is cut to. Each side prints the smaller of box
// and picture: a box of 120 × 20 mm on a picture of 100 × 50 mm prints 100 × 20. A value that is
// not two usable lengths leaves the picture whole.
TEST(PlacementNote, APictureCutToABoxPrintsTheBoxOnly) {
  struct Case {
    const char* visible;
    double width_mm, height_mm;
  };
  // Points in a millimetre, to write the boxes in the record's unit.
  const double mm = 72 / 25.4;
  const std::string box = fmt::format("[{},{}]", 60 * mm, 40 * mm);
  const std::string wider = fmt::format("[{},{}]", 120 * mm, 20 * mm);
  for (const Case& c : {Case{box.c_str(), 60, 40}, Case{wider.c_str(), 100, 20}, Case{"[1]", 100, 50},
                        Case{"[\"a\",1]", 100, 50}, Case{"[-1,-1]", 100, 50}, Case{"null", 100, 50}}) {
    const auto note = placement_note(
        frame_with(std::string("{\"at\":[0,0],\"placement\":\"bleed\",\"visible\":") + c.visible + "}"));
    ASSERT_TRUE(note) << c.visible;
    EXPECT_NEAR(note->width_mm, c.width_mm, 1e-9) << c.visible;
    EXPECT_NEAR(note->height_mm, c.height_mm, 1e-9) << c.visible;
    EXPECT_NEAR(note->scaled_width_mm, 100, 1e-9) << "the whole picture, cut or not: " << c.visible;
    EXPECT_NEAR(*note->effective_dpi, 254, 1e-9) << "the density is the picture's own: " << c.visible;
  }
}

// Pixels are width / 25.4 × 300, rounded up after the width is rounded to a thousandth of a
// millimetre. Without that first rounding, 101.6000004 mm would ask for 1201 pixels instead of
// 1200. Zero, negative and NaN widths need none, and a huge one stops at the largest 32-bit value.
TEST(NeededPixels, ThreeHundredAnInchAcrossTheScaledPicture) {
  const std::pair<double, std::uint32_t> cases[] = {
      {101.6, 1200},            // 4 in: not a hair over
      {101.6000004, 1200},      // counted to a thousandth of a millimetre
      {100, 1182},              // 1181.1 up
      {351.9, 4157},            // a 3 : 2 picture covering a 6 × 9 in page and 3 mm of bleed
      {0, 0},       {-5, 0},      {std::nan(""), 0}, {1e12, 4294967295u}};
  for (const auto& [width, px] : cases) EXPECT_EQ(needed_pixels(width), px) << width;
}

// Halves go up (2.5 gives 3), and what would round to 0 or is no number shows as 1, so a finding
// cannot speak of 0 dpi.
TEST(PrintedDpi, RoundedButNeverNone) {
  const std::pair<double, std::uint32_t> cases[] = {{0.0, 1},   {0.44, 1},  {0.5, 1},       {1.4, 1},
                                                    {2.5, 3},   {299.6, 300}, {-3, 1},      {std::nan(""), 1},
                                                    {1e12, 4294967295u}};
  for (const auto& [dpi, shown] : cases) EXPECT_EQ(printed_dpi(dpi), shown) << dpi;
}

TEST(PictureStatus, DecodesOncePerCache) {
  // The first asset has a PNG signature with no valid image after it, so its type is recognised
  // and the decoding fails.
  const std::vector<model::Asset> pictures{{"bad.png", "image/png", "\x89PNG\r\n\x1a\nbroken", {}, {}, {}},
                                           {"fine.svg", "image/svg+xml", kSvg, {}, {}, {}}};
  PictureStatusCache cache(pictures);
  EXPECT_EQ(picture_status(cache, "bad.png"), PictureStatus::Damaged);
  EXPECT_EQ(picture_status(cache, "bad.png"), PictureStatus::Damaged);
  EXPECT_EQ(cache.decodes(), 1u);
  // A name that is not among the assets is answered without a decode, so the counter stays at 1.
  // Names are compared with case, which makes "BAD.png" missing as well.
  EXPECT_EQ(picture_status(cache, "nowhere.png"), PictureStatus::Missing);
  EXPECT_EQ(picture_status(cache, "BAD.png"), PictureStatus::Missing);
  EXPECT_EQ(cache.decodes(), 1u);
  EXPECT_EQ(picture_status(cache, "fine.svg"), PictureStatus::Fine);
  EXPECT_EQ(cache.decodes(), 2u);
  // Results belong to one cache object; a second one over the same assets decodes again and counts
  // from zero.
  PictureStatusCache other(pictures);
  EXPECT_EQ(picture_status(other, "bad.png"), PictureStatus::Damaged);
  EXPECT_EQ(other.decodes(), 1u);
}

}  // namespace
}  // namespace marrowleaf::typeset
