// Cleaning a paragraph's run items and nesting them into inline runs.
#include "docx/inline_runs.h"

#include <gtest/gtest.h>

#include "support/docx_render.h"
#include "support/markdown_support.h"

namespace marrowleaf::import::docx {
namespace {

// Builds a text run from flag letters that can be combined: e for emphasis, s for strong, A for
// all caps. Without a link argument the link stays unset, which differs from a link with an empty
// target.
RunItem t(std::string text, std::string flags = "", std::optional<std::string> link = std::nullopt) {
  RunItem r;
  r.payload = std::move(text);
  r.emphasis = flags.find('e') != std::string::npos;
  r.strong = flags.find('s') != std::string::npos;
  r.all_caps = flags.find('A') != std::string::npos;
  r.link = std::move(link);
  return r;
}
RunItem break_run() { return plain_break(); }
RunItem note() {
  RunItem r;
  model::Block::Paragraph p;
  p.content.emplace_back(model::Inline::Text{"n"});
  r.payload = NoteItem{{model::Block(std::move(p))}};
  return r;
}

TEST(DocxRuns, Normalize) {
  // Each case gives the runs, their rendering after cleaning, and the inlines made from the
  // cleaned runs. In the case "a", emphasised " word ", "b", the outer spaces move to the
  // neighbours, so the emphasis covers just the word.
  struct Case {
    std::vector<RunItem> runs;
    std::string normalized;
    std::string inlines;
  } cases[] = {
      {{t("plain "), t("bold", "s")}, "\"plain \" \"bold\"s", "\"plain \" strong(\"bold\")"},
      {{t("a"), t(" word ", "e"), t("b")}, "\"a \" \"word\"e \" b\"", "\"a \" em(\"word\") \" b\""},
      {{t("one", "e"), t(" "), t("two", "e")}, "\"one two\"e", "em(\"one two\")"},
      {{t("word "), note(), t("next")}, "\"word\" [note: n] \" next\"", "\"word\" fn(p(\"n\")) \" next\""},
      {{t("a\t\tb\nc")}, "\"a b c\"", "\"a b c\""},
      {{t("  lead"), break_run(), t("  line  "), break_run(), t("end  ")}, "\"lead\" / \"line\" / \"end\"",
       "\"lead\" br \"line\" br \"end\""},
      {{t("keep\u00A0")}, "\"keep\u00A0\"", "\"keep\u00A0\""},
      {{t("a\u2028b\u200Bc\u000Cd")}, "\"a bcd\"", "\"a bcd\""},
      {{t("CAPS", "A"), t("low")}, "\"CAPSlow\"", "\"CAPSlow\""},
      {{t("x", "", "u"), t("y", "", "u"), t("z", "", "v")}, "\"xy\"<u> \"z\"<v>", "link<u>(\"xy\") link<v>(\"z\")"},
      {{t("   ")}, "", ""},
  };
  for (Case& c : cases) {
    // This changes the runs in place, so both checks below see the cleaned runs and their order
    // after this call matters.
    normalize_runs(c.runs);
    EXPECT_EQ(docxtest::render_runs(c.runs), c.normalized);
    EXPECT_EQ(mdtest::render(runs_to_inlines(c.runs)), c.inlines);
  }
}

TEST(DocxRuns, NestingOrderAndPlainText) {
  // This run carries a link, strong, emphasis and small caps at once, which fixes the nesting from
  // the outside in: link, strong, emphasis, small caps.
  RunItem a = t("x", "es", "http://l");
  a.small_caps = true;
  RunItem b = t("y");
  b.redacted = true;
  b.superscript = true;
  EXPECT_EQ(mdtest::render(runs_to_inlines({a, b})), "link<http://l>(strong(em(sc(\"x\")))) red(sup(\"y\"))");
  // Without cleaning, an empty text gives an empty text inline unless it follows a text.
  EXPECT_EQ(mdtest::render(runs_to_inlines({t("")})), "\"\"");
  EXPECT_EQ(mdtest::render(runs_to_inlines({t("a"), t("")})), "\"a\"");
  // No cleaning happens here, so the outer spaces stay. The break and the note together add one
  // space between "a" and "b", and the note's own text is left out.
  EXPECT_EQ(runs_plain_text({t(" a"), break_run(), note(), t("b ")}), " a b ");
  // The cell already ends in a break, so the first paragraph appended gets no second one. The next
  // paragraph follows text and gets a break before it.
  std::vector<RunItem> cell = {break_run()};
  append_cell_paragraph(cell, {t("x")});
  EXPECT_EQ(docxtest::render_runs(cell), "/ \"x\"");
  append_cell_paragraph(cell, {t("y")});
  EXPECT_EQ(docxtest::render_runs(cell), "/ \"x\" / \"y\"");
}

}  // namespace
}  // namespace marrowleaf::import::docx
