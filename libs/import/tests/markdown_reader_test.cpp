// The Markdown reader end to end on small texts: sections, blocks, lists, tables, footnotes,
// pictures, fences, warnings and their order, and the reader's errors.
#include "import/manuscript.h"

#include <gtest/gtest.h>

#include <chrono>

#include "markdown/blocks.h"
#include "markdown/lists.h"
#include "support/markdown_support.h"

namespace marrowleaf::import {
namespace {

using mdtest::read_ok;
using mdtest::render;
using std::string;

// Joins the kinds in reading order, so one comparison checks both how many sections there are and
// their order. The name table is indexed by the numeric value of the kind, so its entries must
// stand in the same order as the enumerators.
string section_kinds(const ImportOutcome& o) {
  string s;
  for (const auto& sec : o.book.sections) {
    if (!s.empty()) s += ",";
    s += model::kSectionKindNames[static_cast<std::size_t>(sec.kind)];
  }
  return s;
}

// A section number past the end throws from at(), which fails the test instead of reading out of
// bounds.
string body(const ImportOutcome& o, std::size_t section) { return render(o.book.sections.at(section).blocks); }

string warnings(const ImportOutcome& o) {
  string s;
  for (const auto& w : o.warnings) {
    if (!s.empty()) s += ",";
    s += string(warning_kind_tag(w.kind)) + "@" + std::to_string(w.location);
    if (w.section) s += "#" + std::to_string(*w.section);
  }
  return s;
}

TEST(Reader, Errors) {
  // The byte C3 opens a two-byte UTF-8 sequence, but 28 is a plain "(" and cannot continue it. The
  // valid heading before it does not save the text: the whole manuscript is refused.
  auto not_utf8 = read_markdown("# Fine\n\xC3\x28 text", {});
  ASSERT_FALSE(not_utf8);
  EXPECT_EQ(not_utf8.error().kind, ManuscriptError::Kind::NotUtf8);
  // Front matter with no body after it is as empty as an empty file, as is a book of nothing but
  // a dedication or an epigraph: the manuscript holds no text of its own.
  for (const char* empty : {"   \n\n \t\n", "<!-- only a comment -->\n", "\xEF\xBB\xBF  ", "", "Title: T\nAuthor: A\n\n\n",
                            "---\ntitle: T\nauthor: A\n---\n\n", "---\ntitle: T\ncopyright: 2024 A\n---\n",
                            "Title: T\nDedication: For M.\n", "Title: T\n\nFor my mother\n",
                            "Title: T\n\n:::epigraph\nWords.\n\u2014 Someone\n:::\n"}) {
    auto r = read_markdown(empty, {});
    ASSERT_FALSE(r) << empty;
    EXPECT_EQ(manuscript_error_message(r.error()), "the file is empty");
  }
  // With text after them they are what they are.
  EXPECT_EQ(section_kinds(read_ok("Title: T\nDedication: For M.\n\n# One\n\nText.\n")), "dedication,chapter");
  // The 300 letters make a paragraph too long to count as part of the dedication, so it opens an
  // untitled section of kind "other". That section is text of the book's own, which is why this
  // one is read while "For my mother" alone is refused above.
  EXPECT_EQ(section_kinds(read_ok("Title: T\n\nFor my mother\n\n" + string(300, 'x') + "\n")), "dedication,other");
}

TEST(Reader, BomAndCrlfReadAlike) {
  string text = "Title: T\n\n# One\n\nA line\nnext *x*.\n";
  string crlf;
  // Turns each LF into CR LF and copies the other characters unchanged, so the two texts differ in
  // their line ends alone.
  for (char c : text) crlf += c == '\n' ? string("\r\n") : string(1, c);
  auto plain = read_ok(text);
  // Whole books are compared, so a byte order mark left in the text would show: it would stand
  // before "Title:" and keep that line from being read as front matter.
  EXPECT_EQ(read_ok("\xEF\xBB\xBF" + text).book, plain.book);
  EXPECT_EQ(read_ok(crlf).book, plain.book);
}

TEST(Reader, ChapterHeadingsAndNumbering) {
  // One heading for each way of numbering: "Prologue" has a kind of its own and no number,
  // "Chapter 3" carries its number, {-} switches numbering off even where the heading says 4, and
  // "Plain" is left to automatic numbering. "#Not" lacks the space after the mark, so it stays a
  // paragraph of the chapter before it.
  auto o = read_ok("Title: T\n\n# Prologue\n\nx\n\n# Chapter 3\n\nx\n\n# Chapter 4 {-}\n\nx\n\n# Plain\n\nx\n\n#Not\n\n#   \n");
  EXPECT_EQ(section_kinds(o), "prologue,chapter,chapter,chapter");
  using K = model::Numbering::Kind;
  EXPECT_EQ(o.book.sections[0].numbering.kind, K::None);
  EXPECT_EQ(o.book.sections[1].numbering, model::Numbering::explicit_number(3));
  EXPECT_EQ(o.book.sections[2].numbering.kind, K::None);
  EXPECT_EQ(o.book.sections[3].numbering.kind, K::Auto);
  EXPECT_EQ(body(o, 3), "p(\"x\") ; p(\"#Not\")");  // a lone "#" is a scene break, dropped at the end
}

TEST(Reader, ParagraphsBreaksAndEndOfChapter) {
  // Breaks count only between blocks of a chapter. The "***" before the first heading opens no
  // section, those right after "# One" and at the chapter's end vanish, and two in a row give one
  // break, as \newpage followed by \pagebreak gives one page break. "- not a list" directly under
  // "A" joins that paragraph, because a list cannot interrupt one; after a blank line "- item"
  // does start a list.
  auto o = read_ok("Title: T\n\n***\n\n# One\n***\nA\n- not a list\n\n- item\n\n* * *\n***\nB\n\\newpage\n\\pagebreak\nC\n***\n\n# Two\n");
  EXPECT_EQ(body(o, 0), "p(\"A - not a list\") ; list[p(\"item\")] ; break ; p(\"B\") ; page ; p(\"C\")");
  EXPECT_EQ(warnings(o), "");
}

TEST(Reader, TextBeforeFirstChapterAndDedications) {
  const string long_text(290, 'w');
  auto o = read_ok("---\ntitle: T\ndedication: For Ann\n---\nfor my *parents*\n\n*To you*\n\n" + long_text +
                   "\n\nMore.\n\n# One\n\nx\n");
  EXPECT_EQ(section_kinds(o), "dedication,dedication,other,chapter");
  EXPECT_EQ(body(o, 1), "p(\"for my \" em(\"parents\")) ; p(\"To you\")");
  EXPECT_EQ(body(o, 2), "p(\"" + long_text + "\") ; p(\"More.\")");
  EXPECT_EQ(warnings(o), "text-before-first-chapter@9#2");

  // A dedication holds at most four paragraphs; the fifth opens the untitled section.
  auto five = read_ok("Title: T\n\nFor A\n\nb\n\nc\n\nd\n\ne\n\n# One\n");
  EXPECT_EQ(section_kinds(five), "dedication,other,chapter");
  EXPECT_EQ(body(five, 0), "p(\"For A\") ; p(\"b\") ; p(\"c\") ; p(\"d\")");
  EXPECT_EQ(warnings(five), "text-before-first-chapter@11#1");

  auto none = read_ok("Just text.\n");
  EXPECT_EQ(section_kinds(none), "other");
  EXPECT_EQ(warnings(none), "text-before-first-chapter@1#0,no-title@1");
}

TEST(Reader, Lists) {
  // A numbered list must start at 1 and, standing alone, needs a second item; the later numbers
  // are free, so 1) and 5) make one list. A marker needs a space and some text after it, and
  // "1000." is no marker. The lone "1. b" after a bullet item still becomes a numbered list, where
  // "1. a" by itself stays a paragraph.
  const std::pair<string, string> cases[] = {
      {"- a\n- b\n", "list[p(\"a\") | p(\"b\")]"},
      {"1. a\n2. b\n", "ol[p(\"a\") | p(\"b\")]"},
      {"1) a\n5) b\n", "ol[p(\"a\") | p(\"b\")]"},
      {"1. a\n", "p(\"1. a\")"},
      {"3. a\n7. b\n", "p(\"3. a 7. b\")"},
      {"3. a\n- b\n", "p(\"3. a - b\")"},
      {"1000. a\n1000. b\n", "p(\"1000. a 1000. b\")"},
      {"-a\n-b\n", "p(\"-a -b\")"},
      {"- \n- a\n", "p(\"- - a\")"},
      {"*word*\n* b\n", "p(em(\"word\") \" * b\")"},
      {"- a\n  - b\n- c\n", "list[p(\"a\") ; list[p(\"b\")] | p(\"c\")]"},
      {"- a\n\n  more\n", "list[p(\"a\") ; p(\"more\")]"},
      {"- a\n\nafter\n", "list[p(\"a\")] ; p(\"after\")"},
      {"- a\nlazy\n", "list[p(\"a lazy\")]"},
      {"- a\n1. b\n", "list[p(\"a\")] ; ol[p(\"b\")]"},
      {"- a\n# Next\n", "list[p(\"a\")]"},
  };
  for (const auto& [md, expected] : cases) {
    // The fixed heading puts each case into section 0 and keeps its first line from being taken
    // for a dedication or for text before the first chapter. In the last case "# Next" ends the
    // list and opens section 1, which is not compared.
    auto o = read_ok("Title: T\n\n# C\n\n" + md);
    EXPECT_EQ(body(o, 0), expected) << md;
  }
  // Here 3 is followed by 4, so the run is seen as a list with the wrong start, where 3 followed
  // by 7 in the cases above was plain text and gave no warning. Each item becomes a paragraph that
  // keeps its marker, the nested "- deep" too, and the jump to 6 does not end the run.
  auto flat = read_ok("Title: T\n\n# C\n\n3. a\n4. b\n   - deep\n6. c\n");
  EXPECT_EQ(body(flat, 0), "p(\"3. a\") ; p(\"4. b\") ; p(\"- deep\") ; p(\"6. c\")");
  EXPECT_EQ(warnings(flat), "list-flattened@5#0");
  EXPECT_EQ(flat.warnings[0].message,
            "This numbered list starts at 3, so its items were kept as paragraphs with their numbers: lists are "
            "numbered from 1.");
}

TEST(Reader, LongRunsStayLinear) {
  // Each of these lines starts a run that is no list; the reader must not walk the rest of the
  // run again from every line.
  string md = "Title: T\n\n# C\n\n";
  // The blank line after each item makes it a paragraph of its own, hence 50,000 blocks below.
  // Walking the rest of the run from every line would take about 50,000 × 50,000 / 2, or 1.25
  // billion, line visits.
  for (int i = 0; i < 50000; ++i) md += "3. item\n\n";
  auto start = std::chrono::steady_clock::now();
  auto o = read_ok(md);
  EXPECT_EQ(o.book.sections[0].blocks.size(), 50000u);
  // The limit is wide so that a slow machine passes; it is there to catch growth with the square
  // of the length, not small losses of speed. The steady clock keeps a change of the system time
  // from affecting the result.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

// Texts whose book would take memory out of all proportion to them: marks that each make a run,
// a long footnote used again and again, paragraphs of one letter. Without the budget's fixed
// share (which lets any small text through), small texts show it.
TEST(Reader, RefusesWhatWouldPassItsMemoryBudget) {
  string repeated_note = "Title: T\n\n# C\n\n";
  // Each of the 200 marks takes a copy of the 5,000-letter note, so under 6 KB of text asks for
  // about a million letters.
  for (int i = 0; i < 200; ++i) repeated_note += "[^n]";
  repeated_note += "\n\n[^n]: " + string(5'000, 'x') + "\n";
  string short_paragraphs = "Title: T\n\n# C\n\n";
  // Three bytes of text ask for a whole paragraph block each time, so the cost lies in the blocks
  // and not in the letters.
  for (int i = 0; i < 5'000; ++i) short_paragraphs += "a\n\n";
  string marks = "Title: T\n\n# C\n\n";
  for (int i = 0; i < 10'000; ++i) marks += "[^";
  string tall_table = "Title: T\n\n# C\n\n|a|b|c|\n|-|-|-|\n";
  // Each row is 6 bytes and makes three cells, so 120 KB of rows ask for 60,000 cells.
  for (int i = 0; i < 20'000; ++i) tall_table += "1|2|3\n";
  for (const string& md : {repeated_note, short_paragraphs, marks, tall_table}) {
    // The last argument sets the fixed share to 0, which leaves what the length of the text itself
    // earns. With a larger share these small texts could pass and the test would show nothing.
    auto r = markdown::read_markdown_within(md, {}, 0);
    ASSERT_FALSE(r) << md.substr(0, 40);
    EXPECT_EQ(r.error().kind, ManuscriptError::Kind::Import);
    EXPECT_EQ(r.error().import.kind, ImportError::Kind::TooLarge);
    // The start of the message is compared and no more, since what follows holds figures that
    // depend on the text.
    EXPECT_TRUE(manuscript_error_message(r.error()).starts_with("it would need more than ")) << md.substr(0, 40);
  }
  // With the whole budget, a note cited so often that its copies would be many times the
  // manuscript is refused all the same: each copy is typeset. Cited a hundred times it is read.
  const string note = "\n\n[^a]: " + string(1'000, 'n') + "\n";
  string cited = "Title: T\n\n# C\n\n";
  // The text is about 271 KB, but 30,000 copies of a 1,000-letter note come to 30 million letters,
  // far over the 3 MiB the message allows. The message gives the manuscript's size as 1 MiB, so
  // sizes below that are not shown as 0.
  for (int i = 0; i < 30'000; ++i) cited += "Word[^a] ";
  auto refused = read_markdown(cited + note, {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().import.kind, ImportError::Kind::TooLarge);
  EXPECT_EQ(manuscript_error_message(refused.error()),
            "it would need more than 3 MiB of memory for the copies of its notes, the most a manuscript of 1 MiB may "
            "take: each citation of a note holds a copy of it, and its notes are cited too often for its size");
  // "Word[^a] " is 9 bytes long, so cutting 100 × 9 bytes after the first of them leaves exactly
  // 100 citations. Their copies come to 100,000 letters, well within the limit. If the repeated
  // text changes, the 9 must change with it.
  cited.resize(cited.find("Word[^a] ") + 100 * 9);
  EXPECT_TRUE(read_markdown(cited + note, {}));
  // Short notes each cited once are no copies beyond their own text, however many.
  string notes = "Title: T\n\n# C\n\n", definitions;
  // Every label is different, so there are 20,000 notes with one citation each. A limit on the
  // number of citations would refuse this text; a limit on repeated copies lets it through.
  for (int i = 0; i < 20'000; ++i) {
    notes += "Word[^n" + std::to_string(i) + "] ";
    definitions += "[^n" + std::to_string(i) + "]: Ibid., p. " + std::to_string(i) + ".\n";
  }
  EXPECT_TRUE(read_markdown(notes + "\n\n" + definitions, {}));
  // As much text in ordinary paragraphs is read.
  string prose = "Title: T\n\n# C\n\n";
  while (prose.size() < marks.size()) prose += "The harbour lay quiet under a sky of slate, and *she* walked on.\n\n";
  // This text is at least as long as the 20,000 bytes of marks refused above and also gets no
  // fixed share, so what decides is the memory a text needs for its length and not the length
  // itself.
  EXPECT_TRUE(markdown::read_markdown_within(prose, {}, 0));
  // The table's rows are charged as they are read: with the budget spent, the reading of rows
  // stops rather than holding all of them first.
  markdown::Lines lines = markdown::split_lines(tall_table);
  ReadBudget budget(tall_table.size(), 16, 0);
  // Index 4 is the header row: the title, a blank line, "# C" and another blank line are 0 to 3.
  // The parser gets the header's index and finds the delimiter row after it.
  auto table = markdown::parse_table(lines, 4, &budget);
  ASSERT_TRUE(table);
  // A table comes back even when the budget runs out part way, so a result alone does not mean
  // that all rows were read. A caller has to ask spent() before using it as complete.
  EXPECT_TRUE(budget.spent());
  EXPECT_LT(table->rows.size(), 20'000u);
}

TEST(Reader, DeepListsStayBounded) {
  string md = "Title: T\n\n# C\n\n";
  // Each item is indented two spaces more than the one before, so the last has 5,998 and the text
  // is about 9 MB, nearly all of it spaces. All 3,000 items must end up inside one outer list,
  // however the levels past the reader's bound are treated.
  for (int i = 0; i < 3000; ++i) md += string(static_cast<std::size_t>(i) * 2, ' ') + "- item\n";
  auto o = read_ok(md);
  ASSERT_EQ(o.book.sections[0].blocks.size(), 1u);
}

TEST(Reader, Tables) {
  // The digit after "table" is the number of header rows: it is 0 where the header cells are all
  // empty and the header is dropped. The delimiter row needs as many cells as the header and a
  // dash in each, or the lines stay a paragraph. A caption may stand before or after its table.
  // Between two tables it goes to the second, and with running text on the next line it is no
  // caption at all.
  const std::pair<string, string> cases[] = {
      {"| a | b |\n|:--|--:|\n| 1 | 2 |\n", "table1[\"a\" | \"b\" / \"1\" | \"2\"]"},
      {"| a\\|b | c |\n|---|---|\n", "table1[\"a|b\" | \"c\"]"},
      {"a | b\n--|--\n1 | 2\n", "table1[\"a\" | \"b\" / \"1\" | \"2\"]"},
      {"| a | b |\n|---|\n", "p(\"| a | b | |---|\")"},
      {"| a | b |\n|:|--|\n", "p(\"| a | b | |:|--|\")"},
      {"| a | b |\n|-x|--|\n", "p(\"| a | b | |-x|--|\")"},
      {"| a | b |\n|--|--|\n| 1 | 2 |\nafter\n", "table1[\"a\" | \"b\" / \"1\" | \"2\"] ; p(\"after\")"},
      {"|  |  |\n|--|--|\n| 1 | 2 |\n", "table0[\"1\" | \"2\"]"},
      {"Table: Cap\n\n| a |\n|--|\n", "table1[\"a\"] cap(\"Cap\")"},
      {"Table: Cap\n| a |\n|--|\n", "table1[\"a\"] cap(\"Cap\")"},
      {"| a |\n|--|\n\nTable: End\n", "table1[\"a\"] cap(\"End\")"},
      {"| a |\n|--|\nTable: Cap\n> q\n", "table1[\"a\"] cap(\"Cap\") ; quote[p(\"q\")]"},
      {"| a |\n|--|\n\nTable: Cap\n\ntext\n", "table1[\"a\"] cap(\"Cap\") ; p(\"text\")"},
      {"| a |\n|--|\nTable: Cap\nrunning text\n", "table1[\"a\"] ; p(\"Table: Cap running text\")"},
      {"| a |\n|--|\n\nTable: Second\n\n| b |\n|--|\n", "table1[\"a\"] ; table1[\"b\"] cap(\"Second\")"},
  };
  for (const auto& [md, expected] : cases) {
    auto o = read_ok("Title: T\n\n# C\n\n" + md);
    EXPECT_EQ(body(o, 0), expected) << md;
  }
  auto empty = read_ok("Title: T\n\n# C\n\nTable: Only caption\n\n|  |  |\n|--|--|\n|  |  |\n");
  EXPECT_EQ(body(empty, 0), "p(\"Only caption\")");
  EXPECT_EQ(warnings(empty), "table-simplified@7#0");
  EXPECT_EQ(empty.warnings[0].message, "This table has no text, so it was left out.");

  // The third cell of the first row joins the last column after a line break, so "2" and "3" share
  // a cell. The extra cell of the second row is empty and adds nothing. The warning names the
  // table's first line, 5, and not the row's.
  auto wide = read_ok("Title: T\n\n# C\n\n| a | b |\n|--|--|\n| 1 | 2 | 3 |\n| 4 | 5 |  |\n");
  EXPECT_EQ(body(wide, 0), "table1[\"a\" | \"b\" / \"1\" | \"2\" br \"3\" / \"4\" | \"5\"]");
  EXPECT_EQ(warnings(wide), "table-simplified@5#0");

  // Past 64 columns the table is cut, the cells past them (and past the header) following the
  // table, a paragraph for each row, with one warning: in the last of 64 columns their text
  // would stand a few millimetres wide, at many times the cost of the table.
  string header = "|", delimiter = "|", row = "|";
  // Gives header and delimiter 66 columns, two past the limit. The row gets a 67th cell, "x", when
  // the text is put together, so it is past the limit and past the header at once.
  for (int c = 0; c < 66; ++c) {
    header += " h" + std::to_string(c) + " |";
    delimiter += ":--|";
    row += " " + std::to_string(c) + " |";
  }
  auto cut = read_ok("Title: T\n\n# C\n\n" + header + "\n" + delimiter + "\n" + row + " x |\n");
  const auto* table = cut.book.sections.at(0).blocks.at(0).get_if<model::Table>();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->columns.size(), 64u);
  EXPECT_EQ(table->rows.at(1).size(), 64u);
  const string shown = body(cut, 0);
  EXPECT_NE(shown.find("\"h62\" | \"h63\" /"), string::npos) << shown;
  // The last column holds "63" alone: nothing was folded into it. Cells 64 and 65 follow in one
  // paragraph for the header row and one for the data row, joined by middle dots, with "x" at the
  // end of the second.
  EXPECT_TRUE(shown.ends_with("\"62\" | \"63\"] ; p(\"h64 \u00B7 h65\") ; p(\"64 \u00B7 65 \u00B7 x\")")) << shown;
  EXPECT_EQ(warnings(cut), "table-simplified@5#0");
  EXPECT_EQ(cut.warnings[0].message,
            "This table has more than 64 columns, so it was cut to that many; the text of the cells past them follows "
            "the table, a paragraph for each row.");
  // A row past the column limit under a narrower header: the cells past the header go to the
  // last cell up to the limit, the rest follow the table.
  string long_row = "|";
  // Under two columns, cells 2 to 63 are folded into cell 1 with line breaks, and cells 64 and 65
  // go after the table. Both things happened to this one table, so its single warning holds both
  // sentences.
  for (int c = 0; c < 66; ++c) long_row += " " + std::to_string(c) + " |";
  auto narrow = read_ok("Title: T\n\n# C\n\n| a | b |\n|--|--|\n" + long_row + "\n");
  const string narrow_shown = body(narrow, 0);
  EXPECT_NE(narrow_shown.find("\"0\" | \"1\" br \"2\" br"), string::npos) << narrow_shown;
  EXPECT_TRUE(narrow_shown.ends_with("br \"63\"] ; p(\"64 \u00B7 65\")")) << narrow_shown;
  EXPECT_EQ(narrow.warnings[0].message,
            "This table has more than 64 columns, so it was cut to that many; the text of the cells past them follows "
            "the table, a paragraph for each row. Some rows have more cells than its header row; the text of the "
            "extra cells was added to the last cell of the row.");
}

TEST(Reader, Footnotes) {
  auto o = read_ok(
      "Title: T\n\n# C\n\nBefore[^a] and[^late].\n\n[^a]: First\n    indented\n\n    second para\n"
      "[^late]: Late note\\\nbreak\n\nUse [^A] and [^unused-too].\n\n[^a]: Again\n[^unused]: Nobody\n");
  EXPECT_EQ(body(o, 0),
            "p(\"Before\" fn(p(\"First indented\") ; p(\"second para\")) \" and\" fn(p(\"Late note\" br \"break\")) "
            "\".\") ; p(\"Use [^A] and [^unused-too].\")");
  EXPECT_EQ(warnings(o), "footnote-missing@14#0,footnote-missing@14#0,footnote-unused@16,footnote-unused@17");
  EXPECT_EQ(o.warnings[0].message, "Footnote [^A] has no `[^A]: …` line; the mark was kept as text.");
  EXPECT_EQ(o.warnings[2].message,
            "Footnote [^a] is defined again here, but no [^a] mark uses this text; it is not in the book.");
  EXPECT_EQ(o.warnings[3].message,
            "Footnote [^unused] is defined here, but no [^unused] mark uses this text; it is not in the book.");

  // A subheading ends the definition above it without needing a blank line. A label with a space
  // in it is not valid, so the last line defines nothing and is read as a paragraph.
  auto stops = read_ok("Title: T\n\n# C\n\nx[^n]\n\n[^n]: Note\n## Sub\n[^bad label]: text\n");
  EXPECT_EQ(body(stops, 0), "p(\"x\" fn(p(\"Note\"))) ; h1(\"Sub\") ; p(\"[^bad label]: text\")");

  // What the line after a definition line does to the footnote's text.
  const std::pair<string, string> follow[] = {
      {"plain words", "Note plain words"}, {"- item", "Note - item"},   {"    indented", "Note indented"},
      {"# Two", "Note"},                   {"## Sub", "Note"},          {"***", "Note"},
      {":::verse", "Note"},                {"\\pagebreak", "Note"},    {"\\newpage", "Note"},
      {"![p](a.png)", "Note"},             {"> q", "Note"},             {"[^m]: other", "Note"},
      {"\nunindented", "Note"},
  };
  for (const auto& [next, note] : follow) {
    // The first block alone is compared, as the next line may become a heading, a picture warning
    // or nothing. Plain words and "- item" run on into the note; lines that start another kind of
    // block end it, and after a blank line a line must be indented to belong to it.
    auto f = read_ok("Title: T\n\n# C\n\nx[^n]\n\n[^n]: Note\n" + next + "\n");
    EXPECT_EQ(render(f.book.sections[0].blocks.at(0)), "p(\"x\" fn(p(\"" + note + "\")))") << next;
  }

  // A chapter title is plain text, so the mark stays in it as written and does not count as a use.
  // The note is therefore reported as unused, and no missing note is reported.
  auto heading = read_ok("Title: T\n\n# Chapter[^h]\n\n[^h]: unused\n");
  EXPECT_EQ(heading.book.sections[0].title, std::optional<string>("Chapter[^h]"));
  EXPECT_EQ(warnings(heading), "footnote-unused@5");
}

TEST(Reader, Pictures) {
  // Two files share the name a.png in different folders, and big.jpg is one byte over the size
  // limit. The loader answers from this table alone, so missing.png is not found.
  auto loader = mdtest::memory_loader({{"a.png", mdtest::png_bytes(400, 300)},
                                       {"other/a.png", mdtest::png_bytes(10, 10)},
                                       {"photo.tif", mdtest::tiff_bytes()},
                                       {"big.jpg", string(kPictureLimit + 1, '\xFF')},
                                       {"exact.jpg", mdtest::jpeg_bytes() + string(kPictureLimit - 11, '\0')}});
  auto o = read_ok(
      "Title: T\n\n# C\n\n![*Alt* text](a.png \"The *caption*\"){.beside .left width=57%}\n![x](a.png)\n"
      "![x](other/a.png){.left}\n![x](missing.png)\n![x](missing.png)\n![x](https://e.org/p.png)\n"
      "![x](photo.tif)\n![x](big.jpg)\n![x](exact.jpg){.bleed width=50}\n![x](data:image/png;base64,AAAA)\n"
      "![a[^n]](a.png \"cap[^m]\")\n",
      loader);
  // Five image blocks share three stored pictures: a.png is used three times and kept once. The
  // file from the other folder would have the same id, so it becomes a-2.png.
  ASSERT_EQ(o.pictures.size(), 3u);
  EXPECT_EQ(o.pictures[0].id, "a.png");
  EXPECT_EQ(o.pictures[0].media_type, "image/png");
  EXPECT_EQ(o.pictures[0].width_px, 400u);
  EXPECT_EQ(o.pictures[1].id, "a-2.png");
  EXPECT_EQ(o.pictures[2].id, "exact.jpg");
  EXPECT_EQ(body(o, 0), "image<a.png> ; image<a.png> ; image<a-2.png> ; image<exact.jpg> ; image<a.png>");
  const auto* first = o.book.sections[0].blocks[0].get_if<model::Block::Image>();
  // The alternative text loses its markup and becomes a plain string, while the title in quotes is
  // read as inline text and keeps its emphasis in the caption.
  EXPECT_EQ(first->alt, "Alt text");
  EXPECT_EQ(render(*first->caption), "\"The \" em(\"caption\")");
  EXPECT_EQ(first->placement, model::Placement::Beside);
  EXPECT_EQ(first->side, model::Side::Left);
  // Widths go to the nearest multiple of 5: 57 / 5 is 11.4, which rounds to 11 and gives 55.
  EXPECT_EQ(first->width, 55);
  const auto* third = o.book.sections[0].blocks[2].get_if<model::Block::Image>();
  EXPECT_EQ(third->placement, model::Placement::Inline);
  // The line asks for .left without .beside. The side has a meaning only for a picture set beside
  // the text, so it stays at its default, Outside.
  EXPECT_EQ(third->side, model::Side::Outside);
  const auto* bleed = o.book.sections[0].blocks[3].get_if<model::Block::Image>();
  EXPECT_EQ(bleed->placement, model::Placement::Bleed);
  // A picture that bleeds fills its space, so the width=50 in its attributes is dropped.
  EXPECT_FALSE(bleed->width);
  // A mark in the alt text is neither resolved nor reported; one in the caption is.
  const auto* marked = o.book.sections[0].blocks[4].get_if<model::Block::Image>();
  EXPECT_EQ(marked->alt, "a[^n]");
  // A web address, a data address and a file that is too large share the tag for a missing image
  // and differ in their messages; the TIFF file has a tag of its own.
  EXPECT_EQ(warnings(o), "image-missing@8#0,image-missing@10#0,image-unsupported@11#0,image-missing@12#0,"
                         "image-missing@14#0,footnote-missing@15#0");
  // The detail holds the bare label, without brackets, so a caller can use it without taking the
  // message apart.
  EXPECT_EQ(o.warnings[5].detail, std::optional<WarningDetail>(FootnoteDetail{"m"}));
  EXPECT_EQ(o.warnings[4].message,
            "The image `data:image/png;base64,AAAA` is a web address. Marrowleaf works offline: save the image next "
            "to the manuscript and use its file name.");
  EXPECT_EQ(o.warnings[0].message, "The image file `missing.png` was not found (paths are relative to the manuscript).");
  EXPECT_EQ(o.warnings[0].detail, std::optional<WarningDetail>(ImageDetail{"missing.png"}));
  EXPECT_EQ(o.warnings[1].message,
            "The image `https://e.org/p.png` is a web address. Marrowleaf works offline: save the image next to the "
            "manuscript and use its file name.");
  EXPECT_EQ(o.warnings[2].message,
            "The image `photo.tif` is in TIFF format, which cannot be used in a book. Replace it with a PNG or JPEG.");
  EXPECT_EQ(o.warnings[3].message, "The image file `big.jpg` is too large (over 100 MB).");
}

TEST(Reader, PictureAttributes) {
  // Widths are held between 10 and 100 and rounded in steps of 5 with halves going up, so 12.5
  // becomes 15. A value that is no finite number is passed over and leaves an earlier width
  // standing. The first placement wins, so .beside after .page is ignored and the side with it;
  // among sides the last wins. Names are matched with their case, so .Page does nothing.
  const std::tuple<string, model::Placement, model::Side, std::optional<int>> cases[] = {
      {"width=12.5", model::Placement::Inline, model::Side::Outside, 15},
      {"width=0", model::Placement::Inline, model::Side::Outside, 10},
      {"width=250%", model::Placement::Inline, model::Side::Outside, 100},
      {"width=+1e2", model::Placement::Inline, model::Side::Outside, 100},
      {"width=abc", model::Placement::Inline, model::Side::Outside, std::nullopt},
      {"width=50 width=x", model::Placement::Inline, model::Side::Outside, 50},
      {"width=inf", model::Placement::Inline, model::Side::Outside, std::nullopt},
      {".page .beside .right", model::Placement::Page, model::Side::Outside, std::nullopt},
      {".beside .right .inside", model::Placement::Beside, model::Side::Inside, std::nullopt},
      {".Page", model::Placement::Inline, model::Side::Outside, std::nullopt},
  };
  auto loader = mdtest::memory_loader({{"a.png", mdtest::png_bytes(1, 1)}});
  for (const auto& [attributes, placement, side, width] : cases) {
    auto o = read_ok("Title: T\n\n# C\n\n![x](a.png){" + attributes + "}\n", loader);
    const auto* image = o.book.sections[0].blocks.at(0).get_if<model::Block::Image>();
    ASSERT_TRUE(image) << attributes;
    EXPECT_EQ(image->placement, placement) << attributes;
    EXPECT_EQ(image->side, side) << attributes;
    EXPECT_EQ(image->width ? std::optional<int>(*image->width) : std::nullopt, width) << attributes;
  }
  // A sign and an exponent are read, so "-2.5e1" is -2.5 × 10. Two signs or a decimal comma make
  // the whole text invalid; there is no partial result such as 1 for "1,5".
  EXPECT_EQ(markdown::parse_decimal("-2.5e1"), -25.0);
  EXPECT_FALSE(markdown::parse_decimal("+-1"));
  EXPECT_FALSE(markdown::parse_decimal("1,5"));
}

TEST(Reader, PicturesBeforeFirstChapter) {
  auto loader = mdtest::memory_loader({{"a.png", mdtest::png_bytes(1, 1)}});
  // A picture that is found counts as content of the book, unlike a dedication, so it opens an
  // untitled section and the manuscript is not empty.
  auto ok = read_ok("Title: T\n\n![x](a.png)\n", loader);
  EXPECT_EQ(warnings(ok), "text-before-first-chapter@3#0");
  // With its one picture missing, nothing of the manuscript is left.
  auto missing = read_markdown("Title: T\n\n![x](gone.png)\n", loader);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().import.kind, ImportError::Kind::Empty);
}

TEST(Reader, VerseAndEpigraphFences) {
  // Where an epigraph stands decides what it becomes: a section of its own before the first
  // chapter, part of the chapter when it directly follows the heading, and a quotation once the
  // chapter has text. "- Only line" is all its fence holds, so it stays as the text.
  auto o = read_ok(
      "Title: T\n\n:::epigraph\nWords before.\n— Someone\n:::\n\n# C\n:::epigraph\nOn the chapter.\n\n"
      "Second.\n-- Author *Name*\n:::\n\nText.\n\n:::epigraph\n- Only line\n:::\n\n:::verse\n\n"
      "Line one \\\n    indented\n        more\n\n\nStanza two\n\n:::\n\n:::verse\nunclosed\n# D\n");
  EXPECT_EQ(section_kinds(o), "epigraph,chapter,chapter");
  EXPECT_EQ(render(o.book.sections[0].epigraph->text), "\"Words before.\"");
  EXPECT_EQ(o.book.sections[0].epigraph->attribution, std::optional<string>("Someone"));
  EXPECT_EQ(render(o.book.sections[1].epigraph->text), "\"On the chapter.\" br \"Second.\"");
  // The attribution is a plain string, so the emphasis around "Name" is lost, while the epigraph's
  // text stays inline and its two paragraphs are joined by a line break.
  EXPECT_EQ(o.book.sections[1].epigraph->attribution, std::optional<string>("Author Name"));
  // Four spaces make one level of indent, so eight give 2. The backslash at the end of a line of
  // verse is dropped, blank lines at the start and end go, and two blank lines between stanzas
  // count as one empty line.
  EXPECT_EQ(body(o, 1),
            "p(\"Text.\") ; quote[p(\"- Only line\")] ; verse[0:\"Line one\" / 1:\"indented\" / 2:\"more\" / 0: / "
            "0:\"Stanza two\"] ; verse[\"unclosed\"]");
  EXPECT_EQ(warnings(o), "verse-not-closed@33#1");
  EXPECT_EQ(o.warnings[0].message,
            "This `:::verse` has no closing `:::` line, so it was ended before the next heading. Add `:::` where the "
            "verse ends.");
  EXPECT_EQ(o.warnings[0].detail, std::optional<WarningDetail>(FenceDetail{"verse"}));
}

TEST(Reader, WarningOrderAndLanguage) {
  auto o = read_ok("---\nseries: S\n---\nText [^x]\n\n# C\n\n[^y]: unused\n");
  EXPECT_EQ(warnings(o), "front-matter-key-ignored@2,text-before-first-chapter@4#0,footnote-missing@4#0,"
                         "footnote-unused@8,no-title@1");
  EXPECT_EQ(o.warnings.back().message, "No `Title:` line found; the book has no title.");
  EXPECT_EQ(o.book.metadata.lang, "en");

  // The front matter's dedication reports its marks at line 1, in the dedication section.
  auto dedication = read_ok("---\nseries: S\ndedication: For you[^x]\n---\n# C\n\nx\n");
  EXPECT_EQ(warnings(dedication), "footnote-missing@1#0,front-matter-key-ignored@2,no-title@1");

  // With no lang key the language is worked out from the text, and these German sentences give
  // "de". The short English text above gave "en".
  auto german = read_ok("Title: T\n\n# Eins\n\nEr sagte, dass er nicht mit ihr und der Frau auf das Boot ging, aber sie "
                        "war auch da.\n");
  EXPECT_EQ(german.book.metadata.lang, "de");
  // A language named in the front matter stands, even over text that reads as German.
  auto given = read_ok("---\ntitle: T\nlang: fr\n---\nEr sagte, dass er nicht mit ihr und der Frau auf das Boot ging.\n");
  EXPECT_EQ(given.book.metadata.lang, "fr");
}

TEST(Reader, WarningSectionsBeforeFirstChapter) {
  // Builders that place a block first name the untitled section it opened; front sections are
  // no body sections; missing footnotes name the last section of any kind.
  const std::pair<string, string> cases[] = {
      {"| a | b |\n|--|--|\n| 1 | 2 | 3 |\n", "text-before-first-chapter@3#0,table-simplified@3#0"},
      {"|  |\n|--|\n\n# C\n", "table-simplified@3"},
      {"5. a\n6. b\n", "text-before-first-chapter@3#0,list-flattened@3#0"},
      {":::verse\nq\n", "text-before-first-chapter@3#0,verse-not-closed@3#0"},
      {":::epigraph\nq\n", "verse-not-closed@3"},
      {"For you[^x]\n", "footnote-missing@3#0"},
      {"For you\n\nAnd[^x]\n", "footnote-missing@5#0"},
  };
  for (const auto& [md, expected] : cases) {
    // A chapter at the end, so that the book holds text of its own whatever stands before it.
    EXPECT_EQ(warnings(read_ok("Title: T\n\n" + md + "\n# End\n\nText.\n")), expected) << md;
  }
}

TEST(Reader, CommentsKeepLineNumbers) {
  auto o = read_ok("Title: T\n\n<!-- a\nlong\ncomment -->\n# C\n\n![x](gone.png)\n");
  EXPECT_EQ(warnings(o), "image-missing@8#0");
}

}  // namespace
}  // namespace marrowleaf::import
