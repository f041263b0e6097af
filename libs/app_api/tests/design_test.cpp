// Design settings, the theme list, the design catalogue and the outline: trims at their
// bounds, the key rule (continuous values merge, choices and resets do not), nothing changed
// without a step, word counts, presets decoding at their sizes.
#include "app_api/design.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "app_api/edit.h"
#include "app_api/outline.h"
#include "model/picture.h"
#include "support/books.h"

namespace marrowleaf::app {
namespace {

using namespace testing;
namespace json = model::json;

// Fills in a single parameter and leaves the trim, theme and target unset, so a step seen in the
// history comes from this parameter alone. A null value resets the parameter.
SettingsChange params(std::string name, json::Value value) {
  SettingsChange change;
  change.params = json::Object{{std::move(name), std::move(value)}};
  return change;
}

TEST(Settings, Trims) {
  const model::StyleSettings style;
  // Const and shared by every call: apply_settings_change returns its result instead of editing
  // the style, so no trim here builds on an earlier one.
  auto trim = [&](float w, float h) {
    SettingsChange change;
    change.trim = model::TrimSize{w, h};
    return apply_settings_change(style, change);
  };
  // Both bounds are inclusive: 50 and 500 pass, while 49.99 and 500.01 below do not.
  EXPECT_TRUE(trim(50, 500).ok());
  EXPECT_EQ(trim(49.99f, 200).error().message(), "invalid settings: a trim of 49.99 \u00d7 200 mm is not a book size");
  EXPECT_EQ(trim(100, 500.01f).error().message(), "invalid settings: a trim of 100 \u00d7 500.01 mm is not a book size");
  // Comparisons with NaN are false, so a check that only asks "too small or too large" would let
  // it through.
  EXPECT_FALSE(trim(std::nanf(""), 200).ok());
  SettingsChange theme;
  // Theme names are matched by exact case: "classic" exists and "Classic" does not.
  theme.theme = "Classic";
  EXPECT_EQ(apply_settings_change(style, theme).error().message(), "invalid settings: there is no theme `Classic`");
  SettingsChange empty_name;
  // The valid body size does not rescue the change; one nameless parameter refuses all of it.
  empty_name.params = json::Object{{"", json::Value(1)}, {"body-size", json::Value(11)}};
  EXPECT_EQ(apply_settings_change(style, empty_name).error().message(), "invalid settings: a parameter has no name");
}

TEST(Settings, Steps) {
  Workspace ws = open_three();
  SettingsChange same;
  // The theme the book already has, so the revision stays at 1 and there is no step to undo.
  same.theme = "classic";
  auto unchanged = apply_settings(ws, same);
  ASSERT_TRUE(unchanged.ok());
  EXPECT_EQ(unchanged->status.revision, 1u);
  EXPECT_TRUE(ws.project->history.undo.empty());

  for (const char* colour : {"#112233", "#445566", "#778899"})
    ASSERT_TRUE(apply_settings(ws, params("accent-colour", json::Value(colour))).ok());
  // Three values for the same continuous key merged into one step.
  EXPECT_EQ(ws.project->history.undo.size(), 1u);
  for (const char* choice : {"none", "dropped", "raised"})
    ASSERT_TRUE(apply_settings(ws, params("initial", json::Value(choice))).ok());
  // Each choice is a step of its own: 1 + 3 = 4.
  EXPECT_EQ(ws.project->history.undo.size(), 4u);
  ASSERT_TRUE(apply_settings(ws, params("body-size", json::Value(11))).ok());
  ASSERT_TRUE(apply_settings(ws, params("body-size", json::Value(nullptr))).ok());  // a reset never merges
  ASSERT_TRUE(apply_settings(ws, params("body-size", json::Value(nullptr))).ok());  // nothing left to reset
  // The new size adds one step and the first reset another, 4 + 2 = 6. The second reset finds
  // nothing set and adds none.
  EXPECT_EQ(ws.project->history.undo.size(), 6u);

  SettingsChange retailer;
  retailer.target = model::PrintTarget{model::Retailer::Kdp, false};
  ASSERT_TRUE(apply_settings(ws, retailer).ok());
  retailer.target = model::PrintTarget{model::Retailer::Bod, false};
  ASSERT_TRUE(apply_settings(ws, retailer).ok());
  // The two retailer changes together add one step, from 6 to 7.
  EXPECT_EQ(ws.project->history.undo.size(), 7u);
  retailer.target = model::PrintTarget{model::Retailer::Bod, true};
  auto bleed = apply_settings(ws, retailer);
  ASSERT_TRUE(bleed.ok());
  // Switching bleed adds a separate step, even right after a retailer change, so the undo below
  // takes back the bleed alone.
  EXPECT_EQ(ws.project->history.undo.size(), 8u);
  EXPECT_TRUE(bleed->settings.target.bleed);
  ASSERT_TRUE(undo_redo(ws, true).ok());
  EXPECT_FALSE(ws.project->target.bleed);
}

TEST(Settings, UnknownThemeIsAWarning) {
  auto book = three_chapters();
  book.style.theme = "gone";
  Workspace ws;
  // A project with an unknown theme still installs. The stored name is kept and reported with a
  // warning, not replaced by a default.
  install_project(ws, std::nullopt, project_of(book), true);
  auto settings = get_settings(ws);
  ASSERT_TRUE(settings.ok());
  EXPECT_EQ(settings->style.theme, "gone");
  ASSERT_FALSE(settings->warnings.empty());
  EXPECT_EQ(typeset::warning_kind(settings->warnings.front()), "unknown-theme");
}

TEST(Catalogue, Presets) {
  const auto presets = design_catalogue();
  ASSERT_EQ(presets.trims.size(), 7u);
  // Compared exactly: 5 in at 25.4 mm is 127 mm, and the expected value is computed in float as
  // well, so no rounding gap arises.
  EXPECT_EQ(presets.trims[0].trim.width_mm, 5.0f * 25.4f);
  EXPECT_EQ(presets.trims[4].label, "A5 (148 \u00d7 210 mm)");
  ASSERT_EQ(presets.retailers.size(), 4u);
  EXPECT_FALSE(presets.retailers[3].page_limits);
  ASSERT_EQ(presets.pictures.size(), 38u);
  // Expected picture height for each parameter. The lookup uses at(), which throws for a parameter
  // that is not listed, so a picture for a new parameter needs an entry here.
  const std::map<std::string, std::uint32_t> heights = {
      {"chapter-opener", 167}, {"folio", 105}, {"head-style", 60}, {"initial", 72},
      {"scene-break", 67}, {"small-caps-spacing", 72}, {"subheading-second-style", 80},
      {"subheading-space", 80}, {"subheading-style", 80}, {"subheading-third-style", 80}};
  for (const auto& p : presets.pictures) {
    const std::string prefix = "data:image/png;base64,";
    ASSERT_EQ(p.picture.rfind(prefix, 0), 0u) << p.param;
    // The IHDR's width and height sit at bytes 16 to 23: Base64 characters 22 to 31 cover them.
    const std::string b64 = p.picture.substr(prefix.size(), 32);
    auto decode = [](char c) -> std::uint32_t {
      const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
      return static_cast<std::uint32_t>(alphabet.find(c));
    };
    std::string bytes;
    for (std::size_t i = 0; i + 4 <= b64.size(); i += 4) {
      // Four characters of 6 bits make 24 bits, which the casts below cut into three bytes. "iVBO"
      // has the values 34, 21, 1 and 14, giving 0x89504E: the byte 0x89 and then "PN", the start
      // of a PNG signature.
      const std::uint32_t v = decode(b64[i]) << 18 | decode(b64[i + 1]) << 12 | decode(b64[i + 2]) << 6 | decode(b64[i + 3]);
      bytes += static_cast<char>(v >> 16);
      bytes += static_cast<char>(v >> 8);
      bytes += static_cast<char>(v);
    }
    auto size = model::picture_size(bytes);
    ASSERT_TRUE(size) << p.param << " " << p.value;
    EXPECT_EQ(size->width_px, 240u);
    EXPECT_EQ(size->height_px, heights.at(p.param)) << p.param;
  }
  auto themes = list_themes();
  ASSERT_TRUE(themes.ok());
  ASSERT_EQ(themes->size(), 4u);
  EXPECT_EQ(themes->front().id, "classic");
}

TEST(Outline, WordsAndEntries) {
  using Inl = Inline;
  // Words are split at white space, including the no-break kinds, so a dash standing alone is one
  // word. Text runs join across inline markup, "Hel" + "lo" being one word, and footnote text is
  // left out.
  const std::vector<std::pair<Block, std::uint64_t>> cases = {
      {para("one\u00a0two\u202fthree"), 3},
      {para("\u2014"), 1},
      {Block::Paragraph{{Inl::Text{"Hel"}, Inl::Emphasis{{Inl::Text{"lo"}}},
                         Inl::Footnote{{para("not counted at all")}}}},
       1},
      {Block::SceneBreak{}, 0},
      {[] {
         // A line end separates words just as a space does: 2 + 1 = 3.
         Block::Verse v;
         v.lines = {text("a b"), text("c")};
         return Block{v};
       }(),
       3},
      {[] {
         // The caption counts along with the cells: 2 + 4 = 6.
         model::Table t;
         t.caption = text("two words");
         t.rows = {{model::TableCell{text("a")}, model::TableCell{text("b")}},
                   {model::TableCell{text("c")}, model::TableCell{text("d")}}};
         return Block{t};
       }(),
       6},
      {[] {
         // Only the caption counts, giving 2; the alternative text is not part of the total.
         Block::Image image;
         image.asset = "p.png";
         image.alt = "alt text is not counted";
         image.caption = text("a caption");
         return Block{image};
       }(),
       2},
  };
  for (const auto& [block, words] : cases) EXPECT_EQ(count_words(0, block), words);

  auto book = three_chapters();
  // Given out of alphabetical order; design_names is expected as folio, then initial.
  book.sections[0].style = {{"initial", json::Value("none")}, {"folio", json::Value("top-outside")}};
  book.sections[1].numbering = model::Numbering::none();
  book.sections[2].kind = model::SectionKind::Part;
  // The source line counts with the quotation: 3 + 2 = 5 words.
  book.sections[1].epigraph = model::Epigraph{text("Go up light."), std::string("carriers' rule")};
  Workspace ws;
  install_project(ws, std::nullopt, project_of(book), true);
  auto outline = get_outline(ws);
  ASSERT_TRUE(outline.ok());
  ASSERT_EQ(outline->sections.size(), 3u);
  const auto& first = outline->sections[0];
  EXPECT_TRUE(first.has_design);
  EXPECT_EQ(first.design_names, (std::vector<std::string>{"folio", "initial"}));
  EXPECT_EQ(first.words, 3u);
  EXPECT_EQ(first.blocks, 3u);
  EXPECT_EQ(first.epigraph_words, 0u);
  // The epigraph prints, so the outline counts it, beside the words of the blocks.
  EXPECT_EQ(outline->sections[1].epigraph_words, 5u);
  // The outline has to agree with count_section_words, and the epigraph's 5 words are reported
  // separately.
  EXPECT_EQ(outline->sections[1].words, count_section_words(book.sections[1]));
  EXPECT_FALSE(outline->sections[1].number);
  EXPECT_EQ(outline->sections[1].kind_key, "chapters");
  EXPECT_FALSE(outline->sections[1].has_design);
  EXPECT_EQ(outline->sections[2].kind_key, "parts");
}

}  // namespace
}  // namespace marrowleaf::app
