// The writers: pretty and compact layout, string escapes, numbers, round trips, and the three
// sinks producing, hashing and counting the same bytes.
#include "model/json_text.h"

#include <gtest/gtest.h>

#include <string>

#include "base/siphash.h"

namespace marrowleaf::model::json {
namespace {

// The text is expected to be valid JSON. A parse error records a failure without stopping the test
// and hands back a default Value, so the failed result is not dereferenced.
Value parsed(std::string_view text) {
  auto r = parse(text);
  EXPECT_TRUE(r.ok()) << r.error().text();
  return r.ok() ? *r : Value();
}

// The keys stand out of order on purpose, so output in the same order would show that nothing was
// sorted. Both literals are raw, so the backslash sequences reach the parser as JSON escapes and
// are not turned into bytes by the C++ compiler.
const char* const kSample =
    R"({"title": "Ein Buch", "n": [1, -2, 2.5, 1e-7, 1e16, 12.0], "empty": {"a": [], "o": {}},)"
    R"( "deep": [[{"x": null, "t": true, "f": false}]], "s": "\"\\\u0001\u001f/\u007f\u00e9"})";

// Members come out in byte order of their keys, and empty containers stay on one line. The number
// 12.0 keeps its fraction, so it does not turn into the integer 12. Bytes 0x01 and 0x1F stay
// escaped, while 0x7F and the two UTF-8 bytes of U+00E9 are written as they are.
TEST(JsonWrite, PrettyLayout) {
  EXPECT_EQ(to_pretty(parsed(kSample)),
            "{\n"
            "  \"deep\": [\n"
            "    [\n"
            "      {\n"
            "        \"f\": false,\n"
            "        \"t\": true,\n"
            "        \"x\": null\n"
            "      }\n"
            "    ]\n"
            "  ],\n"
            "  \"empty\": {\n"
            "    \"a\": [],\n"
            "    \"o\": {}\n"
            "  },\n"
            "  \"n\": [\n"
            "    1,\n"
            "    -2,\n"
            "    2.5,\n"
            "    1e-7,\n"
            "    1e16,\n"
            "    12.0\n"
            "  ],\n"
            "  \"s\": \"\\\"\\\\\\u0001\\u001f/\x7F\xC3\xA9\",\n"
            "  \"title\": \"Ein Buch\"\n"
            "}");
  EXPECT_EQ(to_pretty(Value(Object{})), "{}");
  EXPECT_EQ(to_pretty(Value(Array{})), "[]");
  EXPECT_EQ(to_pretty(Value("x")), "\"x\"");
}

TEST(JsonWrite, CompactLayout) {
  EXPECT_EQ(to_compact(parsed(kSample)),
            R"({"deep":[[{"f":false,"t":true,"x":null}]],"empty":{"a":[],"o":{}},)"
            R"("n":[1,-2,2.5,1e-7,1e16,12.0],"s":"\"\\\u0001\u001f/)"
            "\x7F\xC3\xA9\",\"title\":\"Ein Buch\"}");
}

TEST(JsonWrite, EscapesEveryControlCharacter) {
  std::string all;
  for (int c = 0; c < 0x20; ++c) all.push_back(static_cast<char>(c));
  all += "\"\\/\x7F\xE2\x82\xAC";
  EXPECT_EQ(to_compact(Value(all)),
            "\"\\u0000\\u0001\\u0002\\u0003\\u0004\\u0005\\u0006\\u0007\\b\\t\\n\\u000b\\f\\r"
            "\\u000e\\u000f\\u0010\\u0011\\u0012\\u0013\\u0014\\u0015\\u0016\\u0017\\u0018\\u0019"
            "\\u001a\\u001b\\u001c\\u001d\\u001e\\u001f\\\"\\\\/\x7F\xE2\x82\xAC\"");
}

TEST(JsonWrite, RoundTrips) {
  const Value v = parsed(kSample);
  const std::string pretty = to_pretty(v);
  const std::string compact = to_compact(v);
  EXPECT_EQ(parsed(pretty), v);
  EXPECT_EQ(parsed(compact), v);
  EXPECT_EQ(to_pretty(parsed(pretty)), pretty);
  EXPECT_EQ(to_compact(parsed(compact)), compact);
  // The compact text is the pretty text without the white space outside strings.
  std::string stripped;
  bool in_string = false;
  for (std::size_t i = 0; i < pretty.size(); ++i) {
    char c = pretty[i];
    if (in_string) {
      // Copies the backslash and steps to the escaped character, which the append at the end of
      // the loop then adds. Without this step the quote in \" would end the string too early, and
      // later spaces inside it would be stripped.
      if (c == '\\') stripped += pretty[i++];
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == ' ' || c == '\n') {
      continue;
    }
    // Reads pretty[i] again instead of using c, because i may have moved past a backslash since c
    // was set.
    stripped += pretty[i];
  }
  EXPECT_EQ(stripped, compact);
}

TEST(JsonWrite, WriterForRecords) {
  StringSink sink;
  {
    Writer w(sink, false);
    w.begin_object();
    w.key("type");
    w.string("paragraph");
    w.key("content");
    w.begin_array();
    w.end_array();
    w.key("trim");
    w.begin_array();
    // Single-precision values need their own call: 152.4f widened to double is about 152.39999390,
    // while the expected text is the short form 152.4.
    w.number_f32(6.0f);
    w.number_f32(152.4f);
    w.number_f64(228.6);
    w.end_array();
    w.key("n");
    w.begin_array();
    w.number(std::uint64_t{18446744073709551615ULL});
    // The lowest 64-bit integer is built by subtraction, since 9223372036854775808 does not fit a
    // signed long long and so cannot be written and then negated.
    w.number(std::int64_t{-9223372036854775807LL - 1});
    w.number(0);
    w.number(7u);
    w.null();
    w.boolean(false);
    w.value(parsed(R"({"b":1,"a":[]})"));
    w.end_array();
    w.end_object();
    // A finished top-level value has reached the sink without an explicit flush.
    EXPECT_EQ(sink.str(),
              R"({"type":"paragraph","content":[],"trim":[6.0,152.4,228.6],)"
              R"("n":[18446744073709551615,-9223372036854775808,0,7,null,false,{"a":[],"b":1}]})");
  }
}

// Nesting deeper than the parser's limit and text longer than the buffer.
Value big_value() {
  // Starts from an empty array and wraps it 300 times as [previous, i], which gives 301 nested
  // arrays inside the final object.
  Value v = Array{};
  for (int i = 0; i < 300; ++i) {
    Array a;
    a.push_back(std::move(v));
    a.emplace_back(i);
    v = Value(std::move(a));
  }
  Object o;
  // Each of the 20000 bytes 0x01 grows to six characters, so this string alone takes 220004 bytes
  // in the output: 100000 + 2 + 120000, and two quotes.
  o["long"] = std::string(100000, 'x') + "\n" + std::string(20000, '\x01');
  o["nested"] = std::move(v);
  return Value(std::move(o));
}

TEST(JsonWrite, SinksAgreeOnTheSameBytes) {
  const Value samples[] = {parsed(kSample), big_value(), Value(), Value(Array{})};
  for (const Value& v : samples) {
    for (bool pretty : {false, true}) {
      const std::string text = pretty ? to_pretty(v) : to_compact(v);
      HashSink hash;
      CountSink count;
      {
        // Both writers go out of scope before the sinks are read.
        Writer hw(hash, pretty);
        hw.value(v);
        Writer cw(count, pretty);
        cw.value(v);
      }
      // The streamed hash has to equal the hash of the whole text taken at once, so it must not
      // depend on how the writer cuts its output into pieces.
      EXPECT_EQ(hash.finish(), base::siphash13(text));
      EXPECT_EQ(count.count(), text.size());
    }
  }
}

}  // namespace
}  // namespace marrowleaf::model::json
