// book.json: the format-version table, the order of the checks, and every project error text.
#include "model/project.h"

#include <gtest/gtest.h>

#include <string>

#include "support/new_book.h"

namespace marrowleaf::model {
namespace {

const std::string& kNewBook = fixtures::kNewBookText;

// Puts any JSON text in place of the version number. This relies on the first "2," in the fixture
// being that of format_version; if no such text were found, replace would throw.
std::string with_version(const std::string& version) {
  std::string text = kNewBook;
  text.replace(text.find("2,"), 1, version);
  return text;
}

// Title and language have to match the fixture text, and everything else is left at the defaults
// of Book, so a changed default shows up in the comparison with that text.
Book new_plain_book() {
  Metadata m;
  m.title = "T";
  m.lang = "en";
  return Book(m);
}

TEST(BookJson, WritesTheNewBookExactly) {
  auto text = book_to_json(new_plain_book());
  ASSERT_TRUE(text.ok()) << text.error().message();
  EXPECT_EQ(*text, kNewBook);
}

// A version counts only if it is written as an integer from 1 to 2^64 - 1. Thus 2.0 and 2e0 are
// refused despite their value, and 18446744073709551616 is one too large to be a number here. One
// less is a valid version, so it gets the message about a newer program.
TEST(BookJson, VersionTable) {
  const std::string missing = "book.json has no valid format_version";
  struct Case {
    std::string text;
    std::string message;  // empty: reads
  };
  // The text that breaks off is 35 characters long, and its error names the column of the last
  // one. In the repeated-key case substr(1) drops the opening brace of the fixture, so 9 comes
  // first and the fixture's own 2 comes last.
  const Case cases[] = {
      {with_version("1"), ""},
      {with_version("2"), ""},
      {with_version("2.0"), missing},
      {with_version("2e0"), missing},
      {with_version("1.5"), missing},
      {with_version("-0"), missing},
      {with_version("\"2\""), missing},
      {with_version("true"), missing},
      {with_version("null"), missing},
      {with_version("0"), missing},
      {with_version("-1"), missing},
      {with_version("18446744073709551616"), missing},
      {"[1, 2]", missing},
      {"\"text\"", missing},
      {"{\"Format_version\": 2}", missing},
      {"{}", missing},
      {with_version("3"),
       "this project was saved by a newer Marrowleaf (format 3, this version reads up to 2). "
       "Update Marrowleaf to open it."},
      {with_version("18446744073709551615"),
       "this project was saved by a newer Marrowleaf (format 18446744073709551615, this version "
       "reads up to 2). Update Marrowleaf to open it."},
      // The version is tested before any record is read.
      {"{\"format_version\": 5, \"sections\": 7}",
       "this project was saved by a newer Marrowleaf (format 5, this version reads up to 2). "
       "Update Marrowleaf to open it."},
      {"{\"format_version\": 2, \"metadata\": {\"title\": \"T\", \"authors\": [], \"lang\": "
       "\"en\"}, \"style\": {\"theme\": \"classic\", \"trim\": {\"width_mm\": 1, \"height_mm\": "
       "1}, \"params\": {}}}",
       "invalid JSON: missing field `sections`"},
      {"{\"format_version\": 2, \"metadata\": {", "invalid JSON: EOF while parsing an object at line 1 column 35"},
      // The last of repeated keys wins.
      {"{\"format_version\": 9, " + kNewBook.substr(1), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto book = book_from_json(c.text);
    if (c.message.empty()) {
      ASSERT_TRUE(book.ok()) << book.error().message();
      // Holds for version 1 as well: the number is raised while reading, so the book in memory
      // does not tell which of the two it came from.
      EXPECT_EQ(book->format_version, 2u);
    } else {
      ASSERT_FALSE(book.ok());
      EXPECT_EQ(book.error().message(), c.message);
    }
  }
}

// Version 1 text differs from the fixture only in its number, so after reading and writing it must
// equal the fixture byte for byte.
TEST(BookJson, VersionOneWritesBackAsTwo) {
  auto v1 = book_from_json(with_version("1"));
  auto v2 = book_from_json(kNewBook);
  // Guards the unchecked dereferences below.
  ASSERT_TRUE(v1.ok() && v2.ok());
  EXPECT_EQ(*book_to_json(*v1), kNewBook);
  EXPECT_EQ(*book_to_json(*v1), *book_to_json(*v2));
}

TEST(BookJson, CheckKeepsOtherKeysAndCarriesTheVersionFound) {
  // The key "zeta" is unknown to the format and its value is null, which shows that the check
  // passes on the whole tree and replaces nothing but the version.
  json::Object root{{"format_version", json::Value(1)}, {"zeta", json::Value(nullptr)}};
  auto checked = check_format_version(json::Value(root));
  ASSERT_TRUE(checked.ok());
  EXPECT_EQ(*checked->find("format_version"), json::Value(2));
  EXPECT_TRUE(checked->find("zeta")->is_null());
  auto too_new = check_format_version(json::Value(json::Object{{"format_version", json::Value(7)}}));
  ASSERT_FALSE(too_new.ok());
  // The kind of error is confirmed before as<> takes it out. The error carries the version found,
  // 7, for use in its message.
  ASSERT_TRUE(too_new.error().is<ProjectError::TooNew>());
  EXPECT_EQ(too_new.error().as<ProjectError::TooNew>().version, 7u);
}

// Zip errors get a prefix saying that the file is damaged, even when they wrap an I/O error; a
// plain Io error shows its own text alone. Each inner brace builds one kind of error, and the
// outer one wraps it in ProjectError. The os error numbers and texts are those of the platform's
// errno values.
TEST(ProjectError, Messages) {
  using base::IoError;
  using base::zip::ZipError;
  const std::pair<ProjectError, std::string> cases[] = {
      {{ProjectError::NotAProject{}}, "this is not a Marrowleaf project (no book.json inside)"},
      {{ProjectError::Zip{ZipError::invalid("Could not find EOCD")}},
       "the project file is damaged: invalid Zip archive: Could not find EOCD"},
      {{ProjectError::Zip{ZipError::io_error(IoError::from_errno(EISDIR))}},
       "the project file is damaged: i/o error: Is a directory (os error 21)"},
      {{ProjectError::TooLarge{"book.json", 268435456}},
       "book.json in the project is larger than 268435456 bytes"},
      {{ProjectError::InvalidAssetId{".x"}},
       "\".x\" cannot be used as an image file name in a project"},
      {{ProjectError::DuplicateAsset{"cover"}}, "two images in the project are both named \"cover\""},
      {{ProjectError::Io{IoError::from_errno(ENOENT)}}, "No such file or directory (os error 2)"},
      {{ProjectError::Io{IoError::own("file name contained an unexpected NUL byte")}},
       "file name contained an unexpected NUL byte"},
      {{ProjectError::Json{std::string("missing field `sections`")}},
       "invalid JSON: missing field `sections`"},
  };
  for (const auto& [error, text] : cases) EXPECT_EQ(error.message(), text);
}

}  // namespace
}  // namespace marrowleaf::model
