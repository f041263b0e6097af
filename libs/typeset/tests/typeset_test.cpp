// Whole typesetting runs through the engine: how many passes the page setup takes, when the
// result is provisional, and design pictures the book does not have.
#include "typeset/typeset.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <fmt/format.h>

#include "model/project.h"
#include "model/table.h"
#include "typeset/engine_base.h"
#include "typeset/layout.h"

namespace marrowleaf::typeset {
namespace {

// A book of `chapters` one-paragraph chapters (each opens on a right-hand page: two pages
// each), with extra book-scope design values as JSON members.
model::Book chapters_book(int chapters, float width, float height, std::string_view params = "") {
  std::string sections;
  for (int i = 0; i < chapters; ++i) {
    sections += fmt::format(
        R"({}{{"kind": "chapter", "title": "Chapter {}", "numbering": {{"type": "auto"}},
            "blocks": [{{"type": "paragraph", "content": [{{"type": "text", "text": "A short chapter, a few words long."}}]}}]}})",
        i == 0 ? "" : ",", i + 1);
  }
  const std::string text = fmt::format(
      R"({{"format_version": 2, "metadata": {{"title": "Passes", "authors": [], "lang": "en"}},
          "sections": [{}],
          "style": {{"theme": "classic", "trim": {{"width_mm": {}, "height_mm": {}}}, "params": {{{}}}}}}})",
      sections, width, height, params);
  auto book = model::book_from_json(text);
  EXPECT_TRUE(book.ok()) << book.error().message();
  return book.ok() ? std::move(book).value() : model::Book{};
}

// Four chapters of three paragraphs of two long words over and over, in 6 × 9 in; with
// `styled`, each word is made of three runs, its middle emphasised.
model::Book long_words_book(bool styled = false, std::string_view params = "") {
  using model::Inline;
  std::vector<Inline> runs;
  std::string words;
  for (int i = 0; i < 400; ++i) {
    const bool first = i % 3 == 0;
    if (!styled) {
      words += first ? "incomprehensibilities " : "extraordinarily ";
      continue;
    }
    runs.push_back(Inline::Text{first ? "incom" : "extra"});
    runs.push_back(Inline::Emphasis{{Inline::Text{first ? "prehensi" : "ordin"}}});
    runs.push_back(Inline::Text{first ? "bilities " : "arily "});
  }
  if (!styled) runs.push_back(Inline::Text{words});
  model::Book book = chapters_book(4, 152.4f, 228.6f, params);
  for (model::Section& s : book.sections) s.blocks.assign(3, model::Block(model::Block::Paragraph{runs}));
  return book;
}

TEST(Typeset, AWiderGutterComesFromThePredictedPageCount) {
  // 260 chapters make 520 pages: the gutter of 501 to 700 pages widens the inside margin.
  const model::Book book = chapters_book(260, 127.0f, 203.2f, R"("hyphenation": "off")");
  // Without a count from an earlier run the first pass starts from the predicted one.
  auto first = typeset(engine_base(), book, {}, false, model::Retailer::Kdp, std::nullopt, {});
  ASSERT_TRUE(first.ok()) << first.error().details;
  EXPECT_EQ(first->passes, 1u);
  EXPECT_FALSE(first->provisional);
  EXPECT_EQ(first->setup.page_count, first->document.page_count());
  EXPECT_GE(first->document.page_count(), 501u);
  EXPECT_GE(first->setup.margin_inside, 19.05);
  EXPECT_GE(first->generate_time.count(), 0);
  EXPECT_GE(first->compile_time.count(), 0);

  // A count in a lower step costs a second pass, one in a higher step too (the margin would
  // shrink); both end with the pages of the true count.
  for (const std::uint64_t wrong : {std::uint64_t{1}, std::uint64_t{900}}) {
    auto off = typeset(engine_base(), book, {}, false, model::Retailer::Kdp, wrong, {});
    ASSERT_TRUE(off.ok()) << off.error().details;
    EXPECT_EQ(off->passes, 2u) << wrong;
    EXPECT_FALSE(off->provisional) << wrong;
    EXPECT_EQ(off->sources.main, first->sources.main) << wrong;
    EXPECT_EQ(off->document.page_count(), first->document.page_count()) << wrong;
  }

  auto again = typeset(engine_base(), book, {}, false, model::Retailer::Kdp,
                       first->document.page_count(), {});
  ASSERT_TRUE(again.ok()) << again.error().details;
  EXPECT_EQ(again->passes, 1u);
  EXPECT_FALSE(again->provisional);
  EXPECT_EQ(again->setup.margin_inside, first->setup.margin_inside);

  TypesetOptions single;
  single.single_pass = true;
  auto once = typeset(engine_base(), book, {}, false, model::Retailer::Kdp, std::uint64_t{1}, single);
  ASSERT_TRUE(once.ok()) << once.error().details;
  EXPECT_EQ(once->passes, 1u);
  EXPECT_TRUE(once->provisional);
  EXPECT_EQ(once->retailer, model::Retailer::Kdp);
}

// Chapters of some pages each, past the first step of the gutter table, whose gutter widens
// the narrow margins: the rough count cannot tell the step, a chapter typeset alone measures the
// characters per page, and the first pass is the last.
TEST(Typeset, APredictionMeasuredOnAChapterFindsTheStep) {
  std::string words;
  for (int i = 0; i < 260; ++i) words += i % 7 == 0 ? "harbour " : "the boats came in slowly ";
  model::Book book = chapters_book(40, 127.0f, 203.2f, R"("hyphenation": "off", "margins": 80)");
  for (model::Section& s : book.sections) {
    s.blocks.assign(1, model::Block(model::Block::Paragraph{{model::Inline(model::Inline::Text{words})}}));
  }
  const auto predicted = predicted_page_count(engine_base(), book, {}, false, model::Retailer::Kdp);
  ASSERT_TRUE(predicted.has_value());
  auto run = typeset(engine_base(), book, {}, false, model::Retailer::Kdp, std::nullopt, {});
  ASSERT_TRUE(run.ok()) << run.error().details;
  const auto real = static_cast<double>(run->document.page_count());
  EXPECT_GT(real, 150) << "the book no longer straddles the step";
  EXPECT_NEAR(static_cast<double>(*predicted), real, 0.1 * real);
  EXPECT_EQ(run->passes, 1u) << *predicted << " predicted, " << real << " pages";
}

// A table's rows weigh what they take on the page: a line of text and its padding each, a line
// more for every line break in a cell.
TEST(Typeset, ATablePredictsThePagesItTakes) {
  model::Book book = chapters_book(1, 127.0f, 203.2f, R"("hyphenation": "off")");
  auto cell = [](std::vector<model::Inline> content) {
    model::TableCell c;
    c.content = std::move(content);
    return c;
  };
  std::vector<std::vector<model::TableCell>> rows;
  for (int i = 0; i < 400; ++i) {
    std::vector<model::Inline> value{model::Inline(model::Inline::Text{"value " + std::to_string(i)})};
    for (int k = 0; i % 10 == 0 && k < 7; ++k) {
      value.push_back(model::Inline(model::Inline::LineBreak{}));
      value.push_back(model::Inline(model::Inline::Text{"and more"}));
    }
    rows.push_back({cell({model::Inline(model::Inline::Text{"Row"})}), cell(std::move(value))});
  }
  book.sections[0].blocks.push_back(model::Block(model::new_table({{}, {}}, 0, std::move(rows))));
  const auto predicted = predicted_page_count(engine_base(), book, {}, false, model::Retailer::Kdp);
  ASSERT_TRUE(predicted.has_value());
  auto run = typeset(engine_base(), book, {}, false, model::Retailer::Kdp, std::nullopt, {});
  ASSERT_TRUE(run.ok()) << run.error().details;
  const auto real = static_cast<double>(run->document.page_count());
  EXPECT_NEAR(static_cast<double>(*predicted), real, 0.1 * real) << *predicted << " predicted, " << real << " pages";
}

// A title's characters weigh what they take on the page, at its size: a long book title fills
// pages of the half title and the title page, a long heading pages of its opener. And a chapter
// of a few words is no sample to measure the book by: its page is its opener's.
TEST(Typeset, TitlesWeighTheirSizeAndASampleHoldsAPageOfText) {
  std::string long_title;
  for (int i = 0; i < 1500; ++i) long_title += i % 5 == 0 ? "orchard " : "the road north ";
  std::string long_text;
  for (int i = 0; i < 10000; ++i) long_text += i % 7 == 0 ? "harbour " : "the boats came in slowly ";
  struct Case {
    const char* name;
    std::string book_title, heading, text;
  };
  const Case cases[] = {
      {"book title", long_title, "Chapter 1", "A short chapter."},
      {"heading", "Short", long_title, "A short chapter."},
      {"long chapter, short one", "Short", "Chapter 1", long_text},
  };
  for (const Case& c : cases) {
    model::Book book = chapters_book(2, 127.0f, 203.2f, R"("hyphenation": "off", "margins": 80)");
    book.metadata.title = c.book_title;
    book.sections[0].title = c.heading;
    book.sections[0].blocks.assign(
        1, model::Block(model::Block::Paragraph{{model::Inline(model::Inline::Text{c.text})}}));
    const auto predicted = predicted_page_count(engine_base(), book, {}, false, model::Retailer::Kdp);
    ASSERT_TRUE(predicted.has_value()) << c.name;
    auto run = typeset(engine_base(), book, {}, false, model::Retailer::Kdp, std::nullopt, {});
    ASSERT_TRUE(run.ok()) << run.error().details;
    const auto real = static_cast<double>(run->document.page_count());
    EXPECT_NEAR(static_cast<double>(*predicted), real, 0.15 * real)
        << c.name << ": " << *predicted << " predicted, " << real << " pages";
  }
}

// The full run after a quick one of the same book state takes the quick run's document when its
// first pass would compile the same sources, and compiles when they differ.
TEST(Typeset, AnEarlierDocumentOfTheSameSourcesIsTakenOver) {
  model::Book book = chapters_book(3, 152.4f, 228.6f, R"("hyphenation": "off")");
  TypesetOptions quick;
  quick.single_pass = true;
  auto first = typeset(engine_base(), book, {}, false, std::nullopt, std::nullopt, quick);
  ASSERT_TRUE(first.ok()) << first.error().details;
  const auto earlier = std::make_shared<const TypesetOutput>(std::move(first).value());
  const TypesetAssumption given{earlier->document.page_count(), earlier->protected_endings, earlier};
  auto full = typeset(engine_base(), book, {}, false, std::nullopt, given, {});
  ASSERT_TRUE(full.ok()) << full.error().details;
  EXPECT_EQ(full->passes, 1u);
  EXPECT_EQ(full->document.handle(), earlier->document.handle());
  EXPECT_EQ(full->compile_time.count(), 0);
  EXPECT_FALSE(full->options.single_pass);

  book.sections[0].title = "Another Title";
  auto edited = typeset(engine_base(), book, {}, false, std::nullopt, given, {});
  ASSERT_TRUE(edited.ok()) << edited.error().details;
  EXPECT_NE(edited->document.handle(), earlier->document.handle());
  EXPECT_NE(edited->sources.main, earlier->sources.main);
}

TEST(Typeset, AWindowIsAlwaysProvisional) {
  const model::Book book = chapters_book(6, 152.4f, 228.6f);
  TypesetOptions window;
  window.preview_window = PreviewWindow{2, 3, 5};
  auto out = typeset(engine_base(), book, {}, true, model::Retailer::Bod, 12, window);
  ASSERT_TRUE(out.ok()) << out.error().details;
  EXPECT_TRUE(out->provisional);
  EXPECT_EQ(out->passes, 1u);
  EXPECT_TRUE(out->bleed);
  EXPECT_EQ(out->options, window);
  ASSERT_FALSE(out->section_pages.empty());
  EXPECT_EQ(out->section_pages.front().first, 2u);
}

TEST(Typeset, AWindowEndsWithTheBlankPageBeforeTheNextSection) {
  // One-page chapters on right-hand pages, each followed by a blank page in the book.
  const model::Book book = chapters_book(6, 152.4f, 228.6f);
  TypesetOptions window;
  window.preview_window = PreviewWindow{2, 2, 5};
  auto out = typeset(engine_base(), book, {}, false, std::nullopt, 12, window);
  ASSERT_TRUE(out.ok()) << out.error().details;
  // The chapter's page, the blank page, and the page where the next section would start.
  ASSERT_EQ(out->document.page_count(), 3u);
  EXPECT_FALSE(out->document.text_runs(0).empty());
  EXPECT_TRUE(out->document.text_runs(1).empty());
  // The book's last section has nothing after it.
  window.preview_window = PreviewWindow{5, 5, 11};
  auto last = typeset(engine_base(), book, {}, false, std::nullopt, 12, window);
  ASSERT_TRUE(last.ok()) << last.error().details;
  EXPECT_EQ(last->document.page_count(), 1u);
}

TEST(Typeset, TheEndingsOfThePreviousRunSpareThePageEndPass) {
  // Long words in narrow columns: some pages end on a hyphenated word.
  model::Book book = long_words_book();
  auto first = typeset(engine_base(), book, {}, false, model::Retailer::Kdp, std::nullopt, {});
  ASSERT_TRUE(first.ok()) << first.error().details;
  ASSERT_FALSE(first->protected_endings.empty()) << first->passes << " passes, " << first->document.page_count() << " pages";
  ASSERT_GE(first->passes, 2u);

  const TypesetAssumption learnt{first->document.page_count(), first->protected_endings, nullptr};
  auto again = typeset(engine_base(), book, {}, false, model::Retailer::Kdp, learnt, {});
  ASSERT_TRUE(again.ok()) << again.error().details;
  EXPECT_EQ(again->passes, 1u);
  EXPECT_FALSE(again->provisional);
  EXPECT_EQ(again->sources.main, first->sources.main);
  EXPECT_EQ(again->protected_endings, first->protected_endings);

  // An ending whose word stands at no page end is not handed on to the next run.
  TypesetAssumption stale = learnt;
  stale.endings.insert(stale.endings.begin(), PageEndWord{"no such words", 3});
  auto pruned = typeset(engine_base(), book, {}, false, model::Retailer::Kdp, stale, {});
  ASSERT_TRUE(pruned.ok()) << pruned.error().details;
  EXPECT_EQ(pruned->passes, 1u);
  EXPECT_EQ(pruned->protected_endings, first->protected_endings);

  // With hyphenation off the endings are not used.
  book.style.params["hyphenation"] = model::json::Value("off");
  auto off = typeset(engine_base(), book, {}, false, model::Retailer::Kdp, learnt, {});
  ASSERT_TRUE(off.ok()) << off.error().details;
  EXPECT_TRUE(off->protected_endings.empty());
}

std::size_t times_in(const std::string& text, std::string_view what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// The characters of the longest line of a document, its columns' lines apart.
std::uint64_t longest_line(const TypesetOutput& out) {
  const std::optional<PageSetup> setup = out.setup;
  const LayoutInput input{out.document, out.tables, setup};
  std::uint64_t longest = 0;
  for (std::size_t page = 0; page < out.document.page_count(); ++page) {
    const auto lines = page_lines(input, page, 6);
    for (const TextLine& line : *lines) {
      const auto characters = std::count_if(line.text.begin(), line.text.end(), [](char c) { return (c & 0xC0) != 0x80; });
      longest = std::max<std::uint64_t>(longest, characters);
    }
  }
  return longest;
}

TEST(Typeset, APageEndWordIsKeptWholeWhereItStoodOnly) {
  // The same two long words over and over: every page ends inside one of them. A word made of
  // runs in other type is found across its runs and kept whole in all of them. In columns, the
  // line a word was broken in is its column's.
  const struct {
    const char* name;
    bool styled;
    std::string whole[2];
    std::string params;
  } cases[] = {
      {"plain words", false,
       {"#text(hyphenate: false, \"incomprehensibilities\")", "#text(hyphenate: false, \"extraordinarily\")"}},
      {"words of three runs", true,
       {"#text(hyphenate: false, \"incom\")#emph[#text(hyphenate: false, \"prehensi\")]#text(hyphenate: false, \"bilities\")",
        "#text(hyphenate: false, \"extra\")#emph[#text(hyphenate: false, \"ordin\")]#text(hyphenate: false, \"arily\")"}},
      {"plain words in columns", false,
       {"#text(hyphenate: false, \"incomprehensibilities\")", "#text(hyphenate: false, \"extraordinarily\")"},
       R"("text-columns": "all")"},
      {"words of three runs in columns", true,
       {"#text(hyphenate: false, \"incom\")#emph[#text(hyphenate: false, \"prehensi\")]#text(hyphenate: false, \"bilities\")",
        "#text(hyphenate: false, \"extra\")#emph[#text(hyphenate: false, \"ordin\")]#text(hyphenate: false, \"arily\")"},
       R"("text-columns": "all")"},
  };
  for (const auto& c : cases) {
    model::Book book = long_words_book(c.styled, c.params);
    auto out = typeset(engine_base(), book, {}, false, model::Retailer::Kdp, std::nullopt, {});
    ASSERT_TRUE(out.ok()) << c.name << ": " << out.error().details;
    ASSERT_FALSE(out->protected_endings.empty()) << c.name;
    const std::uint64_t longest = longest_line(*out);
    for (const PageEndWord& word : out->protected_endings) {
      ASSERT_TRUE(word.place.has_value()) << c.name << ": " << word.context;
      EXPECT_LE(word.place->line_characters, longest) << c.name << ": " << word.context;
    }
    // At most one occurrence kept whole for each page-end word, of thousands.
    const std::size_t kept = times_in(out->sources.main, c.whole[0]) + times_in(out->sources.main, c.whole[1]);
    EXPECT_GE(kept, 1u) << c.name;
    EXPECT_LE(kept, out->protected_endings.size()) << c.name;
  }
}

TEST(Typeset, AWordLongerThanALineIsBrokenAndWarnedAbout) {
  const std::string word(3000, 'w');
  model::Book book = chapters_book(1, 152.4f, 228.6f);
  book.sections[0].blocks = {model::Block(model::Block::Paragraph{{model::Inline(model::Inline::Text{"Before " + word + " after."})}})};
  auto out = typeset(engine_base(), book, {}, false, std::nullopt, std::nullopt, {});
  ASSERT_TRUE(out.ok()) << out.error().details;
  EXPECT_NE(out->warnings.find("broken where it does not fit (3000 characters)"), std::string::npos) << out->warnings;
  std::size_t letters = 0;
  for (std::size_t page = 0; page < out->document.page_count(); ++page) {
    const auto size = out->document.page_size(page);
    ASSERT_TRUE(size.has_value());
    for (const PageTextRun& run : out->document.text_runs(page)) {
      letters += std::count(run.text.begin(), run.text.end(), 'w');
      EXPECT_LE(run.x + run.advance, size->first) << "page " << page;
    }
  }
  EXPECT_GE(letters, word.size());
}

// The text of a typeset book as a reader copies it: its lines joined by a space, or by
// nothing where a line ends in the hyphen of a broken word (the engine's hyphen is U+00AD in
// the PDF's text), folios, notes' marks and notes' text (smaller than most of the page's text)
// left out; with the letters of text set past a page's edge counted.
struct CopiedText {
  std::string text;
  std::size_t letters_past_the_edge = 0;
  std::size_t stray_marks = 0;  // zero-width spaces, word joiners, soft hyphens other than a line's hyphen
};
CopiedText copied_text(const Document& document) {
  const std::string shy = "\xC2\xAD", zw = "\xE2\x80\x8B", joiner = "\xE2\x81\xA0";
  CopiedText out;
  bool hyphen = false;
  double line_y = -1;
  for (std::size_t page = 0; page < document.page_count(); ++page) {
    const auto size = document.page_size(page);
    std::vector<PageTextRun> runs = document.text_runs(page);
    std::vector<double> sizes;
    for (const PageTextRun& run : runs) sizes.push_back(run.size);
    std::nth_element(sizes.begin(), sizes.begin() + sizes.size() / 2, sizes.end());
    const double text_size = sizes.empty() ? 0 : sizes[sizes.size() / 2];
    for (const PageTextRun& run : runs) {
      out.stray_marks += times_in(run.text, zw) + times_in(run.text, joiner) + (run.text == shy ? 0 : times_in(run.text, shy));
      if (size && run.x + run.advance > size->first + 0.5) {
        out.letters_past_the_edge += std::count_if(run.text.begin(), run.text.end(), [](char c) { return c >= 'a' && c <= 'z'; });
      }
      if (run.size < 0.9 * text_size) continue;
      if (run.text == shy) {
        hyphen = true;
        continue;
      }
      if (std::all_of(run.text.begin(), run.text.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
      if (run.y != line_y && !out.text.empty() && !hyphen) out.text.push_back(' ');
      line_y = run.y;
      hyphen = false;
      out.text += run.text;
    }
  }
  return out;
}

// The letters of the body text (of its size, inside the text block's height) set outside the
// text block, or in the gap between its two columns, by more than punctuation hangs (0.6 em).
std::size_t letters_outside_the_columns(const Document& document, const PageSetup& setup, bool columns, double em) {
  constexpr double kPt = 72 / 25.4;
  std::size_t letters = 0;
  for (std::size_t page = 0; page < document.page_count(); ++page) {
    const bool recto = page % 2 == 0;  // the inside margin on the left
    const double left = (recto ? setup.margin_inside : setup.margin_outside) * kPt;
    const double right = (double{setup.width_mm} - (recto ? setup.margin_outside : setup.margin_inside)) * kPt;
    const double top = setup.margin_top * kPt, bottom = (double{setup.height_mm} - setup.margin_bottom) * kPt;
    const double column = (right - left - 1.5 * em) / 2, slack = 0.6 * em;
    for (const PageTextRun& run : document.text_runs(page)) {
      if (std::abs(run.size - em) > 0.1 || run.y < top || run.y > bottom) continue;
      const double start = run.x, end = run.x + run.advance;
      bool inside = start > left - slack && end < right + slack;
      if (inside && columns) {
        inside = end < left + column + slack || start > right - column - slack;
      }
      if (!inside) letters += std::count_if(run.text.begin(), run.text.end(), [](char c) { return c >= 'a' && c <= 'z'; });
    }
  }
  return letters;
}

TEST(Typeset, TheTextAReaderCopiesIsTheManuscripts) {
  using model::Inline;
  const std::string compounds[] = {
      "Grundst\xC3\xBC" "cksverkehrsgenehmigungszust\xC3\xA4ndigkeits\xC3\xBC" "bertragungsverordnung",
      "Rindfleischetikettierungs\xC3\xBC" "berwachungsaufgaben\xC3\xBC" "bertragungsgesetzgebung"};
  std::string german;
  for (int i = 0; i < 6; ++i) {
    german += "Die Beh\xC3\xB6rde nannte die " + compounds[i % 2] + " und dann die " + compounds[(i + 1) % 2] +
              " zum " + std::to_string(i + 1) + ". Mal. ";
  }
  std::vector<Inline> joined, glued;  // words of 400 pieces in other type
  for (int i = 0; i < 400; ++i) {
    if (i > 0) joined.push_back(Inline::Text{"\xC2\xA0"});
    joined.push_back(Inline::Emphasis{{Inline::Text{"xxxxx"}}});
    glued.push_back(Inline::Emphasis{{Inline::Text{"xxxxx"}}});
    glued.push_back(Inline::Text{"yy"});
  }
  // The compounds and a long English word before notes' marks (and the English word before an
  // em dash too), plain, in emphasis, as a link's text and with strong type at its end.
  const auto note = [] { return Inline::Footnote{{model::Block::Paragraph{{Inline::Text{"Eine Anmerkung."}}}}}; };
  const auto edged = [](const std::string& word, int i) -> std::vector<Inline> {
    switch (i % 4) {
      case 0: return {Inline::Text{word}};
      case 1: return {Inline::Emphasis{{Inline::Text{word}}}};
      case 2: return {Inline::Link{"https://example.org", {Inline::Text{word}}}};
      default: return {Inline::Text{word.substr(0, 10)}, Inline::Strong{{Inline::Text{word.substr(10)}}}};
    }
  };
  const std::string english_word = "incomprehensibilities";
  std::vector<Inline> marked, english;
  for (int i = 0; i < 6; ++i) {
    marked.push_back(Inline::Text{"Die Beh\xC3\xB6rde nannte die "});
    for (Inline& run : edged(compounds[i % 2], i)) marked.push_back(std::move(run));
    marked.push_back(note());
    marked.push_back(Inline::Text{" und dann die "});
    for (Inline& run : edged(compounds[(i + 1) % 2], i + 1)) marked.push_back(std::move(run));
    marked.push_back(note());
    marked.push_back(Inline::Text{" zum " + std::to_string(i + 1) + ". Mal. "});
    english.push_back(Inline::Text{"They spoke of its "});
    for (Inline& run : edged(english_word, i)) english.push_back(std::move(run));
    if (i % 3 == 2) {
      english.push_back(Inline::Text{"\xE2\x80\x94" "and so on. "});
    } else {
      english.push_back(note());
      english.push_back(Inline::Text{" and so on. "});
    }
  }
  std::string nbsp_words = "Some ordinary words to begin with here. ";  // 36 no-break spaces in 220 characters
  const char* short_words[] = {"the", "old", "mill", "by", "the", "river", "where", "we", "met", "each", "summer"};
  for (int i = 0; i < 37; ++i) nbsp_words += std::string(i ? "\xC2\xA0" : "") + short_words[i % 11];
  nbsp_words += " and then the text goes on.";
  const std::string columns = R"("text-columns": "all", "body-size": 14)";
  const struct {
    const char* name;
    std::string lang;
    std::vector<Inline> runs;
    std::vector<std::string> whole;  // words the copied text holds whole
    std::size_t letters;             // letters x and y to be found (at least 99 %)
    bool warned;
    std::string params;
  } cases[] = {
      {"German compounds, hyphenated", "de", {Inline::Text{german}}, {compounds[0], compounds[1]}, 0, false},
      {"a word of 400 pieces joined by no-break spaces", "en", joined, {}, 2000, true},
      {"a word of 400 pieces glued together", "en", glued, {}, 2800, true},
      {"compounds before notes' marks", "de", marked, {compounds[0], compounds[1]}, 0, false},
      {"compounds before notes' marks in columns", "de", marked, {compounds[0], compounds[1]}, 0, false, columns},
      {"an English word before marks and a dash in columns", "en", english, {english_word}, 0, false, columns},
      {"words joined by no-break spaces in columns", "en", {Inline::Text{nbsp_words}}, {}, 0, true, columns},
  };
  for (const auto& c : cases) {
    model::Book book = chapters_book(1, 120.0f, 190.0f, c.params);
    book.metadata.lang = c.lang;
    // After an opening paragraph: alone, that would stand before the chapter's columns.
    book.sections[0].blocks = {model::Block(model::Block::Paragraph{{Inline::Text{"Opening."}}}),
                               model::Block(model::Block::Paragraph{c.runs})};
    auto out = typeset(engine_base(), book, {}, false, std::nullopt, std::nullopt, {});
    ASSERT_TRUE(out.ok()) << c.name << ": " << out.error().details;
    EXPECT_EQ(out->warnings.find("no place to break a line") != std::string::npos, c.warned) << c.name << out->warnings;
    if (!c.params.empty()) EXPECT_NE(out->sources.main.find("#columns-block["), std::string::npos) << c.name;
    const CopiedText copied = copied_text(out->document);
    EXPECT_EQ(copied.stray_marks, 0u) << c.name;
    EXPECT_EQ(copied.letters_past_the_edge, 0u) << c.name;
    EXPECT_EQ(letters_outside_the_columns(out->document, out->setup, !c.params.empty(), c.params.empty() ? 11 : 14), 0u)
        << c.name;
    for (const std::string& word : c.whole) {
      EXPECT_EQ(times_in(copied.text, word), 6u) << c.name << ": " << word << "\n" << copied.text;
    }
    const std::size_t letters = std::count_if(copied.text.begin(), copied.text.end(), [](char ch) { return ch == 'x' || ch == 'y'; });
    EXPECT_GE(letters * 100, c.letters * 99) << c.name;
  }
}

TEST(Typeset, ATitleWordWiderThanItsLineIsHyphenatedInEveryTheme) {
  // Chapter titles and the book's title, which are otherwise never hyphenated.
  for (const char* theme : {"classic", "literary", "minimal", "modern"}) {
    model::Book book = chapters_book(1, 120.0f, 190.0f);
    book.metadata.lang = "de";
    book.style.theme = theme;
    book.sections[0].title = "Die Rechtsschutzversicherungsgesellschaften";
    book.metadata.title = "Grundstücksverkehrsgenehmigungen";  // the half-title and title pages
    auto out = typeset(engine_base(), book, {}, false, std::nullopt, std::nullopt, {});
    ASSERT_TRUE(out.ok()) << theme << ": " << out.error().details;
    for (std::size_t page = 0; page < out->document.page_count(); ++page) {
      const auto size = out->document.page_size(page);
      ASSERT_TRUE(size.has_value());
      for (const PageTextRun& run : out->document.text_runs(page)) {
        EXPECT_LE(run.x + run.advance, size->first) << theme << ", page " << page << ": " << run.text;
      }
    }
  }
}

TEST(Typeset, PicturesTheBookDoesNotHaveStandAsPlaceholders) {
  // A text picture, opener pictures, strip pictures and the scene-break picture all name
  // pictures the book lacks: the run must still typeset every page.
  constexpr std::string_view params = R"(
    "scene-break": "image", "scene-break-image": "gone.png",
    "opener-images": [{"name": "Ship", "asset": "ship.png", "default": true},
                      {"name": "Shell", "asset": "shell.png"}],
    "edge-strip": true,
    "edge-strip-items": [{"kind": "picture", "name": "Fish", "asset": "fish.png"}])";
  model::Book book = chapters_book(2, 152.4f, 228.6f, params);
  auto& blocks = book.sections[0].blocks;
  auto extra = model::book_from_json(R"({"format_version": 2, "metadata": {"title": "x", "authors": [], "lang": "en"},
      "sections": [{"kind": "chapter", "numbering": {"type": "auto"}, "blocks": [
        {"type": "scene-break"},
        {"type": "image", "asset": "missing.png", "alt": "", "width": 50},
        {"type": "paragraph", "content": [{"type": "text", "text": "After."}]}]}],
      "style": {"theme": "classic", "trim": {"width_mm": 152.4, "height_mm": 228.6}, "params": {}}})");
  ASSERT_TRUE(extra.ok()) << extra.error().message();
  for (auto& block : extra->sections[0].blocks) blocks.push_back(block);
  // A picture whose bytes are no picture at all counts as absent too.
  std::vector<model::Asset> pictures(1);
  pictures[0].id = "shell.png";
  pictures[0].media_type = "image/png";
  pictures[0].bytes = "not a picture";
  auto out = typeset(engine_base(), book, pictures, false, std::nullopt, std::nullopt, {});
  ASSERT_TRUE(out.ok()) << out.error().details;
  EXPECT_GE(out->document.page_count(), 2u);
}

TEST(Typeset, PageBreaksInsidePartsAndQuotesAreLeftOut) {
  // The engine refuses page breaks inside containers; a part's text and a quotation are both.
  auto book = model::book_from_json(R"({"format_version": 2, "metadata": {"title": "x", "authors": [], "lang": "en"},
      "sections": [{"kind": "part", "numbering": {"type": "auto"}, "blocks": [
        {"type": "page-break"},
        {"type": "block-quote", "blocks": [{"type": "page-break"}, {"type": "paragraph", "content": [{"type": "text", "text": "Quoted."}]}]},
        {"type": "paragraph", "content": [{"type": "text", "text": "After."}]}]},
        {"kind": "chapter", "numbering": {"type": "auto"}, "blocks": [
        {"type": "paragraph", "content": [{"type": "text", "text": "Before."}]},
        {"type": "page-break"},
        {"type": "paragraph", "content": [{"type": "text", "text": "After."}]}]}],
      "style": {"theme": "classic", "trim": {"width_mm": 152.4, "height_mm": 228.6}, "params": {}}})");
  ASSERT_TRUE(book.ok()) << book.error().message();
  for (const char* theme : {"classic", "literary", "minimal", "modern"}) {
    book->style.theme = theme;
    auto out = typeset(engine_base(), *book, {}, false, std::nullopt, std::nullopt, {});
    ASSERT_TRUE(out.ok()) << theme << ": " << out.error().details;
  }
}

TEST(Typeset, AnUnknownThemeIsTypesetInClassic) {
  model::Book book = chapters_book(1, 152.4f, 228.6f);
  book.style.theme = "baroque";
  auto out = typeset(engine_base(), book, {}, false, std::nullopt, std::nullopt, {});
  // An unknown theme falls back to classic in the design; the run still typesets.
  ASSERT_TRUE(out.ok()) << out.error().details;
  EXPECT_EQ(out->sources.theme, "classic");
}

TEST(Typeset, ThePdfLinksOnlyWhatTheEbookLinks) {
  auto book = model::book_from_json(R"json({"format_version": 2, "metadata": {"title": "x", "authors": [], "lang": "en"},
      "sections": [{"kind": "chapter", "numbering": {"type": "auto"}, "blocks": [
        {"type": "paragraph", "content": [
          {"type": "link", "url": "https://example.org/a b", "content": [{"type": "text", "text": "web"}]},
          {"type": "link", "url": "mailto:ann@example.org", "content": [{"type": "text", "text": " mail"}]},
          {"type": "link", "url": "javascript:alert(1)", "content": [{"type": "text", "text": " script"}]},
          {"type": "link", "url": "file:///etc/passwd", "content": [{"type": "text", "text": " file"}]},
          {"type": "link", "url": "data:text/html,hi", "content": [{"type": "text", "text": " data"}]}]}]}],
      "style": {"theme": "classic", "trim": {"width_mm": 152.4, "height_mm": 228.6}, "params": {}}})json");
  ASSERT_TRUE(book.ok()) << book.error().message();
  auto out = typeset(engine_base(), *book, {}, false, std::nullopt, std::nullopt, {});
  ASSERT_TRUE(out.ok()) << out.error().details;
  auto pdf = write_pdf(*out);
  ASSERT_TRUE(pdf.ok());
  EXPECT_NE(pdf->find("/URI(https://example.org/a%20b)"), std::string::npos);
  EXPECT_NE(pdf->find("/URI(mailto:ann@example.org)"), std::string::npos);
  for (const char* gone : {"javascript:", "file:", "data:"}) EXPECT_EQ(pdf->find(gone), std::string::npos) << gone;
}

}  // namespace
}  // namespace marrowleaf::typeset
