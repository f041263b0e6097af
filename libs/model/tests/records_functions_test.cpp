// The pure functions over the records: plain text and the footnote test of runs, the numbers
// of chapters and parts, and the emptiness of an imprint.
#include <gtest/gtest.h>

#include "model/book.h"

namespace marrowleaf::model {
namespace {

// Takes the string by value and moves it into the run, which keeps the nested lists below short.
Inline text(std::string s) { return Inline::Text{std::move(s)}; }

// plain_text walks the runs depth first and joins what it finds in reading order; a link adds its
// content but not its address. In the last case 1 to 4 come from nested styles and 5 from the next
// run.
TEST(PlainText, JoinsRunsLeavesOutNotesAndReadsBreaksAsSpaces) {
  const Inline note = Inline::Footnote{{Block::Paragraph{{text("note")}}}};
  EXPECT_EQ(plain_text({text("a"), Inline::LineBreak{}, text("b")}), "a b");
  EXPECT_EQ(plain_text({text("a"), Inline::Strong{{text("b")}}}), "ab");
  EXPECT_EQ(plain_text({text("Note"), note}), "Note");
  EXPECT_EQ(plain_text({Inline::Link{"https://x", {text("site")}}}), "site");
  EXPECT_EQ(plain_text({}), "");
  EXPECT_EQ(plain_text({Inline::Emphasis{}, text("")}), "");
  // Only a LineBreak becomes a space: tabs, newlines and no-break spaces inside text stay, and the
  // ends are not trimmed.
  EXPECT_EQ(plain_text({text(" \t a\u00a0\n ")}), " \t a\u00a0\n ");
  // Redacted text comes out readable, so a caller that must hide it has to do so itself.
  EXPECT_EQ(plain_text({Inline::Redacted{{text("secret")}}}), "secret");
  EXPECT_EQ(plain_text({Inline::Emphasis{{text("1"), Inline::SmallCaps{{text("2"), Inline::Subscript{{text("3")}}}},
                                          Inline::Superscript{{text("4")}}}},
                        text("5")}),
            "12345");
}

TEST(ContainsFootnote, LooksThroughStylesAndLinksOnly) {
  // The note has no blocks; its presence is what counts.
  const Inline note = Inline::Footnote{{}};
  EXPECT_TRUE(contains_footnote(Inline::Emphasis{{Inline::Link{"u", {text("a"), Inline::Strong{{note}}}}}}));
  EXPECT_TRUE(contains_footnote(note));
  EXPECT_FALSE(contains_footnote(Inline::Strong{}));
  EXPECT_FALSE(contains_footnote(text("a")));
  EXPECT_FALSE(contains_footnote(Inline::LineBreak{}));
  EXPECT_FALSE(contains_footnote(Inline::Emphasis{{text("a"), Inline::Strong{{text("b")}}}}));
}

struct NumberCase {
  std::vector<std::pair<SectionKind, Numbering>> sections;
  std::vector<std::optional<std::uint32_t>> numbers;
};

TEST(SectionNumbers, CountsChaptersAndPartsApart) {
  using K = SectionKind;
  const auto a = Numbering::automatic();
  const auto n = Numbering::none();
  const auto e = [](std::uint32_t v) { return Numbering::explicit_number(v); };
  const std::nullopt_t _ = std::nullopt;
  // Automatic chapters go on from the last chapter number, also across parts: after the explicit 7
  // comes 8, then 9 behind the second part. A section without a number leaves the count alone, an
  // explicit 0 restarts it so that 1 follows, and at 4294967295 it stays there instead of
  // wrapping. Kinds other than part and chapter get no number, even an explicit one.
  const NumberCase cases[] = {
      {{{K::Part, a}, {K::Chapter, a}, {K::Chapter, n}, {K::Chapter, e(7)}, {K::Chapter, a}, {K::Part, a}, {K::Chapter, a}},
       {1u, 1u, _, 7u, 8u, 2u, 9u}},
      {{{K::Part, a}, {K::Chapter, a}, {K::Part, a}, {K::Chapter, a}}, {1u, 1u, 2u, 2u}},
      {{{K::Chapter, a}, {K::Chapter, n}, {K::Chapter, a}}, {1u, _, 2u}},
      {{{K::Chapter, e(4294967295u)}, {K::Chapter, a}}, {4294967295u, 4294967295u}},
      {{{K::Chapter, a}, {K::Chapter, a}, {K::Chapter, e(0)}, {K::Chapter, a}}, {1u, 2u, 0u, 1u}},
      {{{K::Prologue, e(5)}, {K::Epilogue, a}, {K::Chapter, a}, {K::Other, a}}, {_, _, 1u, _}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    std::vector<Section> sections;
    for (const auto& [kind, numbering] : c.sections) {
      auto& section = sections.emplace_back();
      section.kind = kind;
      section.numbering = numbering;
    }
    Book book(Metadata{.title = "T", .lang = "en"});
    book.sections = sections;
    EXPECT_EQ(section_numbers(book), c.numbers);
  }
}

TEST(Imprint, IsEmptyOnlyWithoutAnyTextOrCredit) {
  EXPECT_TRUE(Imprint{}.is_empty());
  // Presence decides, not length: an address set to "" or a credit with empty fields makes the
  // imprint non-empty.
  EXPECT_FALSE(Imprint{.address = ""}.is_empty());
  EXPECT_FALSE(Imprint{.credits = {Credit{}}}.is_empty());
  EXPECT_FALSE(Imprint{.notice = "n"}.is_empty());
}

}  // namespace
}  // namespace marrowleaf::model
