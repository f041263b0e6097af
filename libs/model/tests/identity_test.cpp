// Compact JSON, the document identity with its cache, and the measured size of blocks and runs.
#include "model/identity.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "model/book_json.h"
#include "model/json_text.h"

namespace marrowleaf::model {
namespace {

// Pins the identity hash to fixed hexadecimal values, then reads and alters the cache's own fields
// to show when a stored hash is reused and when it is computed again. Books and picture lists
// travel as shared pointers because reuse turns on which object is passed, while the hash itself
// turns on content. The remaining tests tie the compact text to the pretty text, and the size
// counters to the compact text, so a change to one form that misses the other fails here.
SharedBook new_book() {
  Metadata m;
  m.title = "T";
  m.lang = "en";
  return std::make_shared<const Book>(m);
}

std::string hex(std::uint64_t v) { return fmt::format("{:016x}", v); }

TEST(Identity, Vectors) {
  const auto book = new_book();
  const auto none = std::make_shared<const std::vector<Asset>>();
  IdentityCache cache;
  // These values fix the hash input itself: changing what is hashed, or its order, changes them
  // even when the caching still works.
  EXPECT_EQ(hex(document_identity(cache, book, none, {})), "ec3e2dd4dc62fc16");
  EXPECT_EQ(hex(document_identity(cache, book, none, {std::nullopt, true})), "3465a26ddd10426a");
  EXPECT_EQ(hex(document_identity(cache, book, none, {Retailer::Kdp, false})), "993dee7ddacca497");
  // An explicit Generic retailer is not the same as no retailer, so the optional's presence counts
  // as well as its value.
  EXPECT_NE(document_identity(cache, book, none, {Retailer::Generic, false}),
            document_identity(cache, book, none, {}));
}

TEST(Identity, CacheComparesObjectsAndHoldsThem) {
  IdentityCache cache;
  auto book = new_book();
  auto pictures = std::make_shared<const std::vector<Asset>>(
      std::vector<Asset>{{"a", "", "1", {}, {}, {}}, {"b", "", "2", {}, {}, {}}});
  const auto first = document_identity(cache, book, pictures, {});
  EXPECT_EQ(cache.book, book);
  EXPECT_EQ(cache.pictures, pictures);
  // A different object with equal content hashes to the same identity.
  auto copy = std::make_shared<const Book>(*book);
  EXPECT_EQ(document_identity(cache, copy, pictures, {}), first);
  // Equal content was not enough to keep the old entry: the cache now holds the copy, so the next
  // lookup compares against that pointer.
  EXPECT_EQ(cache.book, copy);
  // The same ids and bytes in another order: another identity.
  auto swapped = std::make_shared<const std::vector<Asset>>(
      std::vector<Asset>{(*pictures)[1], (*pictures)[0]});
  EXPECT_NE(document_identity(cache, copy, swapped, {}), first);
  // The cache's own reference keeps the last book alive after the caller lets go.
  std::weak_ptr<const Book> watch = copy;
  copy.reset();
  // Holding the reference matters for correctness: if the cached book were freed, a new book could
  // be given the same address and be taken for the old one.
  EXPECT_FALSE(watch.expired());
  // Media type and size are not part of the hash.
  auto relabelled = std::make_shared<const std::vector<Asset>>(
      std::vector<Asset>{{"a", "image/png", "1", 3, 4, 72.0f}, {"b", "", "2", {}, {}, {}}});
  EXPECT_EQ(document_identity(cache, book, relabelled, {}), first);
}

TEST(Identity, HashesAgainOnlyWhatIsAnotherObject) {
  // A cached hash that was tampered with shows through for as long as it is reused.
  IdentityCache cache;
  const auto book = new_book();
  const auto pictures = std::make_shared<const std::vector<Asset>>(
      std::vector<Asset>{{"a", "", "1", {}, {}, {}}});
  const auto identity = document_identity(cache, book, pictures, {});
  // Flipping one bit in each stored hash makes reuse visible, since a correct identity can come
  // back only after both hashes are computed afresh.
  cache.book_hash ^= 1;
  cache.pictures_hash ^= 1;
  EXPECT_NE(document_identity(cache, book, pictures, {}), identity);
  const auto other_book = std::make_shared<const Book>(*book);
  EXPECT_NE(document_identity(cache, other_book, pictures, {}), identity);  // pictures reused
  const auto other_pictures = std::make_shared<const std::vector<Asset>>(*pictures);
  // The previous call already replaced the book's hash, so new pictures remove the last altered
  // value and the first identity returns.
  EXPECT_EQ(document_identity(cache, other_book, other_pictures, {}), identity);
}

TEST(CompactJson, IsThePrettyTextWithoutWhiteSpaceOutsideStrings) {
  auto text = json::parse(R"({"format_version": 2, "metadata": {"title": "A \"q\" \\ b\tc\u0001 é",
      "authors": ["x y"], "lang": "en"}, "sections": [{"kind": "chapter", "title": "One",
      "blocks": [{"type": "paragraph", "content": [{"type": "text", "text": "Hi there"}],
      "align": "center"}, {"type": "image", "asset": "p", "alt": ""}]}],
      "style": {"theme": "classic", "trim": {"width_mm": 152.4, "height_mm": 228.6}, "params": {}},
      "zeta": {"b": 1, "a": [true, null]}})");
  ASSERT_TRUE(text.ok());
  auto book = read_book(*text);
  ASSERT_TRUE(book.ok()) << book.error();
  const std::string compact = book_to_compact_json(*book);
  const std::string pretty = *book_to_json(*book);
  std::string stripped;
  bool in_string = false, escaped = false;
  for (char c : pretty) {
    if (in_string) {
      stripped += c;
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
    } else if (c != ' ' && c != '\n') {
      stripped += c;
      if (c == '"') in_string = true;
    }
  }
  EXPECT_EQ(compact, stripped);
  EXPECT_NE(compact.find(R"("alt":"")"), std::string::npos);
  EXPECT_NE(compact.find(R"("content":[{"type":"text","text":"Hi there"}],"align":"center")"), std::string::npos);
  // The control character stays a six-character escape while é stays raw UTF-8, so both forms must
  // escape alike.
  EXPECT_NE(compact.find(R"(\"q\" \\ b\tc\u0001 é)"), std::string::npos);
  EXPECT_NE(compact.find(R"("sections":[{)"), std::string::npos);
}

TEST(MeasuredSize, CountsTheCompactText) {
  std::uint64_t count = 0;
  inline_json_size(count, {});
  // An empty list still costs its two brackets.
  EXPECT_EQ(count, 2u);
  count = 0;
  inline_json_size(count, {Inline(Inline::Text{"a"})});
  // [{"type":"text","text":"a"}] is 28 bytes: 27 for the frame with its quotes, and one for the
  // letter.
  EXPECT_EQ(count, 28u);
  // Escapes count 2, 2, 2 and 6; a non-ASCII letter its UTF-8 bytes; the count adds up.
  count = 100;
  inline_json_size(count, {Inline(Inline::Text{"\"\\\t\x01\xC3\xA9"})});
  EXPECT_EQ(count, 100 + 27 + 2 + 2 + 2 + 6 + 2);
  Block::Paragraph p;
  p.content.push_back(Inline(Inline::Text{"a"}));
  // An extra key takes part in the written text, so the counter has to include it.
  p.extra["align"] = json::Value("center");
  std::vector<Block> blocks{Block(p), Block(Block::PageBreak{})};
  json::StringSink sink;
  {
    json::Writer w(sink, false);
    ASSERT_TRUE(write_blocks(w, blocks).ok());
  }
  count = 0;
  block_json_size(count, blocks);
  // The writer's real output is the reference here, which also covers the comma between the two
  // blocks.
  EXPECT_EQ(count, sink.str().size());
}

}  // namespace
}  // namespace marrowleaf::model
