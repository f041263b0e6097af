// Stored design values read against their definitions: clamping, invalid values, colours,
// asset ids, picture and strip lists, the JSON form, and older books' single pictures.
#include <gtest/gtest.h>

#include "model/json_text.h"
#include "typeset/design.h"

namespace marrowleaf::typeset {
namespace {

using Status = ValueOutcome::Status;

// The text is JSON, so a string needs quotes of its own: 100 is a number and "\"100\"" a string,
// which the table below tells apart.
json::Value parsed_value(const std::string& text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v) << text;
  return v ? *v : json::Value();
}

// Finds a definition in the first built-in theme, so the ranges and choices expected below are
// that theme's. A name it does not have is reported with the name.
const ParamDef& def(std::string_view name) {
  auto themes = built_in_themes();
  EXPECT_TRUE(themes);
  const ParamDef* d = find_def(themes->front().manifest.params, name);
  EXPECT_NE(d, nullptr) << name;
  return *d;
}

struct ValueCase {
  const char* param;
  const char* stored;
  Status status;
  const char* written;  // value_to_json of the result, compact; "" when invalid
};

// For hyphen-left, a whole number may be written as a float: 3.0 gives 3, and 1e2 is 100 and is
// clamped to 5. A fraction such as 2.5 is invalid, and so are 2^53 as a float and 2^64 - 1, which
// are refused rather than clamped.
TEST(ValueFromJson, Table) {
  // Short colours double each digit, so #ABC becomes #aabbcc. Null means no picture or an empty
  // list. Picture names are compared without outer spaces, so " A " repeats "A" and the later
  // entry is dropped. With several defaults the first keeps the mark, and that alone does not
  // count as a loss.
  const ValueCase cases[] = {
      {"margins", "200", Status::Clamped, "130.0"},
      {"margins", "100", Status::Accepted, "100.0"},
      {"margins", "\"100\"", Status::Invalid, ""},
      {"hyphen-left", "12.0", Status::Clamped, "5"},
      {"hyphen-left", "3.0", Status::Accepted, "3"},
      {"hyphen-left", "2.5", Status::Invalid, ""},
      {"hyphen-left", "1e2", Status::Clamped, "5"},
      {"hyphen-left", "9007199254740992.0", Status::Invalid, ""},
      {"hyphen-left", "18446744073709551615", Status::Invalid, ""},
      {"hyphen-left", "-4", Status::Clamped, "2"},
      {"text-columns", "\"All\"", Status::Invalid, ""},
      {"text-columns", "\"all\"", Status::Accepted, "\"all\""},
      {"toc", "1", Status::Invalid, ""},
      {"accent-colour", "\"#ABC\"", Status::Accepted, "\"#aabbcc\""},
      {"accent-colour", "\"#AABBCC\"", Status::Accepted, "\"#aabbcc\""},
      {"accent-colour", "\"#abcd\"", Status::Invalid, ""},
      {"accent-colour", "\"aabbcc\"", Status::Invalid, ""},
      {"accent-colour", "\"#abg\"", Status::Invalid, ""},
      {"scene-break-image", "null", Status::Accepted, "null"},
      {"scene-break-image", "\"ornament.png\"", Status::Accepted, "\"ornament.png\""},
      {"scene-break-image", "\"a/b.png\"", Status::Invalid, ""},
      {"scene-break-image", "\".hidden\"", Status::Invalid, ""},
      {"scene-break-image", "\"\"", Status::Invalid, ""},
      {"opener-images", "null", Status::Accepted, "[]"},
      {"opener-images", "{}", Status::Invalid, ""},
      {"opener-images", R"([{"name":"A","asset":"a.png"},{"name":" A ","asset":"b.png"}])", Status::LostEntries,
       R"([{"asset":"a.png","name":"A"}])"},
      {"opener-images",
       R"([{"name":"A","asset":"a.png","default":true},{"name":"B","asset":"b.png","default":true},{"name":"C","asset":"c.png","default":true}])",
       Status::Accepted,
       R"([{"asset":"a.png","default":true,"name":"A"},{"asset":"b.png","name":"B"},{"asset":"c.png","name":"C"}])"},
      {"accent-cycle", "null", Status::Accepted, "[]"},
      {"accent-cycle", R"(["#FFF", 3, "red", "#000000"])", Status::LostEntries, R"(["#ffffff","#000000"])"},
  };
  for (const auto& c : cases) {
    ValueOutcome out = value_from_json(def(c.param), parsed_value(c.stored));
    EXPECT_EQ(out.status, c.status) << c.param << " " << c.stored;
    if (c.status == Status::Invalid) {
      EXPECT_FALSE(out.value);
    } else {
      // Stops the test before the dereference below if a value that should be there is missing.
      ASSERT_TRUE(out.value) << c.param << " " << c.stored;
      // The written form also shows the number's type: margins come out as 130.0, hyphen-left as
      // 5.
      EXPECT_EQ(json::to_compact(value_to_json(*out.value)), c.written) << c.param << " " << c.stored;
    }
  }
}

TEST(ValueFromJson, SeventyEntriesKeepSixtyFour) {
  // Each list has a function that makes entry i. Picture and strip names carry i, because a
  // repeated name would be dropped and upset the count. Colours may repeat, so i % 10 will do.
  const std::pair<const char*, json::Value (*)(int)> lists[] = {
      {"accent-cycle", [](int i) { return json::Value("#00000" + std::to_string(i % 10)); }},
      {"opener-images",
       [](int i) { return parsed_value(R"({"name":"P)" + std::to_string(i) + R"(","asset":"p.png"})"); }},
      {"edge-strip-items",
       [](int i) { return parsed_value(R"({"name":"I)" + std::to_string(i) + R"(","kind":"text","text":"t"})"); }},
  };
  for (const auto& [param, entry] : lists) {
    json::Array stored;
    for (int i = 0; i < 70; ++i) stored.push_back(entry(i));
    ValueOutcome out = value_from_json(def(param), json::Value(stored));
    EXPECT_EQ(out.status, Status::LostEntries) << param;
    // 70 entries less the 64 kept.
    EXPECT_EQ(out.dropped, 6u) << param;
    const json::Value kept = value_to_json(*out.value);
    ASSERT_EQ(kept.as_array().size(), 64u) << param;
    // Reads entry 63 on its own and compares it with the last one kept, which shows that the cut
    // takes the end of the list and not its start.
    EXPECT_EQ(kept.as_array().back(), value_to_json(*value_from_json(def(param), json::Value(json::Array{stored[63]})).value).as_array()[0])
        << param;
  }
}

TEST(ValueFromJson, StripItems) {
  ValueOutcome out = value_from_json(def("edge-strip-items"), parsed_value(R"([
    {"name":"Words","kind":"text","text":"  two \n\n  words\t here ","lines":7,"size":30,"align":"middle",
     "colour":"red","weight":"bold","italic":true,"tracking":0.5},
    {"name":"Lines","kind":"text","text":"x","lines":3.0,"size":"big"},
    {"name":"Blank","kind":"text","text":"   "},
    {"name":"Pic","kind":"picture","asset":"p.png"},
    {"name":"Pic","kind":"picture","asset":"q.png"},
    {"name":"Odd","kind":"shape"},
    7
  ])"));
  EXPECT_EQ(out.status, Status::LostEntries);
  // The four are Blank, whose text is only spaces, the second Pic, whose name is taken, Odd, whose
  // kind is unknown, and the bare 7.
  EXPECT_EQ(out.dropped, 4u);
  const auto& items = std::get<StripItemsValue>(*out.value).items;
  ASSERT_EQ(items.size(), 3u);
  // Each run of spaces, tabs and line feeds becomes one space, and the ends are trimmed.
  EXPECT_EQ(items[0].text, "two words here");
  // A bad field does not cost the item its place: 7 lines become 3, size 30 becomes 16 and
  // tracking 0.5 becomes 0.3, while "middle" gives centre and "red" gives no colour.
  EXPECT_EQ(items[0].lines, 3);
  EXPECT_EQ(items[0].size, 16.0);
  EXPECT_EQ(items[0].align, "centre");
  EXPECT_EQ(items[0].colour, std::nullopt);
  EXPECT_TRUE(items[0].bold);
  EXPECT_TRUE(items[0].italic);
  EXPECT_EQ(items[0].tracking, 0.3);
  // Unlike hyphen-left, lines does not take 3.0 as 3; the item ends with 2.
  EXPECT_EQ(items[1].lines, 2);
  EXPECT_EQ(items[1].size, std::nullopt);
  EXPECT_EQ(items[2].kind, StripItem::Kind::Picture);
  // Writing fills in the fields the stored item left out, and a size or colour without a value is
  // written as "auto".
  EXPECT_EQ(json::to_compact(value_to_json(ParamValue(StripItemsValue{{items[1]}}))),
            R"([{"align":"centre","case":"as-written","colour":"auto","direction":"upright","face":"body",)"
            R"("italic":false,"kind":"text","lines":2,"name":"Lines","overflow":"shrink","size":"auto",)"
            R"("text":"x","tracking":0.0,"weight":"regular"}])");

  std::string long_text(130, 'a');
  ValueOutcome cut = value_from_json(def("edge-strip-items"),
                                     parsed_value(R"([{"name":"L","kind":"text","text":")" + long_text + R"("}])"));
  // Text that is too long is cut to 120 characters and the item stays.
  EXPECT_EQ(std::get<StripItemsValue>(*cut.value).items[0].text.size(), 120u);
}

TEST(ConvertOlderPictures, Cases) {
  struct Case {
    const char* before;
    const char* after;
    bool changed;
  };
  // A single picture becomes a list of one, and the slot number goes into the name, as in
  // "Pictogram 2". A value that is neither text nor null, such as 5, is left alone, and null is
  // simply removed. Where the new list is already there, even empty, it wins and the old key goes.
  const Case cases[] = {
      {R"({"opener-image":"head.png","edge-strip-slot2":"fox.png","margins":90})",
       R"({"edge-strip-items":[{"asset":"fox.png","kind":"picture","name":"Pictogram 2"}],)"
       R"("margins":90,"opener-images":[{"asset":"head.png","default":true,"name":"Headpiece"}]})",
       true},
      {R"({"opener-image":5})", R"({"opener-image":5})", false},
      {R"({"opener-image":null})", R"({})", true},
      {R"({"opener-image":"a.png","opener-images":[]})", R"({"opener-images":[]})", true},
      {R"({"edge-strip-slot1":"a.png","edge-strip-items":[]})", R"({"edge-strip-items":[]})", true},
      {R"({"margins":90})", R"({"margins":90})", false},
  };
  for (const auto& c : cases) {
    // The conversion edits this map in place, so the result is read from the map and the return
    // value says only whether it changed.
    json::Object map = parsed_value(c.before).as_object();
    EXPECT_EQ(convert_older_pictures(map), c.changed) << c.before;
    EXPECT_EQ(json::to_compact(json::Value(map)), c.after) << c.before;
  }
}

}  // namespace
}  // namespace marrowleaf::typeset
