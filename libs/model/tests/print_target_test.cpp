// The print target in meta.json: reading with its defaults, the bleed rule, and writing back
// an unchanged value as it stood.
#include "model/print_target.h"

#include <gtest/gtest.h>

#include "model/json_text.h"

namespace marrowleaf::model {
namespace {

// The result is dereferenced unchecked, so the text must be valid JSON. A value of the wrong shape
// for a print target is fine, as that is judged later.
json::Value parse(const char* text) { return *json::parse(text); }

// One section is enough for the bleed rule tests, which vary only the blocks in it.
Book book_with(std::vector<Block> blocks) {
  Book book;
  Section s;
  s.blocks = std::move(blocks);
  book.sections.push_back(std::move(s));
  return book;
}

// The placement is what counts in these tests; one of them takes this image and changes only that
// field to get the opposite answer.
Block bleed_image() {
  Block::Image image;
  image.asset = "p";
  image.placement = Placement::Bleed;
  return Block(image);
}

// Two shapes are read: an object, and an array of exactly two elements in the order retailer,
// bleed. The retailer may be missing or null, but bleed must be a real boolean. Unknown object
// members are ignored, while a third array element is refused. Retailer names match exactly, so
// "KDP" and " kdp" fail. A name may also be the single key of an object whose value is null.
TEST(PrintTarget, ReadingTable) {
  const PrintTarget none_off{};
  const std::pair<const char*, std::optional<PrintTarget>> cases[] = {
      {R"({"bleed": true})", PrintTarget{std::nullopt, true}},
      {R"({"retailer": null, "bleed": false})", none_off},
      {R"({"retailer": "kdp", "bleed": false, "note": [1]})", PrintTarget{Retailer::Kdp, false}},
      {R"({"retailer": "ingram-spark", "bleed": true})", PrintTarget{Retailer::IngramSpark, true}},
      {R"({"retailer": {"generic": null}, "bleed": false})", PrintTarget{Retailer::Generic, false}},
      {R"(["bod", true])", PrintTarget{Retailer::Bod, true}},
      {R"([null, false])", none_off},
      {R"({"retailer": "kdp"})", std::nullopt},
      {R"({"retailer": "KDP", "bleed": true})", std::nullopt},
      {R"({"retailer": " kdp", "bleed": true})", std::nullopt},
      {R"({"retailer": {"generic": 1}, "bleed": true})", std::nullopt},
      {R"({"retailer": {}, "bleed": true})", std::nullopt},
      {R"({"retailer": {"kdp": null, "bod": null}, "bleed": true})", std::nullopt},
      {R"({"retailer": 0, "bleed": true})", std::nullopt},
      {R"({"bleed": 1})", std::nullopt},
      {R"(["bod"])", std::nullopt},
      {R"(["bod", true, 1])", std::nullopt},
      {"null", std::nullopt},
      {"3", std::nullopt},
      {R"("kdp")", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    auto read = print_target_from_json(parse(text));
    // Has to stop the test on a mismatch, since a failed read must not be dereferenced below.
    ASSERT_EQ(read.ok(), expected.has_value());
    if (expected) {
      EXPECT_EQ(*read, *expected);
    }
  }
}

// The first case has two faults, and the one in "bleed" is reported although "retailer" stands
// first in the text. With bleed absent, the bad retailer in the second case is reported before the
// missing member.
TEST(PrintTarget, ReadingErrorsFollowTheRecordRules) {
  // Members in byte order ("bleed" first), missing members after them; an array's first
  // missing required member is "bleed" at position 1.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"retailer": "xyz", "bleed": 1})", "invalid type: integer `1`, expected a boolean"},
      {R"({"retailer": "xyz"})",
       "unknown variant `xyz`, expected one of `kdp`, `ingram-spark`, `bod`, `generic`"},
      {"[]", "invalid length 1, expected struct PrintTarget with 2 elements"},
      {R"(["bod"])", "invalid length 1, expected struct PrintTarget with 2 elements"},
      {R"(["bod", true, 1])", "invalid length 3, expected fewer elements in array"},
      {"3", "invalid type: integer `3`, expected struct PrintTarget"},
  };
  for (const auto& [text, message] : cases) {
    SCOPED_TRACE(text);
    auto read = print_target_from_json(parse(text));
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error(), message);
  }
}

// A stored value that cannot be read counts as no value at all, so the retailer in it is not
// rescued. The default then comes from the book: bleed is on if a block needs it, and no retailer
// is set.
TEST(PrintTarget, InstalledTargetFallsBackToTheDefault) {
  Meta meta;
  meta.extra["print_target"] = parse(R"({"retailer": "kdp"})");  // no bleed: all of it is lost
  EXPECT_EQ(installed_print_target(meta, Book{}), PrintTarget{});
  // The extra parentheses keep the comma inside the braces from splitting the macro argument.
  EXPECT_EQ(installed_print_target(Meta{}, book_with({bleed_image()})), (PrintTarget{std::nullopt, true}));
  // A readable stored value wins over the book: bleed stays off even though the image would turn
  // it on by default.
  meta.extra["print_target"] = parse(R"({"retailer": "bod", "bleed": false})");
  EXPECT_EQ(installed_print_target(meta, book_with({bleed_image()})), (PrintTarget{Retailer::Bod, false}));
}

TEST(PrintTarget, BleedRuleLooksIntoQuotesAndListsOnly) {
  Block::List list;
  // The image sits in a quote inside the second list item, so finding it takes a descent through
  // both kinds of block and past the first item.
  list.items = {{Block(Block::Paragraph{})}, {Block(Block::BlockQuote{{bleed_image()}, {}})}};
  EXPECT_TRUE(needs_bleed({Block(list)}));
  Block::Paragraph with_note;
  with_note.content.push_back(Inline(Inline::Footnote{{bleed_image()}}));
  // An image within a footnote does not count, though it has the same placement as the one found
  // in the list.
  EXPECT_FALSE(needs_bleed({Block(with_note)}));
  Block::Image page = std::get<Block::Image>(bleed_image().value);
  page.placement = Placement::Page;
  EXPECT_FALSE(needs_bleed({Block(page)}));
  EXPECT_FALSE(default_print_target(book_with({Block(with_note)})).bleed);
}

// The second argument is the target to store and the third is the one it is compared with.
// Equality of those two decides whether an existing value is touched, not what the stored JSON
// contains.
TEST(PrintTarget, StoreKeepsAnUnchangedValueAsItStood) {
  const PrintTarget kdp{Retailer::Kdp, false};
  const PrintTarget bod_bleed{Retailer::Bod, true};
  Meta meta;
  meta.extra["print_target"] = parse(R"(["kdp", false, "surplus"])");  // unreadable, kept
  // Both targets are equal, so the whole record comes back unchanged, including the three-element
  // array that the reader would refuse.
  EXPECT_EQ(store_print_target(meta, PrintTarget{}, PrintTarget{}), meta);
  // Changed: an object with only the two members replaces a value that is no object.
  EXPECT_EQ(json::to_compact(store_print_target(meta, bod_bleed, kdp).extra.at("print_target")),
            R"({"bleed":true,"retailer":"bod"})");
  // Changed: other members of a stored object stay, sorted among the two.
  meta.extra["print_target"] = parse(R"({"zz": 1, "retailer": "kdp", "bleed": false, "a": 2})");
  // Removing the retailer writes null and does not drop the member.
  EXPECT_EQ(json::to_compact(store_print_target(meta, PrintTarget{}, kdp).extra.at("print_target")),
            R"({"a":2,"bleed":false,"retailer":null,"zz":1})");
  // No stored value: written even when nothing changed.
  EXPECT_EQ(json::to_compact(store_print_target(Meta{}, kdp, kdp).extra.at("print_target")),
            R"({"bleed":false,"retailer":"kdp"})");
}

}  // namespace
}  // namespace marrowleaf::model
