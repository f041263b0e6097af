// The style sheet: tidying, decimals, scoped selectors, dark-mode colours and the pieces that
// follow from the registry and the design values.
#include "css.h"

#include <gtest/gtest.h>

#include "support/epub_support.h"

namespace marrowleaf::epub {
namespace {

// Checks the style sheet by its exact text, from the small helpers up to whole groups of rules.
// The helpers for tidying, decimals, selectors and colours run over tables of inputs. The later
// tests fill a Registry with what a book uses and compare what write_book_css adds for it. They
// cut off the sheet written for default options and empty styles first, so they depend on the
// added pieces coming after that unchanged part.
TEST(EpubCss, Tidy) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Comments go, but comment marks inside a string stay, even behind an escaped quote. An unclosed
  // comment swallows the rest. Runs of blank lines shrink to one, carriage returns and blanks at
  // line ends vanish, and a sheet with content ends in one newline, while a blank one becomes
  // empty.
  const Case cases[] = {
      {"a { b: c; } /* gone */\n", "a { b: c; }\n"},
      {"\n\n  \na {}\r\n\r\n\r\n\nb {}  \t\n\n\n", "a {}\n\nb {}\n"},
      {"a { content: \"/* kept */\"; }", "a { content: \"/* kept */\"; }\n"},
      {"a { content: 'it\\'s /*'; } /* x */ b {}", "a { content: 'it\\'s /*'; }  b {}\n"},
      {"a {}\n/* unclosed\nb {}", "a {}\n"},
      {" \n\t\n", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(tidy_css(c.in), c.out) << c.in;
}

TEST(EpubCss, DecimalsSelectorsAndDarkMode) {
  // The argument counts hundredths, and zeros at the end of the fraction are dropped with the
  // point: 120 gives 1.2, 100 gives 1 and 5 gives 0.05.
  EXPECT_EQ(hundredths(120), "1.2");
  EXPECT_EQ(hundredths(100), "1");
  EXPECT_EQ(hundredths(5), "0.05");
  EXPECT_EQ(hundredths(1000), "10");
  EXPECT_EQ(hundredths(0), "0");
  struct Case {
    const char* selector;
    const char* scoped;  // nullptr: dropped
  };
  // A selector that already starts with a section takes the class there, so "section > p" becomes
  // "section.C > p"; others get "section.C " in front. Dropped are the bare p and the selectors
  // that do not concern paragraphs.
  const Case cases[] = {
      {"p", nullptr},
      {"p.flush", "section.C p.flush"},
      {"section.titlepage p", "section.titlepage.C p"},
      {"section > p", "section.C > p"},
      {".no-drop-cap p.opening::first-letter", "section.C .no-drop-cap p.opening::first-letter"},
      {"aside.footnote p", "section.C aside.footnote p"},
      {"p:first-child", "section.C p:first-child"},
      {"table.table caption", nullptr},
      {"pre", nullptr},
  };
  for (const Case& c : cases) {
    const auto scoped = scope_paragraph_selector(c.selector, "C");
    if (c.scoped == nullptr) EXPECT_FALSE(scoped) << c.selector;
    else EXPECT_EQ(scoped.value_or("(none)"), c.scoped) << c.selector;
  }
  // White cannot become lighter, so there is no dark-mode colour for it. The expected value of the
  // other agrees with moving each channel four tenths of the way to 255: 139 goes to 185 (b9) and
  // 0 to 102 (66).
  EXPECT_FALSE(dark_mode_colour("#ffffff"));
  const auto lighter = dark_mode_colour("#8b0000");
  ASSERT_TRUE(lighter);
  EXPECT_EQ(*lighter, "#b96666");
}

struct Registry {
  StyleRegistry styles;
  EpubOptions options = testing::default_options();
  std::vector<EpubFont> fonts;
  std::string css(bool redacted = false) const {
    std::vector<const EpubFont*> used;
    // The loop variable is a reference, so the pointers lead to the elements of the member and
    // stay valid during the call below.
    for (const EpubFont& f : fonts) used.push_back(&f);
    return write_book_css(options, styles, used, redacted);
  }
  std::string extra(bool redacted = false) const {
    const std::string fixed = write_book_css(testing::default_options(), {}, {}, false);
    const std::string all = css(redacted);
    // The cut is made by length, without comparing the texts: it is right as long as the sheet
    // under test begins with the fixed one.
    return all.substr(fixed.size());
  }
};

TEST(EpubCss, Pieces) {
  Registry r;
  // The widths are given out of order and expected in ascending order, so the sheet does not
  // depend on the order in which pictures were met.
  r.styles.inline_widths = {40, 25};
  r.styles.scene_heights = {3};
  r.styles.page_picture = true;
  r.options.kindle = true;
  EXPECT_EQ(r.extra(true),
            "\n.redacted {\n  background-color: #000;\n  color: #000;\n  box-decoration-break: clone;\n}\n"
            "\nimg.w-25 {\n  width: 25%;\n}\nimg.w-40 {\n  width: 40%;\n}\nimg.h-3 {\n  height: 3.6em;\n}\n"
            "figure.image.page {\n  page-break-before: always;\n  page-break-after: always;\n  break-before: page;\n"
            "  break-after: page;\n}\n");

  Registry beside;
  beside.styles.beside_widths = {30, 50};
  const std::string b = beside.extra();
  // Position 1 rather than 0, because each piece starts with an empty line.
  EXPECT_EQ(b.find("figure.beside.w-30 {\n  width: 30%;\n}\nfigure.beside.w-50 {\n  width: 50%;\n}\nfigure.beside img"), 1u);
  // First and last position agree when the clearing rule is not repeated for each of the two
  // widths.
  EXPECT_EQ(b.find("div.clear"), b.rfind("div.clear"));

  Registry design;
  // The theme comes after the fonts and before the rules made from design values. Those have the
  // same specificity as the theme's p rule, so they win by standing later: the indent of 120
  // hundredths gives 1.2em and replaces the theme's 1em. The second sub-heading style concerns h3
  // alone.
  design.options.theme_css = "/* theme */\np { text-indent: 1em; }\n\n\n";
  design.options.paragraph_mode = 1;
  design.options.paragraph_indent = 120;
  design.options.text_align = 1;
  design.options.subheading_styles = {0, 2, 0};
  design.options.roomy_subheadings = true;
  design.options.rule_length = 250;
  design.fonts = {{"F", "F-Regular.otf", "", false, false}, {"F", "F-BoldItalic.otf", "", true, true}};
  EXPECT_EQ(design.extra(),
            "\n@font-face {\n  font-family: \"F\";\n  font-style: normal;\n  font-weight: normal;\n"
            "  src: url(\"../fonts/F-Regular.otf\");\n}\n@font-face {\n  font-family: \"F\";\n  font-style: italic;\n"
            "  font-weight: bold;\n  src: url(\"../fonts/F-BoldItalic.otf\");\n}\nbody {\n  font-family: \"F\", serif;\n}\n"
            "\np { text-indent: 1em; }\n"
            "\np {\n  text-indent: 1.2em;\n}\n"
            "\np {\n  text-align: left;\n}\n"
            "\nh3 {\n  font-style: italic;\n  font-variant: normal;\n  letter-spacing: normal;\n  font-weight: normal;\n"
            "  font-family: inherit;\n}\n"
            "\nh2,\nh3,\nh4 {\n  margin-top: 2.7em;\n}\n"
            "\ndiv.scene-break.rule,\ndiv.title-rule {\n  width: 2.5em;\n}\n");
}

TEST(EpubCss, ScopedRules) {
  Registry r;
  r.styles.drop_cap = true;
  r.styles.titles_roman = true;
  r.styles.opener_classes = {"opener-flush-left"};
  // The flag extends the accent to sub-headings and changes the class name to accent-sub. The dark
  // red also gets a lighter colour for dark mode, while the pale yellow gets no such block.
  r.styles.accents = {{"#8b0000", true}, {"#ffeeaa", false}};
  EXPECT_EQ(r.extra(),
            "\nsection.opener-flush-left h1 {\n  text-align: center;\n}\nsection.opener-flush-left h1 .label {\n"
            "  text-transform: none;\n  letter-spacing: normal;\n  font-variant: normal;\n  font-variant-caps: normal;\n}\n"
            "section.opener-flush-left h1 {\n  text-align: left;\n  font-size: 1.6em;\n  margin: 2.5em 0 1.75em;\n}\n"
            "section.opener-flush-left h1 .label {\n  font-size: 0.5em;\n  letter-spacing: 0.16em;\n"
            "  text-transform: uppercase;\n  font-variant-numeric: lining-nums;\n  margin-bottom: 0.55em;\n}\n"
            "section.titles-roman h1 {\n  font-style: normal;\n}\n"
            "section.drop-cap p.opening::first-letter {\n  float: left;\n  font-size: 3em;\n  line-height: 0.5em;\n"
            "  margin: 0.21em 0.08em 0 0;\n  font-variant: normal;\n}\n"
            "section.accent-sub-8b0000 h1 {\n  color: #8b0000;\n}\nsection.accent-sub-8b0000 div.title-rule {\n"
            "  border-top-color: #8b0000;\n}\nsection.accent-sub-8b0000 h2,\nsection.accent-sub-8b0000 h3,\n"
            "section.accent-sub-8b0000 h4 {\n  color: #8b0000;\n}\n"
            "@media (prefers-color-scheme: dark) {\nsection.accent-sub-8b0000 h1 {\n  color: #b96666;\n}\n"
            "section.accent-sub-8b0000 div.title-rule {\n  border-top-color: #b96666;\n}\nsection.accent-sub-8b0000 h2,\n"
            "section.accent-sub-8b0000 h3,\nsection.accent-sub-8b0000 h4 {\n  color: #b96666;\n}\n}\n"
            "section.accent-ffeeaa h1 {\n  color: #ffeeaa;\n}\nsection.accent-ffeeaa div.title-rule {\n"
            "  border-top-color: #ffeeaa;\n}\n");

  Registry block;
  block.styles.paragraph_overrides = {{2, 0}};
  block.options.theme_css = "p.first { margin: 0; }\n@media print { p { margin: 1em; } }\nh2 { margin: 0; }\n";
  const std::string all = block.extra();
  // The search starts at the first scoped copy, since the sheet before it holds the original rules
  // and would satisfy or spoil the checks below. If the copy were absent, substr would throw and
  // the test would fail.
  const std::string copies = all.substr(all.find("section.para-block p {"));
  for (const char* selector :
       {"section.para-block p {\n  text-indent: 0;\n  margin-bottom: 1em;\n}\n", "section.para-block p.flush {",
        "section.para-block p.align-right {", "section.para-block p.align-center {",
        "section.titlepage.para-block p,\nsection.copyright.para-block p {", "section.para-block p.opening {",
        "section.para-block p.opening::first-letter {", "section.para-block p.lead {",
        "section.para-block .no-drop-cap p.opening::first-letter {", "section.para-block .verse p {",
        "section.para-block p.table-caption {", "section.para-block aside.footnote p {",
        "section.para-block p.first { margin: 0; }\n"}) {
    EXPECT_NE(copies.find(selector), std::string::npos) << selector;
  }
  // The theme's h2 rule and its print block must not be copied for the section, as they are not
  // plain paragraph rules.
  EXPECT_EQ(copies.find("section.para-block p {\n  margin: 0;"), std::string::npos);
  EXPECT_EQ(copies.find("@media"), std::string::npos);
  EXPECT_EQ(copies.find("h2"), std::string::npos);
}

}  // namespace
}  // namespace marrowleaf::epub
