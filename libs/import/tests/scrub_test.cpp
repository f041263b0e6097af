// Anonymised copies: the letter scrambler and its keep rules, the Markdown copy line by line,
// the XML part rewriter, the Word copy's package walk and the placeholder pictures.
#include "import/scrub.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>

#include "base/unicode.h"
#include "base/zip.h"
#include "import/heading.h"
#include "import/report_copy.h"
#include "model/picture.h"
#include "support/docx_fixture.h"

namespace marrowleaf::import {
namespace {

// Decodes to one element per code point, so an index into the result counts characters and not
// bytes. "é" as U+00E9 is one element; as "e" with U+0301 it is two.
std::u32string u32(std::string_view s) {
  std::u32string out;
  for (auto c : base::unicode::Utf8Chars(s)) out.push_back(c.code_point);
  return out;
}

// The way back from u32(), used to turn the scrambler's result into text that can be compared and
// printed.
std::string utf8(std::u32string_view s) {
  std::string out;
  for (char32_t c : s) base::unicode::append_utf8(out, c);
  return out;
}

// What a test may vary about one call. The countdown of 0 is the default so that common words such
// as "the" are scrambled too, unless a case asks for them to be kept.
struct ScrubRun {
  std::uint64_t countdown = 0;
  ScrubOptions options{};
};

// Each call starts from a fresh state with the seed 42. The same word in two separate calls
// therefore gets the same scramble, which lets tests compare results across calls.
std::string scramble(std::string_view text, ScrubRun run = {}) {
  ScrubState state{42, run.countdown};
  std::u32string chars = u32(text);
  // The protection string needs one byte for each code point, not for each UTF-8 byte, hence
  // chars.size(). A zero byte leaves the character open to scrambling.
  return utf8(scramble_words(state, chars, std::string(chars.size(), '\0'), run.options));
}

// Every letter as "L": what must survive any scrambling.
std::string letters_masked(std::string_view text) {
  // Comparing the masked text before and after shows two things at once: digits, spaces and
  // punctuation stand where they stood, and a letter has been replaced by a letter.
  std::string out;
  for (auto c : base::unicode::Utf8Chars(text)) {
    if (base::unicode::is_alphabetic(c.code_point)) {
      out.push_back('L');
    } else {
      base::unicode::append_utf8(out, c.code_point);
    }
  }
  return out;
}

// The words of the result at the given word positions, split at white space.
std::vector<std::string> words_of(const std::string& text) {
  std::vector<std::string> out;
  std::string word;
  // The added space ends the last word, which would otherwise stay in "word" and be lost.
  // Punctuation stays attached, so "sea," is one word; a run of spaces yields no empty words.
  for (char c : text + " ") {
    if (c == ' ' || c == '\n') {
      if (!word.empty()) out.push_back(word);
      word.clear();
    } else {
      word.push_back(c);
    }
  }
  return out;
}

// The samples mix scripts with and without case, a combining accent, a soft hyphen inside a word,
// blank lines and the empty text, which has to come back empty.
TEST(ScrubWords, OnlyLettersChangeAndLengthsStay) {
  for (std::string_view text :
       {"", "The quick brown fox, 12 times!", "Straße und Café — «naïve» 3½ h", "Ελληνικά και русский текст",
        "ひらがな カタカナ 漢字 한국어", "שלום עולם", "e\u0301t\u00E9 co\u00ADop", "line one\n\nline three\n"}) {
    std::string out = scramble(text);
    // Lengths are compared in code points because the byte length may change: "é" takes two bytes
    // in UTF-8, the plain vowel that replaces it only one.
    EXPECT_EQ(u32(out).size(), u32(text).size()) << text;
    EXPECT_EQ(letters_masked(out), letters_masked(text)) << text;
  }
}

// The scramble depends on the word with its case folded, and the case pattern is laid over the
// result afterwards. A name that is repeated in a manuscript so stays recognisable as one and the
// same word in the copy.
TEST(ScrubWords, OneWordOneScrambleWhateverItsCase) {
  auto w = words_of(scramble("Harbour harbour HARBOUR"));
  ASSERT_EQ(w.size(), 3u);
  // Without this check a scrambler that changed nothing would pass all the comparisons below.
  EXPECT_NE(w[1], "harbour");
  EXPECT_EQ(base::unicode::lower_case(w[0]), w[1]);
  EXPECT_EQ(base::unicode::lower_case(w[2]), w[1]);
  EXPECT_TRUE(base::unicode::is_upper_case(u32(w[0])[0]));
  for (char32_t c : u32(w[2])) EXPECT_TRUE(base::unicode::is_upper_case(c)) << w[2];
}

// Each row looks at one character of a scrambled word and states the set its replacement must come
// from.
TEST(ScrubWords, CharacterClasses) {
  struct Case {
    std::string_view text;
    std::size_t at;         // character index
    std::u32string_view allowed;  // the class the new character comes from; empty: unchanged
  };
  const Case cases[] = {
      {"straße", 4, U"ß"},            // sharp s stays
      {"STRAẞE", 4, U"ẞ"},            // and its capital
      {"müde", 1, U"äöü"},            // umlaut vowels stay umlauts
      {"café", 3, U"aeiou"},          // accented vowels become plain vowels
      {"шалом", 0, U"бвгджзклмнпрстфхцчшщ"},
      {"шалом", 1, U"аеиоуыэюя"},
      {"λόγος", 1, U"αεηιουω"},
      {"שלום", 0, U"bcdfghjklmnpqrstvwxz"},  // no class of its own: a Latin consonant
  };
  // A set of one letter means the character must come through unchanged. A larger set that holds
  // the original letter must still yield another one: the "ü" of "müde" may become "ä" or "ö", but
  // not "ü".
  for (const Case& c : cases) {
    std::u32string in = u32(c.text);
    std::u32string out = u32(scramble(c.text));
    EXPECT_NE(c.allowed.find(out[c.at]), std::u32string_view::npos) << c.text;
    if (c.allowed.size() > 1) {
      EXPECT_NE(out[c.at], in[c.at]) << c.text;
    }
  }
  // A combining accent stays behind the new letter; a protected character splits a word.
  std::u32string accent = u32(scramble("e\u0301te"));
  // The accent is a code point of its own at index 1, after the "e" that was replaced at index 0.
  EXPECT_EQ(accent[1], U'\u0301');
  ScrubState state{42, 0};
  // The explicit length of 6 is needed because the protection string holds zero bytes, at which a
  // plain literal would end. The 1 at index 3 protects the second "a", so "abc" and "bc" are
  // scrambled as separate words around it.
  std::u32string split = scramble_words(state, U"abcabc", std::string("\0\0\0\1\0\0", 6), {});
  EXPECT_EQ(split[3], U'a');
  EXPECT_NE(split[0], U'a');
}

// Which words stay depends on their neighbours, on their place in the text, on the countdown and
// on the options. Each row gives a text, the conditions, and the words that must stay or change
// under them.
TEST(ScrubWords, KeepRules) {
  ScrubOptions at_start;
  at_start.at_start = true;
  ScrubOptions no_heading;
  no_heading.no_heading = true;
  struct Case {
    std::string_view text;
    // A word is looked up by its first occurrence in the text, so a row cannot say anything about
    // a later repeat of it.
    std::vector<std::string_view> kept;      // words that stay
    std::vector<std::string_view> scrambled;  // words that change
    ScrubRun run;
  };
  // Several rows come in pairs that differ in one condition. "March" stays after the number in "12
  // March" but changes in "In March". "the" and "and" stay with a countdown of 10 and change with
  // 0. "By" and "and" stay in a line of names only where at_start is set. "Prologue" needs to be a
  // possible heading, while "The End" stays even with no_heading.
  const std::vector<Case> cases = {
      {"x x x", {"x"}, {}, {}},
      {"Copyright 2024 Anna", {"Copyright"}, {"Anna"}, {}},
      {"Anna Copyright holder", {}, {"Copyright"}, {}},
      {"ISBN 978-3 printed", {"ISBN"}, {"printed"}, {}},
      {"On 12 March 2024, 10 Uhr and 9 h, 300 words", {"March", "Uhr", "h", "words"}, {}, {}},
      {"In March we left at the Uhr words", {}, {"March", "Uhr", "words"}, {}},
      {"By Anna and Karl von Berg de Vries", {"By", "and", "von", "de"}, {"Anna", "Karl", "Berg", "Vries"},
       {0, at_start}},
      {"By Anna and Karl", {}, {"By", "Anna", "Karl"}, {}},
      {"the river and the sea", {"the", "and"}, {"river", "sea"}, {10, {}}},
      {"the river and the sea", {}, {"the", "and", "river", "sea"}, {0, {}}},
      {"Chapter Three Three Three", {"Chapter", "Three"}, {}, {}},
      {"Prologue", {"Prologue"}, {}, {}},
      {"Prologue", {}, {"Prologue"}, {0, no_heading}},  // a later line of a block is no heading
      {"The End", {"The", "End"}, {}, {0, no_heading}},
      {"Dedicated to my mother", {"Dedicated"}, {"mother"}, {0, at_start}},
  };
  for (const Case& c : cases) {
    std::string out = scramble(c.text, c.run);
    std::vector<std::string> got = words_of(out);
    std::vector<std::string> in = words_of(std::string(c.text));
    // Words are matched by position from here on, so the two lists must be equally long before one
    // index may be used for both.
    ASSERT_EQ(got.size(), in.size()) << c.text;
    // Finds the position of a word in the original text. The same position in the scrambled text
    // holds its replacement, because spaces are left alone.
    auto find = [&](std::string_view w) {
      std::string bare(w);
      for (std::size_t i = 0; i < in.size(); ++i) {
        // Trailing digits and punctuation are cut off before the comparison, so that "h" matches
        // the "h," of "9 h, 300 words". A word without letters, such as "300", shrinks to nothing
        // and matches no entry.
        std::string word = in[i];
        while (!word.empty() && !std::isalpha(static_cast<unsigned char>(word.back()))) word.pop_back();
        if (word == bare) return i;
      }
      // A word that is missing from its own row is a mistake in the table. It is reported, and
      // index 0 lets the remaining checks go on.
      ADD_FAILURE() << w << " not in " << c.text;
      return std::size_t{0};
    };
    for (auto w : c.kept) EXPECT_EQ(got[find(w)], in[find(w)]) << c.text << " -> " << out;
    for (auto w : c.scrambled) EXPECT_NE(got[find(w)], in[find(w)]) << c.text << " -> " << out;
  }
  // The numbered heading keeps at most two structure words.
  auto heading = words_of(scramble("Chapter Three Three Three"));
  // Checked by position because the lookup above stops at the first "Three" and so would not reach
  // the third word.
  EXPECT_EQ(heading[0], "Chapter");
  EXPECT_EQ(heading[1], "Three");
  EXPECT_NE(heading[2], "Three");
}

// The countdown lives in the state and not in the call, so a text handed over in pieces shares one
// budget of kept common words.
TEST(ScrubWords, CountdownSpansCallsAndRunsOut) {
  ScrubState state{7, 3};
  std::u32string first = scramble_words(state, U"the harbour", std::string(11, '\0'), {});
  // Both words take one from the count, although only "the" is a common word: 3 becomes 1.
  EXPECT_EQ(state.countdown, 1u);
  std::u32string second = scramble_words(state, U"and and", std::string(7, '\0'), {});
  // The first "and" uses up the last one and stays, the second finds the count at 0 and is
  // scrambled. The count stops there; as an unsigned number it would otherwise wrap round to a
  // huge value and keep common words from then on.
  EXPECT_EQ(state.countdown, 0u);
  EXPECT_EQ(utf8(first).substr(0, 3), "the");
  EXPECT_EQ(utf8(second).substr(0, 3), "and");
  EXPECT_NE(utf8(second).substr(4), "and");
}

// A scrambled word that happened to be one the keep rules or the line opener check know would
// carry a meaning the original word did not have, so such results must be avoided.
TEST(ScrubWords, ReplacementsNeverSpellSpecialWords) {
  // Short words are the likeliest to land on a language or number word.
  for (std::string_view w : {"ab", "od", "xy", "ot", "ub", "ep", "ag", "uz", "ol", "im", "ek"}) {
    std::string out = scramble(w);
    EXPECT_FALSE(keep_language_words(out)) << w << " -> " << out;
    EXPECT_FALSE(is_line_opener_word(out)) << w << " -> " << out;
  }
}

// The fixed numbers pin the hash itself. A change to it would still give a working scrambler, but
// every manuscript would get a different copy than before; here such a change shows. The empty
// text has a seed as well.
TEST(ScrubWords, SeedIsFnvThroughSplitMix) {
  EXPECT_EQ(scrub_seed(""), 0xf52a15e9a9b5e89bULL);
  EXPECT_EQ(scrub_seed("a"), 0x02c0bdbf481420f8ULL);
  EXPECT_EQ(scramble("Harbour lights"), scramble("Harbour lights"));
}

// Addresses have their own scrambler: the letters of host, path and query change, while the
// scheme, the separators and the percent escapes stay, so the result still has the form of an
// address.
TEST(ScrubTarget, SchemeAndEscapesStay) {
  ScrubState state{42, 5};
  std::string out = utf8(scramble_target(state, U"https://www.example.com/Anna%20Smith?q=1"));
  EXPECT_EQ(out.substr(0, 6), "https:");
  EXPECT_NE(out.find("%20"), std::string::npos);
  EXPECT_EQ(out.find("example"), std::string::npos);
  EXPECT_EQ(out.find("Anna"), std::string::npos);
  EXPECT_EQ(letters_masked(out), letters_masked("https://www.example.com/Anna%20Smith?q=1"));
  // An address takes nothing from the countdown. Otherwise a long link would use up the common
  // words that the text around it may keep.
  EXPECT_EQ(state.countdown, 5u);
}

// ---- Markdown copy ----

std::vector<std::string> lines_of(const std::string& text) {
  // Splits after each line feed and leaves the line ending on its line, so comparing the lines
  // also compares "\r\n" with "\r\n".
  std::vector<std::string> out;
  std::size_t at = 0;
  // The comparison is "<=" so that a text ending in a line feed gives one more, empty line: "a\n"
  // becomes "a\n" and "". An empty text gives one empty line.
  while (at <= text.size()) {
    std::size_t lf = text.find('\n', at);
    if (lf == std::string::npos) {
      out.push_back(text.substr(at));
      break;
    }
    out.push_back(text.substr(at, lf - at + 1));
    at = lf + 1;
  }
  return out;
}

// One line for each kind of Markdown the scrambler treats in its own way, under a byte order mark
// and with Windows line endings. The last line has no ending, which must stay so.
TEST(ScrubMarkdown, LineByLine) {
  const std::string md =
      "\xEF\xBB\xBF---\r\n"
      "title: The Secret Harbour\r\n"
      "lang: en # my remark\r\n"
      "---\r\n"
      "\r\n"
      "# Chapter One {-}\r\n"
      "\r\n"
      "Anna saw [the harbour](https://example.com/Anna%20Path \"Secret Title\") and <https://anna.example.org>.\r\n"
      "![Her portrait](pictures/anna portrait.png){width=40%}\r\n"
      "A note[^anna] here.\r\n"
      "\r\n"
      "[^anna]: The remark about Anna.\r\n"
      ":::verse\r\n"
      "Table: Harbour names\r\n"
      "<!-- Anna's comment -->\r\n"
      "\\newpage\r\n"
      "* * *";
  auto copy = scramble_markdown(md);
  ASSERT_TRUE(copy) << copy.error();
  const std::string& out = copy.value();
  EXPECT_TRUE(out.starts_with("\xEF\xBB\xBF---\r\n"));
  auto in_lines = lines_of(md);
  auto out_lines = lines_of(out);
  // The checks below index both lists by the same number, so a lost or added line has to end the
  // test here.
  ASSERT_EQ(in_lines.size(), out_lines.size());
  for (std::size_t i = 0; i < in_lines.size(); ++i) {
    EXPECT_EQ(u32(in_lines[i]).size(), u32(out_lines[i]).size()) << i;
    EXPECT_EQ(letters_masked(in_lines[i]), letters_masked(out_lines[i])) << i;
  }
  struct Expect {
    std::size_t line;
    std::string_view present;  // kept as written
    std::string_view absent;   // must be gone
  };
  const Expect expects[] = {
      {1, "title: ", "Secret"},
      {2, "lang: en #", "remark"},
      {5, "# Chapter One {-}", ""},
      {7, "https://", "example"},
      {7, "%20", "Anna"},
      {7, "](", "Secret Title"},
      {7, "<https://", "anna.example"},
      {8, "](pictures/anna portrait.png){width=40%}", "portrait]"},
      {9, "[^anna]", "note"},
      {11, "[^anna]: ", "remark"},
      {12, ":::verse", ""},
      {13, "Table: ", "Harbour"},
      {14, "<!--", "comment"},
      {15, "\\newpage", ""},
      {16, "* * *", ""},
  };
  for (const Expect& e : expects) {
    EXPECT_NE(out_lines[e.line].find(e.present), std::string::npos) << out_lines[e.line];
    if (!e.absent.empty()) {
      EXPECT_EQ(out_lines[e.line].find(e.absent), std::string::npos) << out_lines[e.line];
    }
  }
  // The copy imports as the manuscript does.
  EXPECT_TRUE(verify_scrambled_copy(ManuscriptKind::Markdown, md, "/nonexistent", out, {}));
}

// A month after a day number stays in a short block only. Each line of the long block has just 11
// words, but the block has 22, and that is what counts, so its "March" is scrambled.
TEST(ScrubMarkdown, DatedShortLinesCountTheWholeBlock) {
  const std::string long_block =
      "# Chapter 1\n\nOn 12 March the harbour lay quiet under grey skies and\n"
      "the boats were waiting for the tide to turn again soon.\n";
  auto copy = scramble_markdown(long_block);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->find("March"), std::string::npos) << copy.value();
  auto short_copy = scramble_markdown("# Chapter 1\n\n12 March 2024\n\nText here.\n");
  ASSERT_TRUE(short_copy);
  EXPECT_NE(short_copy->find("12 March 2024"), std::string::npos);
}

TEST(ScrubMarkdown, FrontMatterReachesItsClosingLine) {
  // A block with a blank line before its closing line is front matter to its end; the bare form
  // ends at its first blank line.
  const std::string block = "---\ntitle: Harbour\n\nauthor: Anna Berg\n---\n\n# Chapter 1\n\nHarbour lights.\n";
  // The same data without fences. Here the blank line ends the front matter, whereas in the block
  // above "author" still belongs to it after a blank line.
  const std::string bare = "Title: Harbour\nAuthor: Anna Berg\n\n# Chapter 1\n\nHarbour lights.\n";
  for (const std::string& md : {block, bare}) {
    auto copy = scramble_markdown(md);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->find("Anna"), std::string::npos) << copy.value();
    EXPECT_EQ(copy->find("Harbour lights"), std::string::npos) << copy.value();
    // The key stays and its value goes, which shows that the line was treated as front matter. The
    // leading line feed in the search ties the key to the start of a line.
    EXPECT_NE(copy->find(md.starts_with("---") ? "\nauthor: " : "\nAuthor: "), std::string::npos) << copy.value();
    EXPECT_TRUE(verify_scrambled_copy(ManuscriptKind::Markdown, md, "", copy.value(), {})) << copy.value();
  }
}

// Character references stay as written: "&shy;" (which the reader makes a soft hyphen, so the
// word around it scrambles as the one word it is) and named, decimal and hexadecimal ones. A
// name HTML does not know is text and is scrambled. A copy that changes a reference differs.
TEST(ScrubMarkdown, CharacterReferencesStayAsWritten) {
  const std::string md =
      "---\ntitle: The Tele&shy;scope\n---\n\n# Chapter One\n\n"
      "The Tele&shy;scope and the telescope, caf&eacute; &#233; &#xE9; &#XAD; &amp; &hairsp; &Jerry; "
      "[a link](https://example.org/?a=1&amp;b=2).\n";
  auto copy = scramble_markdown(md);
  ASSERT_TRUE(copy) << copy.error();
  const std::string& out = copy.value();
  for (std::string_view kept : {"title: ", "&shy;", "&eacute;", "&#233;", "&#xE9;", "&#XAD;", "&amp;", "&hairsp;",
                                "=1&amp;"}) {
    EXPECT_NE(out.find(kept), std::string::npos) << kept << ": " << out;
  }
  for (std::string_view gone : {"Tele", "scope", "Jerry", "caf&"}) EXPECT_EQ(out.find(gone), std::string::npos) << gone;
  // Both lines and all three places of the word read alike.
  auto lines = lines_of(out);
  // "title: " has 7 characters and "The " has 4, so the word starts at 11. "Tele" with 4, "&shy;"
  // with 5 and "scope" with 5 characters make its 14.
  const std::string word = lines[1].substr(11, 14);  // "Xxxx&shy;xxxxx" in the title
  ASSERT_EQ(word.substr(4, 5), "&shy;");
  EXPECT_NE(lines[6].find(word), std::string::npos) << out;
  // Cutting out the five characters of the reference at index 4 leaves the nine letters of the
  // word. In lower case they must equal the scramble of the plain "telescope", which shows that
  // the soft hyphen did not split the word.
  const std::string joined = word.substr(0, 4) + word.substr(9);
  std::string lower = joined;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_NE(lines[6].find(" " + lower + ","), std::string::npos) << out;
  EXPECT_TRUE(verify_scrambled_copy(ManuscriptKind::Markdown, md, "", out, {})) << out;
  std::string changed = out;
  changed.replace(changed.find("&shy;"), 5, "&dpx;");
  Verification v = verify_scrambled_copy_shapes(ManuscriptKind::Markdown, md, "", changed, {});
  EXPECT_FALSE(v.same);
  // The imported lines agree even so. The list of references is what tells the two apart, and
  // "same" takes it into account.
  EXPECT_EQ(v.manuscript.lines, v.copy.lines);
  // Line and column count from 1. The title is the second line, and "title: The Tele" fills 15
  // columns before the reference in column 16.
  EXPECT_EQ(v.manuscript.references.front(), "2:16 &shy;");
}

// Bytes that are not UTF-8 are refused as a whole instead of being passed on unscrambled. An empty
// manuscript is no error and gives an empty copy.
TEST(ScrubMarkdown, Failures) {
  EXPECT_FALSE(scramble_markdown("# A\n\xFF\n"));
  auto empty = scramble_markdown("");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty.value(), "");
}

// ---- XML parts ----

std::string rewrite(std::string_view part, const DocxScrubRules& rules = document_rules()) {
  // A failure is returned as text starting with "ERROR: ", so a test that compares or searches the
  // result shows the message when it fails. The fixed seed makes two calls comparable.
  ScrubState state{42, 0};
  auto out = rewrite_xml_part(part, rules, state);
  return out ? out.value() : "ERROR: " + out.error();
}

TEST(ScrubXml, SplicesOnlyChangedText) {
  const std::string no_letters = "<?xml version=\"1.0\"?>\n<w:document>\n  <w:p><w:r><w:t>12, 34!</w:t></w:r></w:p>\n</w:document>";
  // A part without letters comes back byte for byte, with its declaration, line breaks and
  // indentation, because the rewriter does not write the XML anew.
  EXPECT_EQ(rewrite(no_letters), no_letters);

  std::string split = rewrite("<w:p><w:r><w:t>Wor</w:t></w:r><w:r><w:t>d</w:t></w:r></w:p>");
  std::string whole = rewrite("<w:p><w:r><w:t>Word</w:t></w:r></w:p>");
  // The tags before the text take 15 bytes. "Wor" fills 15 to 17, the 22 bytes of tags between the
  // runs follow, and "d" stands at 40. Put together the four letters must equal the scramble of
  // the undivided word: runs do not end a word.
  std::string split_letters = split.substr(15, 3) + split.substr(40, 1);
  EXPECT_EQ(split_letters, whole.substr(15, 4));

  std::string tabbed = rewrite("<w:p><w:r><w:t>ab</w:t><w:tab/><w:t>cd</w:t></w:r></w:p>");
  std::string joined = rewrite("<w:p><w:r><w:t>abcd</w:t></w:r></w:p>");
  // A tab element does end a word. "ab" is scrambled for itself and so comes out differently from
  // the first two letters of "abcd".
  EXPECT_NE(tabbed.substr(15, 2), joined.substr(15, 2));

  std::string refs = rewrite("<w:p><w:t>caf&#233; &amp; &nbsp; 1&#233;</w:t></w:p>");
  // "&nbsp;" is not defined in XML itself, yet it is left as written like "&amp;". The letters
  // before "&#233;" belong to a word and change.
  EXPECT_NE(refs.find("&amp; &nbsp;"), std::string::npos) << refs;
  EXPECT_EQ(refs.find("caf"), std::string::npos) << refs;

  // Of the attributes only a drawing's text alternative is the author's text left in a story.
  std::string attrs = rewrite("<w:p><wp:docPr id=\"1\" descr=\"Anna here\" title='Anna there'/></w:p>");
  // Both attributes hold the author's words, one in double and one in single quotes. The quotes
  // stay as they are, and so does the id.
  EXPECT_NE(attrs.find("id=\"1\" descr=\""), std::string::npos);
  EXPECT_NE(attrs.find("title='"), std::string::npos);
  EXPECT_EQ(attrs.find("Anna"), std::string::npos) << attrs;

  // A field's name is masked but for the two the import reads; its arguments are scrambled.
  std::string fields = rewrite("<w:p><w:r><w:instrText> TOC \\o Anna</w:instrText></w:r><b:Tag>Anna</b:Tag></w:p>");
  EXPECT_NE(fields.find(" TOC \\o "), std::string::npos) << fields;
  // "Anna" stands in the field's argument and also in the b:Tag element, so this one search covers
  // both places.
  EXPECT_EQ(fields.find("Anna"), std::string::npos) << fields;
}

// A part that cannot be read with certainty is refused with a reason. The alternative would be to
// pass some of its text on unscrambled.
TEST(ScrubXml, Failures) {
  struct Case {
    std::string part;
    std::string message;
  };
  // The byte strings with an explicit length contain zero bytes. The first UTF-16 case has five
  // bytes, one too many for whole units. The second is U+D800 in little-endian order, a high
  // surrogate without its partner. The lone byte C3 opens a two-byte UTF-8 sequence that is not
  // continued.
  const Case cases[] = {
      {"<w:p><w:t>a<!-- c --></w:t></w:p>", "markup inside text (CDATA or a comment)"},
      {"<wp:docPr descr=\"&#x;\"/>", "a character reference that is no char"},
      {"<wp:docPr descr=\"a & b\"/>", "an '&' that starts no reference"},
      {"<w:p><w:t>text</w:t>", "the part ends inside an element"},
      {std::string("\xFF\xFE<\0", 4) + "a", "UTF-16 with an odd number of bytes"},
      {std::string("\xFF\xFE\x00\xD8", 4), "not valid UTF-16"},
      {"<w:p>\xC3</w:p>", "not valid UTF-8"},
  };
  for (const Case& c : cases) {
    ScrubState state{1, 0};
    auto out = rewrite_xml_part(c.part, document_rules(), state);
    if (c.message.empty()) {
      EXPECT_TRUE(out);
      continue;
    }
    ASSERT_FALSE(out) << c.part;
    EXPECT_EQ(out.error(), c.message);
  }
  // Some number parsers accept a sign and would read "+41" as the letter A. A reference has no
  // place for a sign, so this one must not come through as written; an error text satisfies the
  // check as well.
  EXPECT_EQ(rewrite("<wp:docPr descr=\"&#x+41;\"/>").find("&#x+41;"), std::string::npos);
}

TEST(ScrubXml, EncodingsStay) {
  std::string le = std::string("\xFF\xFE", 2);
  // An ASCII character becomes UTF-16 in little-endian order by putting a zero byte after it.
  for (char c : std::string("<w:t>Harbour</w:t>")) {
    le.push_back(c);
    le.push_back('\0');
  }
  std::string out = rewrite(le);
  // The replacements are single UTF-16 units as well, so the size in bytes cannot change. The
  // result is in the encoding of the input and is not converted to UTF-8.
  ASSERT_EQ(out.size(), le.size());
  EXPECT_TRUE(out.starts_with("\xFF\xFE"));
  EXPECT_NE(out, le);
  std::string bom = rewrite("\xEF\xBB\xBF<w:t>Harbour</w:t>");
  EXPECT_TRUE(bom.starts_with("\xEF\xBB\xBF<w:t>"));
  EXPECT_EQ(bom.find("Harbour"), std::string::npos);
}

TEST(ScrubXml, FieldInstructions) {
  struct Case {
    std::string part;
    // These pieces include the quotes and spaces around the arguments, so they show that the
    // structure of the instruction is intact and not just that a name is present.
    std::vector<std::string_view> kept;
    std::vector<std::string_view> gone;
  };
  // In the case split over several runs, "HYPER" must stay unmasked. It can do so only if it is
  // joined with the "LINK" of the next run before the name is judged; alone it would be an unknown
  // field and turn into a row of X.
  const Case cases[] = {
      // The address and the tooltip of a hyperlink field are scrambled as addresses, its other
      // arguments as words; the switches stay.
      {"<w:p><w:r><w:instrText> HYPERLINK \"https://anna.example/page\" \\o \"Secret tooltip\" \\l \"mark\" \\t "
       "\"frame\"</w:instrText></w:r></w:p>",
       {" HYPERLINK \"https://", "\" \\o \"", "\\l \"", "\" \\t \""},
       {"anna", "Secret", "tooltip", "mark", "frame"}},
      // An instruction in pieces between the field's begin and separate marks is read whole.
      {"<w:p><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText>HYPER</w:instrText></w:r>"
       "<w:r><w:instrText>LINK \"https://anna.example\" \\o \"Sec</w:instrText></w:r><w:r><w:instrText>ret "
       "words\"</w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t>x</w:t></w:r>"
       "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:p>",
       {"<w:instrText>HYPER</w:instrText>", "https://"},
       {"anna", "Sec<", "ret words"}},
      // A simple field's instruction stands in its attribute.
      {"<w:p><w:fldSimple w:instr=' HYPERLINK \"http://anna.example/\" \\o \"Secret tip\"'><w:r><w:t>1</w:t></w:r>"
       "</w:fldSimple></w:p>",
       {"w:instr=' HYPERLINK \"http://", "\\o \""},
       {"anna", "Secret", "tip"}},
      // A contents field keeps its name and switches and the numbers of its arguments.
      {"<w:p><w:r><w:instrText> TOC \\o \"1-3\" Anna</w:instrText></w:r></w:p>", {" TOC \\o \"1-3\" "}, {"Anna"}},
      // Any other field's name is masked, so that no scrambling spells one the import reads;
      // its arguments are scrambled, the switches and Word's general formats stay.
      {"<w:p><w:fldSimple w:instr=' QUOTE \"Secret words\" \\* MERGEFORMAT'><w:r><w:t>1</w:t></w:r></w:fldSimple>"
       "<w:r><w:instrText> AUTHOR Secret \\* Upper</w:instrText></w:r><w:r><w:instrText> TITLE \"Hidden\"</w:instrText>"
       "</w:r><w:r><w:instrText> INCLUDEPICTURE \"C:\\\\Hidden\\\\map.png\" \\d</w:instrText></w:r></w:p>",
       {" XXXXX \"", "\" \\* MERGEFORMAT'", " XXXXXX ", " \\* Upper<", " XXXXX \"", " XXXXXXXXXXXXXX \"",
        "\" \\d<"},
       {"Secret", "words", "Hidden", "map", "QUOTE", "AUTHOR", "TITLE", "INCLUDE"}},
  };
  for (const Case& c : cases) {
    std::string out = rewrite(c.part);
    ASSERT_FALSE(out.starts_with("ERROR")) << out;
    // An ASCII letter is replaced by one ASCII letter, and a masked name gets one X for each of
    // its letters: QUOTE becomes five, INCLUDEPICTURE fourteen. No byte is added or lost.
    EXPECT_EQ(out.size(), c.part.size());
    for (std::string_view k : c.kept) EXPECT_NE(out.find(k), std::string::npos) << k << " in " << out;
    for (std::string_view g : c.gone) EXPECT_EQ(out.find(g), std::string::npos) << g << " in " << out;
  }
}

// ---- Word copy ----

TEST(ScrubDocx, PackageWalk) {
  using docxtest::zip_of;
  // The word "Secret" stands in the style id, in the text and in the parts the document does not
  // use, so one search over all of the copy's entries finds what was left behind in any of these
  // places.
  const std::string document =
      "<w:document xmlns:w=\"w\" xmlns:r=\"r\"><w:body><w:p><w:pPr><w:pStyle w:val=\"Secret\"/></w:pPr>"
      "<w:hyperlink r:id=\"r2\"><w:r><w:t>Secret harbour</w:t></w:r></w:hyperlink></w:p></w:body></w:document>";
  // The main part is named "/Word/Document.xml", while its relationships lie in
  // "word/_rels/document.xml.rels". They are found only if part names are compared without regard
  // to case.
  const std::string rels =
      "<Relationships><Relationship Id=\"r1\" Type=\"x/officeDocument\" Target=\"/Word/Document.xml\"/></Relationships>";
  // The three relationships cover an external address, whose target is scrambled, a part the
  // import reads, and a theme it does not read.
  const std::string doc_rels =
      "<Relationships><Relationship Id=\"r2\" Type=\"x/hyperlink\" Target=\"https://anna.example/Anna%20B\" "
      "TargetMode=\"External\"/><Relationship Id=\"r3\" Type=\"x/styles\" Target=\"styles.xml\"/>"
      "<Relationship Id=\"r4\" Type=\"x/theme\" Target=\"theme/theme1.xml\"/></Relationships>";
  const std::string styles = "<w:styles><w:style w:type=\"paragraph\" w:styleId=\"Secret\"><w:name w:val=\"Secret\"/>"
                             "<w:pPr><w:jc w:val=\"center\"/></w:pPr></w:style></w:styles>";
  const std::string package = zip_of({{"[Content_Types].xml", "<Types/>"},
                                      {"_rels/.rels", rels},
                                      {"Word/Document.xml", document},
                                      {"word/_rels/document.xml.rels", doc_rels},
                                      {"word/styles.xml", styles},
                                      {"word/theme/theme1.xml", "<a:theme name=\"Secret\"/>"},
                                      {"word/footnotes.xml", "<w:footnotes><w:p><w:t>Secret</w:t></w:p></w:footnotes>"},
                                      {"word/embeddings/oleObject1.bin", "Secret embedded"},
                                      {"word/chunk.htm", "<html><body>Secret chunk</body></html>"},
                                      {"customXml/item1", "Secret item"}});
  auto copy = scramble_docx(package);
  ASSERT_TRUE(copy) << copy.error().text();
  auto out = base::zip::Reader::from_bytes(copy.value());
  ASSERT_TRUE(out);
  // The parts the import reads, in the manuscript's order and under their names; the others
  // (a theme, notes the document does not name, embedded objects, chunks, custom XML) are left out.
  std::vector<std::string> names;
  for (std::size_t i = 0; i < out->entries().size(); ++i) {
    names.push_back(out->entries()[i].name);
    // Method 8 is deflate in the zip format: the entries are written compressed.
    EXPECT_EQ(out->entries()[i].method, 8);
    EXPECT_EQ(out->read(i, 1 << 20)->find("Secret"), std::string::npos) << names.back();
  }
  EXPECT_EQ(names, (std::vector<std::string>{"[Content_Types].xml", "_rels/.rels", "Word/Document.xml",
                                             "word/_rels/document.xml.rels", "word/styles.xml"}));
  // Index 3 follows from the list of names checked above, as do index 2 for the document and index
  // 4 for the styles.
  std::string rels_copy = out->read(3, 1 << 20).value();
  EXPECT_NE(rels_copy.find("Target=\"https://"), std::string::npos) << rels_copy;
  EXPECT_NE(rels_copy.find("%20"), std::string::npos);
  EXPECT_EQ(rels_copy.find("anna"), std::string::npos);
  // Relationships are written anew: the styles' id "r3" becomes "rId2", the short type is given in
  // full, and the relative target "styles.xml" becomes a path from the package's root. The theme's
  // relationship goes together with its part.
  EXPECT_NE(rels_copy.find("Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
                           "Target=\"/word/styles.xml\""),
            std::string::npos)
      << rels_copy;
  EXPECT_EQ(rels_copy.find("theme"), std::string::npos);
  // The style keeps its id's use and what it does; the paragraph still reads centred.
  std::string document_copy = out->read(2, 1 << 20).value();
  std::string styles_copy = out->read(4, 1 << 20).value();
  // The first 17 is the length of the searched text, which moves the position on to the start of
  // the id.
  const std::size_t id_at = document_copy.find("<w:pStyle w:val=\"") + 17;
  // The second 17 is the length of the id in the copy. A shorter or longer id would fail the
  // search below, because that includes both quotes around it.
  const std::string id = document_copy.substr(id_at, 17);
  EXPECT_NE(styles_copy.find("w:styleId=\"" + id + "\""), std::string::npos) << styles_copy;
  EXPECT_NE(styles_copy.find("<w:jc w:val=\"center\"/>"), std::string::npos) << styles_copy;
  EXPECT_TRUE(verify_scrambled_copy(ManuscriptKind::Docx, package, "", copy.value(), {}));
  // The same input scrambles the same way.
  EXPECT_EQ(scramble_docx(package).value(), copy.value());
}

// The copy and the manuscript's own parts put back: the verification finds every leak.
TEST(ScrubDocx, VerificationNamesLeakedParts) {
  using docxtest::zip_of;
  // The package's relationships name no main part, so the document is found under its usual name
  // "word/document.xml". The argument "chunk" is the content of a part beside it that the copy
  // leaves out.
  auto package = [](std::string_view chunk, std::string_view document_text) {
    return zip_of({{"_rels/.rels", "<Relationships/>"},
                   {"word/document.xml", "<w:document><w:body><w:p><w:r><w:t>" + std::string(document_text) +
                                             "</w:t></w:r></w:p><w:altChunk r:id=\"c\"/></w:body></w:document>"},
                   {"word/chunk.htm", std::string(chunk)}});
  };
  const std::string manuscript = package("<p>Secret confession</p>", "Harbour lights");
  auto copy = scramble_docx(manuscript);
  ASSERT_TRUE(copy) << copy.error().text();
  Verification clean = verify_scrambled_copy_shapes(ManuscriptKind::Docx, manuscript, "", copy.value(), {});
  EXPECT_TRUE(clean.same);
  EXPECT_TRUE(clean.leaks.empty());
  auto reader = base::zip::Reader::from_bytes(copy.value());
  ASSERT_TRUE(reader);
  // The relationships and the document remain, in this order; the reads by index below depend on
  // it.
  ASSERT_EQ(reader->entries().size(), 2u);
  std::string copied_rels = reader->read(0, 1 << 20).value();
  std::string copied_document = reader->read(1, 1 << 20).value();
  // The scrambled copy with one of the manuscript's parts added again, which the check must report
  // by name and without blaming the two scrambled parts.
  const std::string chunk_left = zip_of({{"_rels/.rels", copied_rels},
                                         {"word/document.xml", copied_document},
                                         {"word/chunk.htm", "<p>Secret confession</p>"}});
  // A document without letters: its copy holds its texts as they are, and leaks nothing.
  const std::string numbers = package("", "12, 34");
  struct Case {
    std::string manuscript;
    std::string copy;
    std::vector<std::string> leaks;
  };
  // In the second row the manuscript serves as its own copy. All three of its parts are reported,
  // even the relationships, which hold no text of the author.
  const Case cases[] = {
      {manuscript, chunk_left, {"word/chunk.htm"}},
      {manuscript, manuscript, {"_rels/.rels", "word/document.xml", "word/chunk.htm"}},
      {numbers, scramble_docx(numbers).value(), {}},
  };
  for (const Case& c : cases) {
    Verification v = verify_scrambled_copy_shapes(ManuscriptKind::Docx, c.manuscript, "", c.copy, {});
    EXPECT_EQ(v.leaks, c.leaks);
    // A leak alone is enough for "same" to be false. The manuscript reads exactly like itself and
    // still does not pass as its own copy.
    EXPECT_EQ(v.same, c.leaks.empty());
  }
  // A Markdown copy that is the manuscript itself leaks it; one without letters does not.
  EXPECT_FALSE(verify_scrambled_copy(ManuscriptKind::Markdown, "# Chapter 1\n\nHarbour lights.\n", "",
                                     "# Chapter 1\n\nHarbour lights.\n", {}));
  // With no letters there is nothing to scramble, so a copy equal to the manuscript is the right
  // result here.
  EXPECT_TRUE(verify_scrambled_copy(ManuscriptKind::Markdown, "# 1\n\n12, 34.\n", "", "# 1\n\n12, 34.\n", {}));
}

TEST(ScrubDocx, Failures) {
  struct Case {
    std::string bytes;
    // Only the beginning is compared, because the message for a broken archive goes on with a
    // reason in brackets.
    std::string_view message_start;
  };
  const Case cases[] = {
      {"", "the file is empty"},
      {"just some text", "not a zip archive ("},
      {docxtest::zip_of({{"word/other.xml", "<x/>"}}), "it has no main document part"},
  };
  for (const Case& c : cases) {
    auto out = scramble_docx(c.bytes);
    ASSERT_FALSE(out);
    // These inputs fail before any part is rewritten, which gives the kind Invalid. The broken
    // document below is found in a valid package and gives the kind Part with the part's name.
    EXPECT_EQ(out.error().kind, DocxScrubError::Kind::Invalid);
    EXPECT_TRUE(out.error().message.starts_with(c.message_start)) << out.error().message;
  }
  // A story the reader cannot read fails the copy with the part's name.
  auto broken = scramble_docx(docxtest::zip_of({{"word/document.xml", "<w:document><w:p></w:document>"}}));
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().kind, DocxScrubError::Kind::Part);
  EXPECT_EQ(broken.error().part, "word/document.xml");
}

// ---- Placeholders ----

std::string be32(std::uint32_t v) {
  // PNG writes its numbers with the highest byte first; each cast keeps the lowest eight bits of
  // the shifted value. For 11811, which is 0x2E23, the bytes are 00 00 2E 23.
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// The first 16 bytes are the signature, the chunk length 13 and the name IHDR, so the width starts
// at byte 16, the height at 20, the depth at 24 and the colour type at 25. The seven zeros are the
// three method bytes and a checksum that is not computed; the placeholder maker accepts the header
// without it.
std::string png_header(std::uint32_t w, std::uint32_t h, char depth, char colour) {
  return std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16) + be32(w) + be32(h) + depth + colour +
         std::string("\0\0\0\0\0\0\0", 7);
}

// A JPEG with a start mark, the segments in "before", one frame header and the end mark. The
// height comes before the width. The segment length of 11 fits a single component, whatever number
// "count" declares, and there is no picture data.
std::string jpeg_with_frame(std::uint16_t w, std::uint16_t h, char count, std::string before = "") {
  std::string sof = std::string("\xFF\xC0\x00\x0B\x08", 5) + char(h >> 8) + char(h) + char(w >> 8) + char(w) + count +
                    std::string("\x01\x11\x00", 3);
  return std::string("\xFF\xD8", 2) + before + sof + "\xFF\xD9";
}

TEST(Placeholder, FailureTexts) {
  // Sizes differ in how they are stored. 40,001 is 0x9C41, which a GIF writes as the bytes 41 9C.
  // An extended WebP stores the size less one in three bytes, so 40 9C 00 stands for 40,001 and
  // three zeros for a height of 1.
  struct Case {
    std::string bytes;
    std::string_view message;
  };
  // A JPEG segment's length includes its own two bytes. A length of 1 is therefore damage, and 9
  // with no further data means the file is cut off. With a length of 2 the segment is empty, and
  // the zero that follows is no marker. In the first row the picture data starts before any frame
  // has given a size.
  const Case cases[] = {
      {std::string("\xFF\xD8\xFF\xDA\x00\x02", 6), "a JPEG without a frame"},
      {std::string("\xFF\xD8\xFF\xE0\x00\x01", 6), "a damaged JPEG"},
      {std::string("\xFF\xD8\xFF\xE0\x00\x09", 6), "a truncated JPEG"},
      {std::string("\xFF\xD8\xFF\xE0\x00\x02\x00", 7), "a damaged JPEG"},
      {jpeg_with_frame(0, 10, 3), "a JPEG of 0×10 with 3 components"},
      {jpeg_with_frame(10, 10, 2), "a JPEG of 10×10 with 2 components"},
      {jpeg_with_frame(65535, 65535, 1), "a JPEG of 65535×65535 pixels"},
      {png_header(0, 0, 8, 2), "a PNG of 0×0 pixels"},
      {png_header(10, 10, 8, 5), "a PNG colour type 5"},
      {png_header(10, 10, 3, 0), "a PNG bit depth 3"},
      // Beyond a side of 40,000 pixels, whatever the count.
      {png_header(20'000'000, 1, 16, 6), "a PNG of 20000000×1 pixels"},
      {png_header(40'001, 1, 8, 0), "a PNG of 40001×1 pixels"},
      {jpeg_with_frame(1, 40'001, 1), "a JPEG of 1×40001 pixels"},
      {std::string("GIF89a\x41\x9C\x01\0", 10), "a GIF of 40001×1 pixels"},
      {std::string("RIFF\0\0\0\0WEBPVP8X\x0A\0\0\0\0\0\0\0\x40\x9C\0\0\0\0", 30), "a WebP of 40001×1 pixels"},
      {std::string("GIF89a\0\0\x05\0", 10), "a GIF of 0×5 pixels"},
      {std::string("RIFF\0\0\0\0WEBPVP8Z", 16), "a WebP of a kind we cannot read"},
      {std::string("RIFF\0\0\0\0WEBPVP8L\0\0\0\0\x2F", 21), "short WebP"},
      {"<?xml version=\"1.0\"?><!-- no root --><svg", ""},
      {"<svg width=\"1\">\xFF</svg>", "an SVG that is not UTF-8"},
  };
  for (const Case& c : cases) {
    auto out = placeholder_picture(c.bytes);
    // An empty message means that the row only asks for a failure and leaves its wording open.
    if (c.message.empty()) {
      EXPECT_FALSE(out);
      continue;
    }
    ASSERT_FALSE(out) << c.message;
    EXPECT_EQ(out.error(), c.message);
  }
}

TEST(Placeholder, JpegKeepsSizeDensityAndOrientation) {
  // Byte 7 of a JFIF body is the unit, here 1 for dots per inch, followed by the two densities
  // 0x012C, which is 300. The last two zeros say that there is no thumbnail.
  std::string jfif = std::string("\xFF\xE0\x00\x10JFIF\x00\x01\x02\x01\x01\x2C\x01\x2C\x00\x00", 18);
  // The literal is split after "\x22" because the "E" of "Exif" is a hexadecimal digit and would
  // be read as part of the escape. The length 0x22 is 34: two bytes for itself, six for the Exif
  // mark and 26 for the orientation block.
  std::string exif = std::string("\xFF\xE1\x00\x22" "Exif\x00\x00", 10) + orientation_exif(6);
  auto out = placeholder_picture(jpeg_with_frame(4000, 3000, 3, jfif + exif));
  ASSERT_TRUE(out) << out.error();
  // The version reads 1.1 where the source has 1.2: the header is written anew and only the unit
  // and the densities are taken over.
  EXPECT_NE(out->find(std::string("JFIF\x00\x01\x01\x01\x01\x2C\x01\x2C", 12)), std::string::npos);
  EXPECT_NE(out->find(orientation_exif(6)), std::string::npos);
  // The frame has the length 17 for three components, 8 bits, the height 0x0BB8, which is 3000,
  // and the width 0x0FA0, which is 4000.
  EXPECT_NE(out->find(std::string("\xFF\xC0\x00\x11\x08\x0B\xB8\x0F\xA0\x03", 10)), std::string::npos);
  EXPECT_EQ(out->find("Adobe"), std::string::npos);
  EXPECT_TRUE(out->ends_with("\xFF\xD9"));
  auto cmyk = placeholder_picture(jpeg_with_frame(9, 9, 4));
  ASSERT_TRUE(cmyk);
  // Four components need the Adobe segment, whose last byte 0 tells a decoder that the channels
  // are stored without a colour transform. The picture of three components above has to do without
  // it.
  EXPECT_NE(cmyk->find(std::string("Adobe\x00\x64\0\0\0\0\0", 12)), std::string::npos);
}

TEST(Placeholder, PngKeepsHeaderAndDensity) {
  struct Case {
    char depth, colour;
  };
  // The pairs cover all five colour types of PNG and depths from 1 to 16 bits. With a width of 7,
  // a row of 1-bit pixels does not fill its byte.
  for (Case c : {Case{1, 0}, Case{4, 3}, Case{16, 6}, Case{8, 2}, Case{8, 4}}) {
    // 11811 pixels per metre are 300 to the inch; the unit byte 1 stands for the metre. The
    // checksum is again left at zero.
    std::string phys = std::string("\0\0\0\x09pHYs", 8) + be32(11811) + be32(11811) + '\x01' + std::string(4, '\0');
    std::string source = png_header(7, 3, c.depth, c.colour) + phys;
    auto out = placeholder_picture(source);
    ASSERT_TRUE(out) << out.error();
    // Bytes 12 to 25 are the chunk name, the width, the height, the depth and the colour type. The
    // comparison stops before the checksum, which is zero in the source.
    EXPECT_EQ(out->substr(12, 14), source.substr(12, 14)) << int(c.depth);
    EXPECT_NE(out->find(std::string("pHYs", 4) + be32(11811) + be32(11811) + '\x01'), std::string::npos);
  }
}

TEST(Placeholder, SvgAndFallback) {
  // Only the width, the height and the view box are carried over, with their quotes made uniform.
  // The class, the style, the comment and the content could hold the author's words and are
  // dropped.
  auto svg = placeholder_picture(
      "<?xml version=\"1.0\"?><!DOCTYPE svg><!-- c --><svg width=\"10\" height='5' viewBox=\"0 0 10 5\" "
      "class=\"x\" style=\"y\"><text>Secret</text></svg>");
  ASSERT_TRUE(svg) << svg.error();
  EXPECT_EQ(svg.value(),
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"5\" viewBox=\"0 0 10 5\">"
            "<rect width=\"100%\" height=\"100%\" fill=\"#ccc\"/></svg>\n");
  std::string tiff = std::string("II*\0", 4) + std::string(200, 'S');
  auto t = placeholder_picture(tiff);
  ASSERT_TRUE(t);
  // A TIFF keeps the four bytes that make it a TIFF and its length; the rest becomes zeros. Data
  // of no known kind, as below, keeps only its length.
  EXPECT_EQ(t.value(), std::string("II*\0", 4) + std::string(200, '\0'));
  auto unknown = placeholder_picture("Secret data");
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown.value(), std::string(11, '\0'));
}

TEST(Placeholder, ExifOrientation) {
  EXPECT_EQ(exif_orientation(orientation_exif(6)), 6);
  // In little-endian order: the mark "II" and 42, the directory at offset 8 with one entry, the
  // tag 0x0112 for orientation, the type 3 for a short number, the count 1, the value 3, and no
  // further directory.
  std::string little = std::string("II\x2A\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0\x03\0\0\0\0\0\0\0", 26);
  EXPECT_EQ(exif_orientation(little), 3);
  // The value is 9, and orientations run from 1 to 8. Such a value is treated as if there were
  // none.
  EXPECT_EQ(exif_orientation(std::string("II\x2A\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0\x09\0\0\0", 22)),
            std::nullopt);
  EXPECT_EQ(exif_orientation("MM"), std::nullopt);
}

// Pictures no grey placeholder can be made of get one damaged alike: the same kind, the size and
// resolution where the original's header holds them, nothing else of the original, and still
// no picture a decoder (or the placeholder maker) reads.
TEST(Placeholder, DamagedPicturesGetDamagedCopies) {
  const std::string secret = "Secret picture data";
  const std::string phys = std::string("\0\0\0\x09pHYs", 8) + be32(11811) + be32(11811) + '\x01' + std::string(4, '\0');
  // The unit 2 stands for centimetres, and the density 0x0076 is 118, close to 300 dots per inch.
  const std::string jfif_cm = std::string("\xFF\xE0\x00\x10JFIF\x00\x01\x02\x02\x00\x76\x00\x76\x00\x00", 18);
  const std::string jfif_inch = std::string("\xFF\xE0\x00\x10JFIF\x00\x01\x02\x01\x01\x2C\x01\x2C\x00\x00", 18);
  struct Case {
    const char* what;
    std::string bytes;
    // A size counts as held even if it is useless: the GIF of 0×5 pixels has one, and the copy
    // must repeat it.
    bool size_kept;  // the original's header holds its size
  };
  // The lossless WebP stores width and height less one in 14 bits each. Its 28 set bits give
  // 16,384 for both, below the limit for a side, so the number of pixels is what makes it too
  // large.
  const Case cases[] = {
      {"a PNG without its header", std::string("\x89PNG\r\n\x1a\n", 8) + secret, false},
      {"a PNG of 40,000 x 40,000 with a density", png_header(40'000, 40'000, 8, 2) + phys + secret, true},
      {"a PNG of a colour type PNG lacks", png_header(10, 10, 8, 5) + secret, true},
      {"a JPEG broken in its first segment", std::string("\xFF\xD8\xFF\xE0\x00\x01", 6) + secret, false},
      {"a JPEG of two components, in dots per centimetre", jpeg_with_frame(10, 10, 2, jfif_cm) + secret, true},
      {"a JPEG too large, in dots per inch", jpeg_with_frame(65535, 65535, 3, jfif_inch) + secret, true},
      {"a GIF of no width", std::string("GIF89a\0\0\x05\0", 10) + secret, true},
      {"a GIF without its header", "GIF8" + secret, false},
      {"a WebP too large", std::string("RIFF\0\0\0\0WEBPVP8X\x0A\0\0\0\0\0\0\0\x40\x9C\0\0\0\0", 30) + secret, true},
      {"a lossless WebP too large", std::string("RIFF\0\0\0\0WEBPVP8L\0\0\0\0\x2F\xFF\xFF\xFF\x0F", 25) + secret, true},
      {"a lossy WebP of no size", std::string("RIFF\0\0\0\0WEBPVP8 \0\0\0\0\0\0\0\x9D\x01\x2A\0\0\0\0", 30) + secret, true},
      {"an SVG without its root", "<?xml version=\"1.0\"?><!-- " + secret + " --><svg", false},
  };
  for (const Case& c : cases) {
    // A row is of use only if the ordinary placeholder fails, since it is then that a damaged copy
    // is needed.
    ASSERT_FALSE(placeholder_picture(c.bytes)) << c.what;
    const std::string copy = copy_placeholder(c.bytes);
    EXPECT_EQ(model::picture_kind(copy), model::picture_kind(c.bytes)) << c.what;
    const auto size = model::picture_size(c.bytes);
    if (c.size_kept) ASSERT_TRUE(size) << c.what;
    // Where the original's header gives no size, the copy must not give one either, as an invented
    // size could make the copy import differently.
    EXPECT_EQ(model::picture_size(copy), c.size_kept ? size : std::nullopt) << c.what;
    EXPECT_EQ(copy.find("Secret"), std::string::npos) << c.what;
    // A copy that could be read would turn a broken picture into a good one, and the import would
    // no longer treat the two alike.
    EXPECT_FALSE(placeholder_picture(copy)) << c.what;
  }
}

// A manuscript whose picture is damaged, or (in Word) cannot be read, gets a copy that imports
// as it does: Word and Markdown alike, the report attachment is ready and holds none of the
// picture's bytes.
TEST(ReportAttachment, DamagedPicturesAreSent) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(MLF_BINARY_DIR) / "scrub-damaged-pictures";
  // A failed assertion leaves the test before the clean-up at its end, so files of an earlier run
  // may still be here.
  fs::remove_all(dir);
  fs::create_directories(dir);
  auto write = [&](const std::string& name, const std::string& bytes) {
    // The stream is a temporary object and closes at the end of this statement, so the file is
    // complete when its path is returned.
    std::ofstream(dir / name, std::ios::binary) << bytes;
    return (dir / name).string();
  };
  const std::string secret = "Secret picture data";
  // A sound picture whose entry's checksum is wrong: the Word import cannot read it.
  auto unreadable = [](std::string docx) {
    const std::string name = "word/media/image1.png";
    // In a zip archive the name follows 30 bytes of local header and 46 bytes of central directory
    // entry. The first occurrence of the name is therefore the local one and the last the central
    // one.
    const std::size_t local = docx.find(name) - 30, central = docx.rfind(name) - 46;
    // The checksum starts at byte 14 of the local header and at byte 16 of the central entry. Both
    // get the same bit flipped, so they still agree with each other but not with the data.
    docx[local + 14] ^= 1;
    docx[central + 16] ^= 1;
    return docx;
  };
  struct Case {
    const char* what;
    std::string picture;
    bool word_unreadable = false;
  };
  const Case cases[] = {
      {"a broken PNG", std::string("\x89PNG\r\n\x1a\n", 8) + secret},
      {"a broken JPEG", std::string("\xFF\xD8\xFF\xE0\x00\x01", 6) + secret},
      {"a PNG of 40,000 x 40,000", png_header(40'000, 40'000, 8, 2) + secret},
      {"a PNG whose entry does not read", png_header(2, 2, 8, 0) + secret, true},
  };
  const std::string words = "The harbour lay quiet under a grey sky, and the boats waited for the tide.";
  for (const Case& c : cases) {
    // The picture stands between two paragraphs of text, so the copy has words to scramble
    // whatever becomes of the picture.
    std::string docx = docxtest::make_docx(
        {.body = docxtest::para(words) + docxtest::p(docxtest::drawing("p")) + docxtest::para(words),
         .rels = {{"p", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image", "media/image1.png"}},
         .parts = {{"word/media/image1.png", c.picture}}});
    if (c.word_unreadable) docx = unreadable(docx);
    auto word = scramble_manuscript(write("book.docx", docx));
    ASSERT_TRUE(word) << c.what;
    ASSERT_EQ(word->type, ReportAttachment::Type::Ready) << c.what;
    ASSERT_EQ(word->files.size(), 1u) << c.what;
    auto copy = base::zip::Reader::from_bytes(word->files[0].data);
    ASSERT_TRUE(copy) << c.what;
    const auto picture = copy->find("word/media/image1.png");
    // A damaged picture gets a replacement under its own name. One that cannot be read from the
    // archive is left out, so that the copy has no readable picture there either.
    EXPECT_EQ(picture.has_value(), !c.word_unreadable) << c.what;
    if (picture) EXPECT_EQ(copy->read(*picture, 1 << 20)->find("Secret"), std::string::npos) << c.what;
    // The wrong checksum belongs to the archive. The Markdown manuscript refers to a plain file,
    // for which this case does not exist.
    if (c.word_unreadable) continue;

    write("picture.png", c.picture);
    auto markdown = scramble_manuscript(write("book.md", "# Chapter 1\n\n" + words + "\n\n![A view](picture.png)\n"));
    ASSERT_TRUE(markdown) << c.what;
    ASSERT_EQ(markdown->type, ReportAttachment::Type::Ready) << c.what;
    // The attachment for Markdown is two files, the text first and then the picture under the name
    // the text uses for it.
    ASSERT_EQ(markdown->files.size(), 2u) << c.what;
    EXPECT_EQ(markdown->files[1].name, "picture.png");
    EXPECT_EQ(markdown->files[1].data.find("Secret"), std::string::npos) << c.what;
    // The kind is judged by the content: the broken JPEG is stored as "picture.png" and must still
    // come out as a JPEG.
    EXPECT_EQ(model::picture_kind(markdown->files[1].data), model::picture_kind(c.picture)) << c.what;
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace marrowleaf::import
