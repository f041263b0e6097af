// Line and inline syntax of the Markdown reader: comments, entities, headings, picture lines,
// fences, quotations, paragraph joining, line numbering and inline markup.
#include "markdown/lines.h"

#include <gtest/gtest.h>

#include "markdown/inline.h"
#include "support/markdown_support.h"

namespace marrowleaf::import::markdown {
namespace {

using mdtest::render;
using std::string;

TEST(LineSyntax, CommentsAndEntities) {
  // With a space on both sides of the comment one of them goes too, so no double space is left.
  // With none, as in the next case, the words close up.
  EXPECT_EQ(strip_html_comments("a <!-- x --> b"), "a b");
  EXPECT_EQ(strip_html_comments("a<!-- x -->b"), "ab");
  // The two line ends inside the comment are kept and the one after it follows, which makes three.
  // Later line numbers depend on this.
  EXPECT_EQ(strip_html_comments("a <!-- 1\n2\n3 -->\nb"), "a \n\n\nb");
  EXPECT_EQ(strip_html_comments("a <!-- open\nb"), "a <!-- open\nb");
  // The search for the end starts after the four characters of "<!--", so "<!-->" does not close
  // itself and the comment runs on to the second "-->". One that never closes is left as text, as
  // in the case above.
  EXPECT_EQ(strip_html_comments("<!-->x-->y"), "y");
  EXPECT_EQ(strip_html_comments("plain"), "plain");
  EXPECT_EQ(replace_shy_entities("Wort&shy;&shy;teil &SHY;"), "Wort\u00AD\u00ADteil &SHY;");
}

TEST(LineSyntax, UnnumberedSuffix) {
  // The space before the suffix is optional and spaces after it are ignored. When there is no
  // suffix the text comes back untouched, trailing spaces included, so a caller that wants them
  // gone must trim it.
  const std::tuple<string, string, bool> cases[] = {
      {"Prologue {-}", "Prologue", true},      {"Intro{.unnumbered}", "Intro", true},
      {"{-}", "", true},                       {"Title {-}  ", "Title", true},
      {"Title {.UNNUMBERED}", "Title {.UNNUMBERED}", false}, {"Plain  ", "Plain  ", false},
  };
  for (const auto& [in, out, unnumbered] : cases) {
    auto [t, u] = strip_unnumbered_suffix(in);
    EXPECT_EQ(t, out) << in;
    EXPECT_EQ(u, unnumbered) << in;
  }
}

TEST(LineSyntax, SubHeadings) {
  // The level is the number of marks less one, as a single mark is kept for chapters: "##" gives 1
  // and "######" gives 5. Closing marks go only after a space, so "C#" keeps its sign, and "## ##"
  // has no text left and is no heading. A 0 in this table means that no subheading is expected.
  const std::tuple<string, int, string> cases[] = {
      {"## Word", 1, "Word"},  {"### Title ###", 2, "Title"}, {"## C#", 1, "C#"},
      {"###### Deep", 5, "Deep"}, {"##\tTab", 1, "Tab"},
      {"##Word", 0, ""},       {"####### Seven", 0, ""},      {"## ##", 0, ""},
      {"#\tTitle", 0, ""},     {"# Chapter", 0, ""},
  };
  for (const auto& [line, level, text] : cases) {
    auto sub = parse_subheading(line);
    if (level == 0) {
      EXPECT_FALSE(sub) << line;
    } else {
      ASSERT_TRUE(sub) << line;
      EXPECT_EQ(sub->level, level) << line;
      EXPECT_EQ(sub->text, text) << line;
    }
  }
  // A tab is accepted after "##" but not after a single "#", so "#\tTitle" is neither a chapter
  // nor a subheading.
  EXPECT_FALSE(is_chapter_heading_line("#\tTitle"));
  EXPECT_FALSE(is_chapter_heading_line("#"));
  EXPECT_TRUE(is_chapter_heading_line("# T"));
}

TEST(LineSyntax, PictureLines) {
  auto a = parse_image_line("![Alt text](pic.png)");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->alt, "Alt text");
  EXPECT_EQ(a->file, "pic.png");
  EXPECT_EQ(a->attributes, "");
  EXPECT_FALSE(a->title);

  // Angle brackets allow spaces in a file name and are not part of it; the attributes come back
  // without their braces, not yet split up.
  auto b = parse_image_line("![](<my pic.png>){.page width=50%}");
  ASSERT_TRUE(b);
  EXPECT_EQ(b->alt, "");
  EXPECT_EQ(b->file, "my pic.png");
  EXPECT_EQ(b->attributes, ".page width=50%");

  auto c = parse_image_line("![x](pic.png \"A title\")");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->file, "pic.png");
  EXPECT_EQ(c->title, std::optional<std::string_view>("A title"));

  // The picture must fill the line with its parts touching: a space before the braces or the
  // parenthesis, text after it, or an empty file name turns the line into ordinary text.
  for (const char* line : {"![x](pic.png) {.page}", "![x](pic.png){.page} more", "![x]()", "![x] (a.png)", "[x](a.png)"}) {
    EXPECT_FALSE(parse_image_line(line)) << line;
  }
}

TEST(LineSyntax, Fences) {
  // Three or more colons open a fence, the name may be in any case, and closing colons on the same
  // line are allowed. Colons alone or an unknown name open nothing.
  EXPECT_EQ(fence_kind(":::verse"), FenceKind::Verse);
  EXPECT_EQ(fence_kind("::: Verse :::"), FenceKind::Verse);
  EXPECT_EQ(fence_kind("::::EPIGRAPH"), FenceKind::Epigraph);
  for (const char* line : {":::", "::verse", "::: poem", "verse"}) EXPECT_FALSE(fence_kind(line)) << line;

  // Fences do not nest: the second ":::verse" is a line of the body, and the bare colons close the
  // fence even though there are four of them. next is 4, the line after the closing one.
  Lines lines{":::verse", "a", ":::verse", "::::", "after"};
  FenceBody body = read_fence_body(lines, 0);
  EXPECT_TRUE(body.closed);
  EXPECT_EQ(body.next, 4u);
  EXPECT_EQ(body.lines, (std::vector<std::string_view>{"a", ":::verse"}));

  Lines open{":::verse", "a", "# Next", "b"};
  body = read_fence_body(open, 0);
  EXPECT_FALSE(body.closed);
  // The heading that ends an open fence is not used up: next points to it, so the caller can still
  // read it as a chapter.
  EXPECT_EQ(body.next, 2u);
}

TEST(LineSyntax, BlockQuotes) {
  FootnoteRegistry fn;
  // "lazy" has no mark but continues the open paragraph, a bare ">" separates paragraphs, and the
  // inner quotation is flattened into the outer. The blank line ends the quotation at index 4, so
  // "> other" is left for another.
  Lines lines{"> one", "lazy", ">", "> > two", "", "> other"};
  auto [quote, next] = read_block_quote(lines, 0, fn);
  ASSERT_TRUE(quote);
  EXPECT_EQ(render(*quote), "quote[p(\"one lazy\") ; p(\"two\")]");
  EXPECT_EQ(next, 4u);

  // A mark with no text gives no quotation, and "text" is not drawn in because no paragraph is
  // open. The next index still moves on by one; a caller's loop would otherwise meet the same line
  // for ever.
  Lines only{">", "text"};
  auto [none, after] = read_block_quote(only, 0, fn);
  EXPECT_FALSE(none);
  EXPECT_EQ(after, 1u);

  Lines heading{"> # Not a heading", "# Heading"};
  auto [q2, n2] = read_block_quote(heading, 0, fn);
  EXPECT_EQ(render(*q2), "quote[p(\"# Not a heading\")]");
  EXPECT_EQ(n2, 1u);
}

TEST(LineSyntax, JoiningAndLineNumbers) {
  // A backslash at the end of a line becomes a line break and takes the space before it along.
  // After the last line there is nothing to break to, so that backslash is dropped.
  EXPECT_EQ(join_paragraph_lines({"first \\", "second", "third\\"}), "first\nsecond third");
  EXPECT_EQ(join_paragraph_lines({"a", "b"}), "a b");
  EXPECT_EQ(split_lines("a\r\nb\r\n"), split_lines("a\nb\n"));
  // The last line end closes its line and does not begin an empty one; a second one does add an
  // empty line. A lone CR is no line end.
  EXPECT_EQ(split_lines("a\n").size(), 1u);
  EXPECT_EQ(split_lines("a\n\n").size(), 2u);
  EXPECT_EQ(split_lines("a\rb").size(), 1u);
}

TEST(InlineSyntax, Cases) {
  // Markers pair by what touches them: a closing one may not follow a space, so "**word **" stays
  // text, while "** word**" still opens. An underscore inside a word does not open, which keeps
  // snake_case whole. Markers left over stay as characters, as in "**word*". An unknown attribute
  // drops the brackets but keeps the word, and a line break in the text becomes "br".
  const std::pair<string, string> cases[] = {
      {"*word*", "em(\"word\")"},
      {"**word**", "strong(\"word\")"},
      {"*an **inner** word*", "em(\"an \" strong(\"inner\") \" word\")"},
      {"**word*", "\"*\" em(\"word\")"},
      {"** word**", "strong(\" word\")"},
      {"**word **", "\"**word **\""},
      {"1*2*3", "\"1\" em(\"2\") \"3\""},
      {"a * b * c", "\"a * b * c\""},
      {"snake_case_name", "\"snake_case_name\""},
      {"_a_bc", "em(\"a\") \"bc\""},
      {"==word==", "red(\"word\")"},
      {"== word ==", "\"== word ==\""},
      {"a==b==c", "\"a\" red(\"b\") \"c\""},
      {"===word==", "\"=\" red(\"word\")"},
      {"x^2^", "\"x\" sup(\"2\")"},
      {"H~2~O", "\"H\" sub(\"2\") \"O\""},
      {"^a b^", "\"^a b^\""},
      {"~~word~~", "\"~~word~~\""},
      {"[Name]{.smallcaps}", "sc(\"Name\")"},
      {"[Name]{.SMALLCAPS .x}", "sc(\"Name\")"},
      {"[Name]{.other}", "\"Name\""},
      {"[]{.smallcaps}", ""},
      {"[text](https://example.org)", "link<https://example.org>(\"text\")"},
      {"[t](<a b.html>)", "link<a b.html>(\"t\")"},
      {"[t](url \"Title\")", "link<url>(\"t\")"},
      {"[](url)", "link<url>(\"url\")"},
      {"[a [b] c](u)", "link<u>(\"a [b] c\")"},
      {"[text]", "\"[text]\""},
      {"[text] (url)", "\"[text] (url)\""},
      {"![alt](pic.png)", "\"![alt](pic.png)\""},
      {"<https://example.org>", "link<https://example.org>(\"https://example.org\")"},
      {"<mailto:a@b.c>", "link<mailto:a@b.c>(\"a@b.c\")"},
      {"<https://a b>", "\"<https://a b>\""},
      {"<https://>", "\"<https://>\""},
      {"a\nb", "\"a\" br \"b\""},
      {"back\\slash `code`", "\"back\\slash `code`\""},
  };
  for (const auto& [in, out] : cases) {
    // Each case gets a fresh registry, so a mark recorded in one cannot affect the next.
    FootnoteRegistry fn;
    EXPECT_EQ(render(parse_inlines(in, fn)), out) << in;
  }
}

TEST(InlineSyntax, FootnoteMarks) {
  FootnoteRegistry fn;
  fn.definitions["n"] = FootnoteDefinition{{"Note *one* [^n]"}, 3, false};
  // The note cites itself. Marks inside a note's text are not resolved, which stops endless
  // copying, and they are not reported as missing either. Each of the two citations gets its own
  // copy.
  EXPECT_EQ(render(parse_inlines("word [^n] rest [^n]", fn)),
            "\"word\" fn(p(\"Note \" em(\"one\") \" [^n]\")) \" rest\" fn(p(\"Note \" em(\"one\") \" [^n]\"))");
  EXPECT_TRUE(fn.definitions["n"].used);
  EXPECT_TRUE(fn.missing.empty());

  EXPECT_EQ(render(parse_inlines("a[^N] b[^N] c[^with space] d[^" + string(41, 'x') + "]", fn)),
            "\"a[^N] b[^N] c[^with space] d[^" + string(41, 'x') + "]\"");
  // A missing label is recorded once for each mark, so "N" appears twice. Marks with a space or
  // with 41 characters are not valid labels and count as plain text, not as missing notes.
  EXPECT_EQ(fn.missing, (std::vector<string>{"N", "N"}));
  EXPECT_TRUE(is_valid_footnote_label(string(40, 'x')));
  EXPECT_FALSE(is_valid_footnote_label(""));
  EXPECT_FALSE(is_valid_footnote_label("a^b"));
}

TEST(InlineSyntax, DeepNestingStaysText) {
  // Far deeper than any manuscript: the scan must neither overflow nor lose characters.
  string deep;
  for (int i = 0; i < 100000; ++i) deep += "[";
  deep += "x";
  for (int i = 0; i < 100000; ++i) deep += "](u)";
  FootnoteRegistry fn;
  auto runs = parse_inlines(deep, fn);
  EXPECT_FALSE(runs.empty());

  // Unclosed openers: each search is remembered, so these stay fast.
  for (const char* unit : {"[", "<", "**a ", "*a ", "_a ", "==a ", "[^a ", "(", "[x]("}) {
    string run;
    for (int i = 0; i < 100000; ++i) run += unit;
    // The plain text must equal the input, so no opener may be lost or doubled. Searching to the
    // end again from each of 100,000 openers would take billions of steps.
    EXPECT_EQ(model::plain_text(parse_inlines(run, fn)), run) << unit;
  }

  string nested;
  for (int i = 0; i < 200; ++i) nested += "[";
  nested += "w";
  for (int i = 0; i < 200; ++i) nested += "]{.smallcaps}";
  runs = parse_inlines(nested, fn);
  // Each level read takes its brackets and braces off; past the bound everything is text.
  EXPECT_EQ(model::plain_text(runs).size(), nested.size() - 14 * kMaxInlineDepth);
}

}  // namespace
}  // namespace marrowleaf::import::markdown
