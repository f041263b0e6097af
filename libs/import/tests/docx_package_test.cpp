// The Word package: part names, part reads within limits and the unpack budget, text decoding
// by byte-order mark, relationships and their targets, and the attribute readings.
#include "docx/package.h"

#include <gtest/gtest.h>

#include "docx/stories.h"
#include "support/docx_fixture.h"

namespace marrowleaf::import::docx {
namespace {

using docxtest::zip_of;

// Returns a value, so it cannot use the ASSERT macros, which need a void function.
DocxPackage open(const std::string& bytes) {
  auto package = open_docx_package(bytes);
  EXPECT_TRUE(package);
  return std::move(package.value());
}

TEST(DocxPackage, OpenFailures) {
  auto empty = open_docx_package("");
  ASSERT_FALSE(empty);
  // Empty input has an error of its own, separate from the NotDocx kind that other unusable bytes
  // get.
  EXPECT_EQ(empty.error(), ImportError::empty());
  auto text = open_docx_package("just some text");
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error().kind, ImportError::Kind::NotDocx);
  // rfind with position 0 tests for a prefix. The detail inside the brackets is left open.
  EXPECT_EQ(text.error().reason.rfind("not a zip archive (", 0), 0u);
  // The last entry listed over the first one's local header and data: the package is refused,
  // as the project reader refuses such an archive.
  std::string shared = make_docx(DocxSpec{.body = para("Text")});
  // Reads a little-endian number from the highest byte down, so the bytes 34 12 give 0x1234. The
  // cast keeps bytes above 0x7F from being sign-extended.
  auto le = [&](std::size_t at, int bytes) {
    std::size_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(shared[at + i]);
    return v;
  };
  // The end record of a zip is 22 bytes long when no archive comment follows it. Its offset 10
  // holds the number of entries and offset 16 the start of the central directory.
  const std::size_t end = shared.size() - 22;
  std::size_t central = le(end + 16, 4), last = central;
  // A central directory entry has 46 fixed bytes, then a name, an extra field and a comment whose
  // lengths stand at offsets 28, 30 and 32. `last` stays one step behind, so it ends on the final
  // entry.
  for (std::size_t i = 0, count = le(end + 10, 2); i < count; ++i) {
    last = central;
    central += 46 + le(central + 28, 2) + le(central + 30, 2) + le(central + 32, 2);
  }
  // Offset 42 holds the position of the entry's local header. Zeroing its four bytes points the
  // last entry at the start of the archive.
  for (int i = 0; i < 4; ++i) shared[last + 42 + i] = '\0';
  auto overlapping = open_docx_package(shared);
  ASSERT_FALSE(overlapping);
  EXPECT_EQ(overlapping.error().kind, ImportError::Kind::NotDocx);
  // The kind alone would not tell this refusal from the one for plain text, so the reason is
  // checked too.
  EXPECT_NE(overlapping.error().reason.find("the data of two entries overlap"), std::string::npos)
      << overlapping.error().reason;
}

TEST(DocxPackage, PartNamesFoldAsciiOnlyAndLaterEntryWins) {
  // The first and third names differ only in case and so share one key.
  const std::string bytes = zip_of({{"Word/Document.XML", "a"}, {"word/ÄB.xml", "b"}, {"word/document.xml", "c"}});
  DocxPackage package = open(bytes);
  struct Case {
    const char* name;
    // The result is the name as stored in the archive, not as asked for. A leading slash in the
    // request is ignored.
    std::optional<std::string> found;
  } cases[] = {
      {"word/document.xml", "word/document.xml"},  // the later entry of the same key wins
      {"/WORD/DOCUMENT.XML", "word/document.xml"},
      {"word/ÄB.xml", "word/ÄB.xml"},
      {"word/äb.xml", std::nullopt},  // only A-Z fold
      {"word/missing.xml", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(find_part(package, c.name), c.found) << c.name;
  EXPECT_EQ(read_part_text(package, "WORD/document.xml").content, "c");
}

TEST(DocxPackage, TextDecodingByByteOrderMark) {
  struct Case {
    // A std::string with an explicit length, because a plain literal would end at its first zero
    // byte. Some literals are split before "a", which would otherwise be read as another hex digit
    // of the escape.
    std::string bytes;
    std::string text;
  } cases[] = {
      {"plain", "plain"},
      {"\xEF\xBB\xBFx", "x"},
      {"\xEF\xBB", "\xEF\xBF\xBD"},  // two bytes of a mark: one replacement character
      {std::string("\xFF\xFE" "a\0b\0c", 7), "ab"},  // odd last byte dropped
      {std::string("\xFE\xFF\0a", 4), "a"},
      {std::string("\xFF\xFE\x00\xD8" "a\0", 6), "\xEF\xBF\xBD" "a"},  // unpaired surrogate
      {std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), "\xF0\x9F\x98\x80"},
      {"a\xFFz", "a\xEF\xBF\xBDz"},
  };
  // The pair D83D DE00 is joined into one character: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600,
  // four bytes in UTF-8. Unpaired surrogates and invalid bytes become U+FFFD instead of failing
  // the read.
  for (const Case& c : cases) EXPECT_EQ(decode_part_text(c.bytes), c.text);
}

TEST(DocxPackage, ReadLimitsAndBudget) {
  const std::string big(1000, 'x');
  const std::string bytes = zip_of({{"a.bin", big}, {"b.bin", big}});
  DocxPackage package = open(bytes);
  // The limit is inclusive: 1000 bytes pass a limit of 1000 and fail one of 999.
  EXPECT_TRUE(read_part_bytes(package, "a.bin", 1000).ok());
  auto over = read_part_bytes(package, "a.bin", 999);
  EXPECT_EQ(over.error, "a.bin is too large (1000 bytes)");
  // An absent part has its own state, so callers can tell it from a part that could not be read.
  EXPECT_EQ(read_part_bytes(package, "c.bin", 10).state, PartRead<std::string>::State::Missing);
  // One budget for all reads of an import.
  package.budget_left = 1500;
  EXPECT_TRUE(read_part_bytes(package, "a.bin", 5000).ok());
  auto refused = read_part_bytes(package, "b.bin", 5000);
  EXPECT_EQ(refused.state, PartRead<std::string>::State::Error);
  // The wording is fixed and names 1 GiB whatever budget was set.
  EXPECT_EQ(refused.error, "b.bin is too large (the document unpacks to more than 1 GiB)");
}

TEST(DocxPackage, BudgetRefusalMakesPicturesUnreadable) {
  docxtest::DocxSpec doc_parts;
  doc_parts.body = docxtest::p(docxtest::drawing("img"));
  doc_parts.rels.push_back({"img", "http://x/image", "media/a.png"});
  doc_parts.parts["word/media/a.png"] = std::string(4000, 'x');
  const std::string bytes = docxtest::make_docx(doc_parts);
  // The picture's 4000 bytes exceed the budget of 3000 passed here. The import still succeeds and
  // reports the lost picture as a single warning.
  auto stories = read_docx_stories(bytes, 3000);
  ASSERT_TRUE(stories);
  ASSERT_EQ(stories->warnings.size(), 1u);
  EXPECT_EQ(stories->warnings[0].message,
            "Paragraph 1: an image could not be read (word/media/a.png is too large (the document unpacks to more "
            "than 1 GiB)).");
  EXPECT_EQ(stories->warnings[0].kind, WarningKind::ImageMissing);
}

TEST(DocxPackage, Relationships) {
  const std::string rels =
      "<Relationships>"
      "<Relationship Id=\"a\" Type=\"http://x/styles\" Target=\"styles.xml\"/>"
      "<Relationship Id=\"b\" Type=\"http://x/Styles\" Target=\"media/a%20b.png\"/>"
      "<Relationship Id=\"c\" Type=\"http://x/image\" Target=\"../../x.xml\" TargetMode=\"external\"/>"
      "<Relationship Id=\"d\" Type=\"http://x/hyperlink\" Target=\"http://e.com/?a=1&amp;b=2\" TargetMode=\"External\"/>"
      "<Relationship Id=\"e\" Type=\"\" Target=\"/word/media/%zz.png\"/>"
      "<Relationship Id=\"a\" Type=\"http://x/numbering\" Target=\"./n.xml\"/>"
      "<Relationship Type=\"http://x/footnotes\" Target=\"f.xml\"/>"
      "</Relationships>";
  const std::string bytes = zip_of({{"word/_rels/document.xml.rels", rels}});
  DocxPackage package = open(bytes);
  Relationships map = read_relationships(package, "word/document.xml");
  // Seven elements give five entries: the repeated "a" is merged and the one without an Id is
  // dropped.
  ASSERT_EQ(map.entries().size(), 5u);
  // A repeated Id replaces the values in place: "a" stays first.
  EXPECT_EQ(map.entries()[0].first, "a");
  EXPECT_EQ(map.entries()[0].second.kind, RelationshipKind::Numbering);
  EXPECT_EQ(map.entries()[0].second.target, "word/n.xml");
  // The last segment of the type is compared with case, so "Styles" is not the styles kind.
  EXPECT_EQ(map.find("b")->kind, RelationshipKind::Other);
  // Internal targets are resolved against the folder of the source part and percent-decoded. The
  // malformed "%zz" further down stays as written.
  EXPECT_EQ(map.find("b")->target, "word/media/a b.png");
  // Only "External" with a capital counts. The target is therefore treated as a part name, and its
  // surplus ".." steps stop at the package root.
  EXPECT_FALSE(map.find("c")->external);
  EXPECT_EQ(map.find("c")->target, "x.xml");
  EXPECT_TRUE(map.find("d")->external);
  // An external target is not resolved as a path; only its XML entity is decoded.
  EXPECT_EQ(map.find("d")->target, "http://e.com/?a=1&b=2");
  EXPECT_EQ(map.find("e")->target, "word/media/%zz.png");
  EXPECT_EQ(relationship_kind("styles"), RelationshipKind::Styles);
  EXPECT_EQ(relationship_kind("http://x/"), RelationshipKind::Other);
  // A part without a relationships file gives an empty map, not an error.
  EXPECT_TRUE(read_relationships(package, "missing.xml").entries().empty());
}

TEST(DocxPackage, MainDocumentPart) {
  const std::string fallback_bytes = zip_of({{"word/document.xml", "<w:document/>"}});
  DocxPackage fallback = open(fallback_bytes);
  // The empty source name stands for the package itself, whose relationships are in _rels/.rels.
  // This archive has none, so the conventional name is used because that part exists.
  EXPECT_EQ(main_document_part(fallback, read_relationships(fallback, "")).value(), "word/document.xml");
  const std::string none_bytes = zip_of({{"other.xml", "x"}});
  DocxPackage none = open(none_bytes);
  EXPECT_EQ(main_document_part(none, read_relationships(none, "")).error(), "it has no main document part");
  const std::string moved_bytes = zip_of({{"_rels/.rels",
                                           "<Relationships><Relationship Id=\"1\" Type=\"x/officeDocument\" "
                                           "Target=\"/Book/Main.xml\"/></Relationships>"},
                                          {"book/main.xml", "x"}});
  DocxPackage moved = open(moved_bytes);
  // The result keeps the spelling of the relationship target, while the archive stores
  // "book/main.xml". The part is still found because names fold ASCII case.
  EXPECT_EQ(main_document_part(moved, read_relationships(moved, "")).value(), "Book/Main.xml");
}

TEST(DocxAttributes, IntegersTogglesAndValues) {
  struct IntCase {
    const char* attrs;
    std::optional<std::int64_t> value;
  } ints[] = {
      {" w:val=\"12240.7\"", 12240}, {" w:val=\"1e3\"", 1000},  {" w:val=\"+5\"", 5},
      {" w:val=\"-\"", std::nullopt}, {" w:val=\"+\"", std::nullopt}, {" w:val=\" 42 \"", 42},
      {" w:val=\"-3.9\"", -3},      {" w:val=\"1e400\"", INT64_MAX}, {" w:val=\"-1e400\"", INT64_MIN},
      {" w:val=\"nan\"", 0},        {" w:val=\"abc\"", std::nullopt}, {" w:val=\"9223372036854775808\"", INT64_MAX},
      {" w:val=\"-9223372036854775808\"", INT64_MIN}, {" other=\"1\"", std::nullopt},
  };
  // Fractions are cut towards zero, so -3.9 gives -3, and values out of range stop at the 64-bit
  // limits. "nan" gives 0, unlike "abc", which gives no value.
  for (const IntCase& c : ints) EXPECT_EQ(integer_attribute(c.attrs, "val"), c.value) << c.attrs;
  struct ToggleCase {
    const char* attrs;
    // A toggle without a value is on. The words that switch it off are matched with case, so "Off"
    // leaves it on.
    bool on;
  } toggles[] = {{"", true},          {" w:val=\"0\"", false}, {" w:val=\"off\"", false}, {" w:val=\"none\"", false},
                 {" w:val=\"false\"", false}, {" w:val=\"Off\"", true}, {" w:val=\"1\"", true}};
  for (const ToggleCase& c : toggles) EXPECT_EQ(toggle_attribute(c.attrs), c.on) << c.attrs;
  // The attribute is found by its local name, whatever the prefix.
  EXPECT_EQ(attribute_value(" a:x=\"1 &amp; 2\"", "x"), "1 & 2");
  // An unknown entity stays as written, and in the next line a name without a value is skipped
  // without hiding the attribute after it.
  EXPECT_EQ(attribute_value(" x=\"a &nope; b\"", "x"), "a &nope; b");
  EXPECT_EQ(attribute_value(" bad x=\"2\"", "x"), "2");
  // A merge element without a value continues the merge; it takes "restart" to begin a new one.
  EXPECT_EQ(merge_mark(""), MergeMark::Continue);
  EXPECT_EQ(merge_mark(" w:val=\"restart\""), MergeMark::Restart);
  EXPECT_FALSE(is_rotated("lrTbV"));
  EXPECT_TRUE(is_rotated("btLr"));
  EXPECT_TRUE(is_true_flag("1"));
  EXPECT_FALSE(is_true_flag("on"));
}

}  // namespace
}  // namespace marrowleaf::import::docx
