// The ordered, positioned parse: document order, repeated keys, offsets and positions.
#include "model/json_text.h"

#include <gtest/gtest.h>

#include <string>

namespace marrowleaf::model::json {
namespace {

TEST(JsonDocument, KeepsDocumentOrderRepeatsAndOffsets) {
  const std::string text = "{\n  \"b\": 1,\n  \"a\": [true, \"x\"],\n  \"b\": -2.5\n}";
  auto r = parse_document(text);
  ASSERT_TRUE(r.ok()) << r.error().text();
  const Node& root = r->root;
  ASSERT_EQ(root.kind, Kind::Object);
  EXPECT_EQ(root.start, 0u);
  EXPECT_EQ(root.end, text.size());
  ASSERT_EQ(root.members.size(), 3u);
  EXPECT_EQ(root.members[0].key, "b");
  EXPECT_EQ(root.members[1].key, "a");
  EXPECT_EQ(root.members[2].key, "b");
  EXPECT_EQ(text.substr(root.members[1].key_start,
                        root.members[1].key_end - root.members[1].key_start), "\"a\"");
  const Node& a = root.members[1].value;
  ASSERT_EQ(a.kind, Kind::Array);
  EXPECT_EQ(text.substr(a.start, a.end - a.start), "[true, \"x\"]");
  ASSERT_EQ(a.items.size(), 2u);
  EXPECT_EQ(a.items[1].scalar, Value("x"));
  EXPECT_EQ(text.substr(a.items[1].start, a.items[1].end - a.items[1].start), "\"x\"");
  EXPECT_EQ(root.members[2].value.scalar, Value(-2.5));
  EXPECT_EQ(text.substr(root.members[2].value.start, 4), "-2.5");

  // Positions are counted as parse() counts them, by the number of bytes read.
  EXPECT_EQ(r->position(root.members[1].key_end), (Position{3, 5}));
  EXPECT_EQ(r->position(0), (Position{1, 0}));
  EXPECT_EQ(r->position(1), (Position{1, 1}));
  EXPECT_EQ(r->position(2), (Position{2, 0}));  // right after the line feed
  EXPECT_EQ(r->position(text.size()), (Position{5, 1}));
  EXPECT_EQ(r->position(text.size() + 10), (Position{5, 1}));
  // The same numbers as a parse error found at that point.
  auto broken = parse(text.substr(0, root.members[1].key_end) + "}");
  ASSERT_FALSE(broken.ok());
  EXPECT_EQ(broken.error().message, "expected `:`");
  EXPECT_EQ(r->position(root.members[1].key_end + 1), (Position{broken.error().line, broken.error().column}));

  // As a value tree the last repeated key wins.
  EXPECT_EQ(root.to_value(), *parse(text));
}

TEST(JsonDocument, SameErrorsAsParse) {
  for (const char* text : {"", "{\"a\":1,}", "[1 2]", "\"\xFF\"", "{\"a\"}"}) {
    auto d = parse_document(text);
    auto v = parse(text);
    ASSERT_FALSE(d.ok());
    ASSERT_FALSE(v.ok());
    EXPECT_EQ(d.error(), v.error()) << text;
  }
  EXPECT_EQ(parse_document(std::string(200, '[')).error().text(),
            "recursion limit exceeded at line 1 column 128");
}

}  // namespace
}  // namespace marrowleaf::model::json
