/*
 * Checks how a book's theme, its own parameters and its sections' departures become the options
 * for the e-book writer. Each test builds a book of empty sections, sets style values on it and
 * sends it through options_for, which resolves the design first and then builds the options from
 * book and design together. The book-wide values are checked by a table of cases, the per-section
 * designs by two separate tests. Lengths in em are stored as whole hundredths, and several choices
 * as small numbers.
 */
#include "app_api/epub_options.h"

#include <gtest/gtest.h>

#include <functional>

#include "epub/options_json.h"

namespace marrowleaf::app {
namespace {

namespace json = model::json;
using epub::OrnamentKind;

// One row of the table: a theme, the parameters laid over it and a check of the finished options.
// Anything a row does not list comes from the theme.
struct Case {
  const char* name;
  const char* theme;
  // Values are given as a user might store them; an accent colour "#AA0011", for instance, is
  // expected in lower case in the CSS.
  std::vector<std::pair<const char*, json::Value>> params;
  // Changes the units of the frame CSS: points become em at 12 to the em, so 3 pt gives 0.25em. A
  // width of 0.3 pt would give 0.025em and is raised to the floor of 0.05em.
  bool kindle;
  std::function<void(const epub::EpubOptions&)> check;
};

// Both inputs are needed because the resolved design covers the book as a whole, while the
// sections' own styles are still in the book. The fixed time makes the modified value predictable.
epub::EpubOptions options_for(const model::Book& book, bool kindle) {
  auto design = typeset::resolve_design(book.style);
  EXPECT_TRUE(design.ok());
  return build_epub_options(EpubJobOptions{"2026-10-21T08:00:00Z", std::nullopt, kindle}, book, *design);
}

// The sections are default-made, without any style of their own, so a departure in a result comes
// from what the test itself sets.
model::Book chapters(const char* theme, std::size_t count) {
  model::Book book;
  book.style.theme = theme;
  book.sections.resize(count);
  return book;
}

bool has(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

TEST(EpubOptions, BookValuesPerTheme) {
  const std::vector<Case> cases = {
      {"classic defaults", "classic", {}, false,
       [](const epub::EpubOptions& o) {
         EXPECT_EQ(o.chapter_label, 0);
         EXPECT_EQ(o.scene_break, OrnamentKind::Dinkus);
         EXPECT_FALSE(o.rule_length);
         EXPECT_EQ(o.paragraph_mode, 0);
         ASSERT_EQ(o.fonts.size(), 4u);
         // The order is part of the expectation: the regular face comes first and the bold italic
         // last.
         EXPECT_EQ(o.fonts[0].file_name, "LibertinusSerif-Regular.otf");
         EXPECT_TRUE(o.fonts[3].italic && o.fonts[3].bold);
         EXPECT_TRUE(o.drop_cap && o.lead_in && o.chapter_heading && o.keep_alignment);
         EXPECT_EQ(o.modified, "2026-10-21T08:00:00Z");
       }},
      {"literary: spelled labels, fleurons, its own indent default", "literary", {}, false,
       [](const epub::EpubOptions& o) {
         EXPECT_EQ(o.chapter_label, 1);
         EXPECT_EQ(o.scene_break, OrnamentKind::Fleuron);
         EXPECT_EQ(o.fallback_scene_break, OrnamentKind::Fleuron);
         EXPECT_EQ(o.paragraph_mode, 0);
       }},
      {"minimal: a rule length of 3 em is written", "minimal", {}, false,
       [](const epub::EpubOptions& o) {
         EXPECT_EQ(o.chapter_label, 2);
         EXPECT_EQ(o.scene_break, OrnamentKind::Space);
         // 3 em is stored as 300. A length of 4 em, tested further down, gives no value at all, so
         // an empty option does not mean that there is no rule.
         EXPECT_EQ(o.rule_length, std::optional<std::uint16_t>(300));
       }},
      {"modern: its typeface, rules", "modern", {}, false,
       [](const epub::EpubOptions& o) {
         // The program's own families ship only where their files were installed.
         EXPECT_EQ(o.fonts.size(), epub::ebook_fonts("Source Serif 4").size());
         // The loop holds for an empty list too, which is what an installation without these font
         // files yields.
         for (const epub::EpubFont& f : o.fonts) EXPECT_EQ(f.family, "Source Serif 4");
         EXPECT_EQ(o.scene_break, OrnamentKind::Rule);
         EXPECT_EQ(o.rule_length, std::optional<std::uint16_t>(300));
         EXPECT_EQ(o.paragraph_mode, 0);
       }},
      {"rule length 4 em is none", "minimal", {{"rule-length", 4.0}}, false,
       [](const epub::EpubOptions& o) { EXPECT_FALSE(o.rule_length); }},
      {"rule length 2.5 em", "classic", {{"rule-length", 2.5}}, false,
       [](const epub::EpubOptions& o) { EXPECT_EQ(o.rule_length, std::optional<std::uint16_t>(250)); }},
      {"indent of 1 em departs from classic's default", "classic", {{"paragraph-indent", 1.0}}, false,
       [](const epub::EpubOptions& o) {
         // Mode 1 means that an indent departs from the theme's default and is written out; mode 0
         // leaves it to the theme. The same 1 em therefore gives mode 0 under literary, whose
         // default it is.
         EXPECT_EQ(o.paragraph_mode, 1);
         EXPECT_EQ(o.paragraph_indent, 100);
       }},
      {"indent of 1 em is literary's own default", "literary", {{"paragraph-indent", 1.0}}, false,
       [](const epub::EpubOptions& o) { EXPECT_EQ(o.paragraph_mode, 0); }},
      {"indent of 1.2 em departs from modern's default", "modern", {{"paragraph-indent", 1.2}}, false,
       [](const epub::EpubOptions& o) {
         // 1.2 em becomes 120. The value departs from modern's default, so it is written even
         // though classic would not need it.
         EXPECT_EQ(o.paragraph_mode, 1);
         EXPECT_EQ(o.paragraph_indent, 120);
       }},
      {"block paragraphs win over an indent", "classic",
       {{"block-paragraphs", true}, {"paragraph-indent", 1.5}}, false,
       [](const epub::EpubOptions& o) { EXPECT_EQ(o.paragraph_mode, 2); }},
      {"sans text font: no font files, a sans-serif body", "classic", {{"text-font", "Source Sans 3"}}, false,
       [](const epub::EpubOptions& o) {
         // A sans-serif text font ships no files, and the reader's generic family stands in.
         EXPECT_TRUE(o.fonts.empty());
         // The rule has to be at the very end: among CSS rules of equal weight the later one wins,
         // so it overrides a body font set earlier in the theme's CSS.
         EXPECT_TRUE(o.theme_css.ends_with("\nbody {\n  font-family: sans-serif;\n}\n"));
       }},
      {"line frame of 3 pt", "classic", {{"figure-frame", "line"}, {"figure-frame-width", 3.0}}, false,
       [](const epub::EpubOptions& o) {
         // The second rule takes the frame off bleed pictures again, and it must follow the first
         // to undo it.
         EXPECT_TRUE(o.theme_css.ends_with(
             "\nfigure.image img {\n  border: 3pt solid #000000;\n}\nfigure.image.bleed img {\n  border: none;\n}\n"));
       }},
      {"line frame of 3 pt for kindle", "literary", {{"figure-frame", "line"}, {"figure-frame-width", 3.0}}, true,
       [](const epub::EpubOptions& o) { EXPECT_TRUE(has(o.theme_css, "border: 0.25em solid;")); }},
      {"thin kindle frame stops at the floor", "classic", {{"figure-frame", "line"}, {"figure-frame-width", 0.3}},
       true, [](const epub::EpubOptions& o) { EXPECT_TRUE(has(o.theme_css, "border: 0.05em solid;")); }},
      {"accent frame takes the accent colour", "minimal",
       {{"figure-frame", "accent"}, {"accent-colour", "#AA0011"}}, false,
       [](const epub::EpubOptions& o) { EXPECT_TRUE(has(o.theme_css, "border: 0.75pt solid #aa0011;")); }},
      {"no frame adds nothing", "classic", {}, false,
       [](const epub::EpubOptions& o) { EXPECT_FALSE(has(o.theme_css, "figure.image img")); }},
      {"rounded corners with a radius", "classic", {{"figure-corners", "rounded"}, {"figure-radius", std::int64_t{2}}},
       false,
       [](const epub::EpubOptions& o) {
         EXPECT_EQ(o.figure_corners, 1);
         EXPECT_EQ(o.figure_radius, 2);
       }},
      {"oval corners", "modern", {{"figure-corners", "oval"}}, false,
       [](const epub::EpubOptions& o) { EXPECT_EQ(o.figure_corners, 2); }},
      {"scene-break image without a picture takes the theme's", "literary", {{"scene-break", "image"}}, false,
       [](const epub::EpubOptions& o) {
         // The parameter asks for an image but the book has none, so literary's fleuron is used
         // instead of leaving the break empty.
         EXPECT_EQ(o.scene_break, OrnamentKind::Fleuron);
         EXPECT_FALSE(o.scene_break_image);
       }},
      {"kindle drops accent in the e-book, keeps the colour", "classic",
       {{"accent-in-ebook", true}, {"accent-colour", "#123456"}}, true,
       [](const epub::EpubOptions& o) {
         // Kindle overrides the switch although the book sets it to true; the colour itself is
         // passed on unchanged.
         EXPECT_FALSE(o.accent_in_ebook);
         EXPECT_EQ(o.accent_colour, std::optional<std::string>("#123456"));
       }},
      {"accent in the e-book", "classic", {{"accent-in-ebook", true}}, false,
       [](const epub::EpubOptions& o) { EXPECT_TRUE(o.accent_in_ebook); }},
      {"italic titles, but not with the number alone", "classic",
       {{"chapter-title", "italic"}, {"chapter-opener", "number-alone"}}, false,
       [](const epub::EpubOptions& o) {
         // The opener that shows only the number overrides the italic setting, so the flag is
         // false although the parameter says "italic".
         EXPECT_FALSE(o.titles_italic);
         EXPECT_EQ(o.chapter_opener, 2);
       }},
      {"switches off", "modern",
       {{"initial", "none"}, {"lead-in", false}, {"chapter-heading", false}, {"keep-alignment", false},
        {"german-quotes", "guillemets"}, {"text-align", "centred"}, {"chapter-label", "none"}},
       false,
       [](const epub::EpubOptions& o) {
         // These four are true in the classic defaults, so the case shows that explicit values can
         // turn them off.
         EXPECT_FALSE(o.drop_cap || o.lead_in || o.chapter_heading || o.keep_alignment);
         EXPECT_TRUE(o.guillemets);
         EXPECT_EQ(o.text_align, 2);
         EXPECT_EQ(o.chapter_label, 4);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Two sections, so the sizes asserted below show that there is one design and one opener image
    // entry for each section.
    model::Book book = chapters(c.theme, 2);
    for (const auto& [key, value] : c.params) book.style.params[key] = value;
    const epub::EpubOptions o = options_for(book, c.kindle);
    EXPECT_EQ(o.kindle, c.kindle);
    // Asserted before the row's own check, so a wrong section count stops the test here.
    ASSERT_EQ(o.section_designs.size(), 2u);
    ASSERT_EQ(o.opener_images.size(), 2u);
    c.check(o);
  }
}

TEST(EpubOptions, SectionDepartures) {
  model::Book book = chapters("literary", 5);
  // Sections 1 to 4 get different departures and section 0 none, which makes it the reference for
  // an untouched section.
  book.sections[1].style["text-align"] = "ragged";
  book.sections[2].style["paragraph-indent"] = 1.5;
  book.sections[3].style["block-paragraphs"] = false;
  book.sections[3].style["scene-break-image-height"] = std::int64_t{3};
  book.sections[4].style["plain-page"] = "centre";
  const epub::EpubOptions o = options_for(book, false);
  ASSERT_EQ(o.section_designs.size(), 5u);

  // A section without own style compares equal to a default-made design, which means that it
  // follows the book throughout.
  EXPECT_EQ(o.section_designs[0], epub::SectionDesign{});

  const epub::SectionDesign& ragged = o.section_designs[1];
  // A single departure fills in more than the changed field: the values up to plain_page below are
  // the effective ones, taken from the literary theme.
  EXPECT_EQ(ragged.text_align, 1);
  EXPECT_EQ(ragged.chapter_label, 1);  // literary's spelled label, as the effective value
  EXPECT_EQ(ragged.scene_break, static_cast<std::uint8_t>(OrnamentKind::Fleuron));
  EXPECT_EQ(ragged.initial, 0);  // literary sets no initials
  EXPECT_EQ(ragged.lead_in, 1);
  EXPECT_EQ(ragged.titles, 1);   // italic titles under an italic-title opener
  EXPECT_EQ(ragged.chapter_opener, 1);
  EXPECT_EQ(ragged.paragraph_mode, 0);
  EXPECT_EQ(ragged.plain_page, 2);
  // Some fields keep the marker for "as the book has it" even in a section that departs elsewhere,
  // and the optional ones stay empty.
  EXPECT_EQ(ragged.chapter_heading, epub::kBooks);
  EXPECT_EQ(ragged.subheading_accent, epub::kBooks);
  EXPECT_FALSE(ragged.accent_colour);
  EXPECT_FALSE(ragged.scene_break_image_height);

  // 1.5 em becomes 150 and is written as an explicit indent.
  EXPECT_EQ(o.section_designs[2].paragraph_mode, 1);
  EXPECT_EQ(o.section_designs[2].paragraph_indent, 150);
  // An indent of its own does not fill in the alignment, which still follows the book; compare the
  // ragged section, where the alignment itself departs.
  EXPECT_EQ(o.section_designs[2].text_align, epub::kBooksEnum);

  // Its own "block-paragraphs" false equals the book's: nothing departs in the paragraphs.
  const epub::SectionDesign& own_false = o.section_designs[3];
  EXPECT_EQ(own_false.paragraph_mode, 0);
  EXPECT_EQ(own_false.plain_page, 2);
  // The picture height is carried independently of the paragraph settings, so this section still
  // has one departure to report.
  EXPECT_EQ(own_false.scene_break_image_height, std::optional<std::uint8_t>(3));

  // A plain page sets its text in ragged block paragraphs without initial or lead-in.
  const epub::SectionDesign& plain = o.section_designs[4];
  // The values below follow from the one "plain-page" parameter. 1 is the centred kind, while 2 in
  // the sections above marks an ordinary page.
  EXPECT_EQ(plain.plain_page, 1);
  EXPECT_EQ(plain.plain_page_title, 0);
  EXPECT_EQ(plain.paragraph_mode, 2);
  // The plain page decides the alignment itself: 1 is ragged, as in the section that asked for it
  // by name.
  EXPECT_EQ(plain.text_align, 1);
  EXPECT_EQ(plain.initial, 0);
  EXPECT_EQ(plain.lead_in, 0);
}

TEST(EpubOptions, BlockParagraphsUndoneInASection) {
  model::Book book = chapters("classic", 2);
  book.style.params["block-paragraphs"] = true;
  // Here false is a real departure because the book says true. In the test above, the same false
  // matched the book and changed nothing.
  book.sections[1].style["block-paragraphs"] = false;
  const epub::EpubOptions o = options_for(book, false);
  EXPECT_EQ(o.paragraph_mode, 2);
  // The section cannot use mode 0, as that would not cancel the book's block paragraphs. It has to
  // state an indent outright, even though the value is classic's own default.
  EXPECT_EQ(o.section_designs[1].paragraph_mode, 1);
  EXPECT_EQ(o.section_designs[1].paragraph_indent, 120);  // the book's indent
}

}  // namespace
}  // namespace marrowleaf::app
