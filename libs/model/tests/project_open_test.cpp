// Opening projects: the archives of make_projects.py, sound and damaged, each to the expected
// project or the exact error text; read limits at small sizes; a round trip through the writer.
#include "model/project.h"

#include <gtest/gtest.h>

#include <fstream>

#include "fixture_dir.h"
#include "project_open_internal.h"

namespace marrowleaf::model {
namespace {

std::string dir() { return testing::fixture_dir("make_projects.py"); }

// Opens a generated archive by its name; tests that write their own file or need other limits call
// the open functions with a full path.
Result<ProjectFile, ProjectError> open(const std::string& name) { return open_project(dir() + "/" + name); }

// Faults in the archive structure carry the prefix about a damaged file, while those found in the
// unpacked data, a wrong checksum or too many bytes, show a bare text. A project record from a
// newer program is reported even when book.json is missing, so the user is told to update and not
// that the file is no project.
TEST(OpenProject, Errors) {
  const std::pair<const char*, std::string> cases[] = {
      {"not-zip.mlf", "the project file is damaged: invalid Zip archive: Could not find EOCD"},
      {"empty.mlf", "this is not a Marrowleaf project (no book.json inside)"},
      {"only-pictures.mlf", "this is not a Marrowleaf project (no book.json inside)"},
      {"encrypted-stray.mlf",
       "the project file is damaged: unsupported Zip archive: Password required to decrypt file"},
      {"bzip2.mlf", "the project file is damaged: compression method not supported: 12"},
      {"bad-local-header.mlf", "the project file is damaged: invalid Zip archive: Invalid local file header"},
      {"bad-crc.mlf", "Invalid checksum"},
      {"size-lie.mlf", "more data than the directory declares"},
      {"meta-too-new.mlf",
       "this project was saved by a newer Marrowleaf (format 3, this version reads up to 2). "
       "Update Marrowleaf to open it."},
      {"meta-too-new-no-book.mlf",
       "this project was saved by a newer Marrowleaf (format 3, this version reads up to 2). "
       "Update Marrowleaf to open it."},
      // The book's error comes first: the record's version is looked at after all entries.
      {"meta-too-new-bad-book.mlf", "invalid JSON: missing field `metadata`"},
      {"bad-json.mlf", "invalid JSON: EOF while parsing a value at line 1 column 34"},
      {"missing.mlf", "No such file or directory (os error 2)"},
      // A name listed twice (the first book.json is even encrypted), and entries sharing data.
      {"duplicates.mlf", "the project file is damaged: invalid Zip archive: \"book.json\" is in the archive twice"},
      {"duplicate-picture.mlf",
       "the project file is damaged: invalid Zip archive: \"assets/x.gif\" is in the archive twice"},
      {"shared-stream.mlf", "the project file is damaged: invalid Zip archive: the data of two entries overlap"},
  };
  for (const auto& [file, message] : cases) {
    SCOPED_TRACE(file);
    auto project = open(file);
    // Ends the test if a damaged archive opens, because the next line needs an error to read.
    ASSERT_FALSE(project.ok());
    EXPECT_EQ(project.error().message(), message);
  }
  // A folder is reported as a damaged file with the system's text behind the prefix, whereas the
  // missing file in the table gives the system's text alone.
  auto folder = open_project(dir());
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(folder.error().message(), "the project file is damaged: i/o error: Is a directory (os error 21)");
  // The explicit length of 7 keeps the NUL inside the name. A C file function would stop there and
  // look for a file called "a", so such a name has to be refused.
  auto nul = open_project(std::string("a\0b.mlf", 7));
  ASSERT_FALSE(nul.ok());
  EXPECT_EQ(nul.error().message(), "file name contained an unexpected NUL byte");
}

TEST(OpenProject, SoundProject) {
  auto project = open("good.mlf");
  ASSERT_TRUE(project.ok()) << project.error().message();
  EXPECT_EQ(project->book.metadata.title, "T");
  EXPECT_EQ(project->meta.created_with, "Marrowleaf 0.2.0");
  EXPECT_EQ(project->meta.modified, "2026-10-21T08:00:00Z");
  // Members of meta.json without a field of their own are collected in extra, here just the print
  // target.
  ASSERT_EQ(project->meta.extra.size(), 1u);
  EXPECT_TRUE(project->meta.extra.at("print_target").is_object());
  ASSERT_EQ(project->assets.size(), 2u);
  // Media type and pixel size are filled in for each asset when the project is opened.
  const Asset& gif = project->assets[0];
  EXPECT_EQ(gif.id, "a.gif");
  EXPECT_EQ(gif.media_type, "image/gif");
  EXPECT_EQ(gif.width_px, 3u);
  EXPECT_EQ(gif.height_px, 2u);
  EXPECT_EQ(project->assets[1].media_type, "image/png");
  EXPECT_EQ(project->assets[1].width_px, 4u);
}

TEST(OpenProject, LenientProjectRecord) {
  for (const char* file : {"book-only.mlf", "meta-not-json.mlf", "meta-no-version.mlf",
                           "meta-string-version.mlf", "meta-negative-version.mlf",
                           "meta-repeated-created.mlf", "meta-trailing.mlf", "meta-array.mlf"}) {
    SCOPED_TRACE(file);
    auto project = open(file);
    ASSERT_TRUE(project.ok()) << project.error().message();
    EXPECT_EQ(project->meta, (Meta{2, "unknown", std::nullopt, {}}));
  }
  // Version 0 is kept as it is in this record, though the same number in book.json is an error.
  auto zero = open("meta-zero.mlf");
  ASSERT_TRUE(zero.ok());
  EXPECT_EQ(zero->meta.format_version, 0u);
  auto partial = open("meta-no-created.mlf");
  ASSERT_TRUE(partial.ok());
  // A record that reads but lacks its creator gets an empty string, not the "unknown" of an
  // unusable record. Its version 1 is kept and not raised, and the unknown member x survives.
  EXPECT_EQ(partial->meta, (Meta{1, "", std::nullopt, {{"x", json::Value(2)}}}));
}

// Entries that cannot become assets are passed over without an error, so each archive here ends up
// with the one picture that has a usable name.
TEST(OpenProject, SkipsFoldersForeignNamesAndInvalidIds) {
  auto folders = open("folders.mlf");
  ASSERT_TRUE(folders.ok()) << folders.error().message();
  ASSERT_EQ(folders->assets.size(), 1u);
  EXPECT_EQ(folders->assets[0].id, "ok.gif");
  auto ids = open("invalid-ids.mlf");
  ASSERT_TRUE(ids.ok()) << ids.error().message();
  ASSERT_EQ(ids->assets.size(), 1u);
  EXPECT_EQ(ids->assets[0].id, "fine");
  // Content of no known picture type is still kept as an asset, with the general media type and no
  // pixel size.
  EXPECT_EQ(ids->assets[0].media_type, "application/octet-stream");
  EXPECT_FALSE(ids->assets[0].width_px);
  auto false_utf8 = open("false-utf8-names.mlf");
  ASSERT_TRUE(false_utf8.ok()) << false_utf8.error().message();
  ASSERT_EQ(false_utf8->assets.size(), 1u);
  EXPECT_EQ(false_utf8->assets[0].id, "ok.gif");
}

TEST(OpenProject, InvalidUtf8BecomesReplacementCharacter) {
  auto project = open("bad-utf8.mlf");
  ASSERT_TRUE(project.ok()) << project.error().message();
  // The bad byte turns into U+FFFD, whose UTF-8 form is EF BF BD, and the rest of the title is
  // kept.
  EXPECT_EQ(project->book.metadata.title, "A\xEF\xBF\xBD");
}

// Supplies a project whose entry sizes are known to the byte, so that limits can be set exactly at
// a size or one below it. make has to run first, as it fills in the two sizes.
class OpenLimitsTest : public ::testing::Test {
 protected:
  // A written project with one picture of `picture` bytes; returns the path.
  std::string make(std::size_t picture) {
    ProjectFile p;
    p.book.metadata.title = "T";
    p.book.metadata.lang = "en";
    p.assets.push_back(Asset{"pic", "", std::string(picture, 'x'), {}, {}, {}});
    base::zip::StringOutput out;
    // Uses EXPECT because ASSERT returns without a value and so cannot stand in a function that
    // returns a string.
    EXPECT_TRUE(write_project_zip(p, out, "2026-10-21T08:00:00Z").ok());
    book_size_ = book_to_json(p.book)->size();
    // The time must be the same one given to the writer above, or this text would not be the one
    // in the archive and the total below could be off.
    meta_size_ = meta_to_json(p.meta, "2026-10-21T08:00:00Z").size();
    const std::string path = dir() + "/limits.mlf";
    // The unnamed stream is closed at the end of this statement, so the file is complete before
    // its path is returned. Binary mode keeps the archive bytes unchanged where line ends would be
    // converted.
    std::ofstream(path, std::ios::binary) << out.bytes;
    return path;
  }
  std::size_t book_size_ = 0, meta_size_ = 0;
};

TEST_F(OpenLimitsTest, EachLimitAcceptsItsSizeAndRefusesOneMore) {
  const std::string path = make(1000);
  // The three limits are for the book, a single picture and all unpacked content together. The
  // largest 64-bit number takes the last one out of play while the first two are tested.
  EXPECT_TRUE(open_project_with(path, {book_size_, 1000, UINT64_MAX}).ok());
  auto picture = open_project_with(path, {book_size_, 999, UINT64_MAX});
  ASSERT_FALSE(picture.ok());
  EXPECT_EQ(picture.error().message(), "assets/pic in the project is larger than 999 bytes");
  auto book = open_project_with(path, {book_size_ - 1, 1000, UINT64_MAX});
  ASSERT_FALSE(book.ok());
  EXPECT_EQ(book.error().message(),
            "book.json in the project is larger than " + std::to_string(book_size_ - 1) + " bytes");
  // The project record counts towards the total too, so the sum has three parts.
  const std::uint64_t total = book_size_ + meta_size_ + 1000;
  EXPECT_TRUE(open_project_with(path, {book_size_, 1000, total}).ok());
  // Book and picture still fit their own limits here, so only the total can refuse. The error then
  // names the unpacked content as a whole and no single entry.
  auto budget = open_project_with(path, {book_size_, 1000, total - 1});
  ASSERT_FALSE(budget.ok());
  EXPECT_EQ(budget.error().message(), "the unpacked content in the project is larger than " +
                                          std::to_string(total - 1) + " bytes");
}

// A book.json whose unknown key holds empty arrays: a tree many times its text, which opening
// refuses before it is built (here without the fixed share of the budget, so that a small
// text shows it).
TEST(OpenProject, RefusesABookWhoseTreePassesItsBudget) {
  std::string many = "[";
  // Gives 40000 empty arrays in about 120 KB of text: two characters each, with a comma before all
  // but the first.
  for (int i = 0; i < 40'000; ++i) many += i ? ",[]" : "[]";
  many += "]";
  // Apart from the key x the book is complete and valid, so the size of its tree is the only
  // reason left to refuse it.
  const std::string book = "{\"format_version\":2,\"metadata\":{\"title\":\"T\",\"authors\":[],\"lang\":\"en\"},"
                           "\"sections\":[],\"style\":{\"theme\":\"classic\",\"trim\":{\"width_mm\":152.4,"
                           "\"height_mm\":228.6},\"params\":{}},\"x\":" + many + "}";
  base::zip::StringOutput out;
  // The archive is put together directly, because the text must go in exactly as written,
  // including the key that is not part of a book.
  base::zip::Writer writer(out);
  ASSERT_TRUE(writer.add("book.json", book, base::zip::Method::Deflate).ok());
  ASSERT_TRUE(writer.finish().ok());
  const std::string path = dir() + "/tree-budget.mlf";
  std::ofstream(path, std::ios::binary) << out.bytes;
  OpenLimits limits;
  // Only this field is changed; the other limits keep their defaults, which this small archive
  // does not reach.
  limits.tree_fixed = 0;
  auto opened = open_project_with(path, limits);
  ASSERT_FALSE(opened.ok());
  // The sizes in the message are whole MiB, so the text of about 120 KB is given as 1 MiB.
  EXPECT_EQ(opened.error().message(),
            "book.json in the project would need more than 2 MiB of memory to open, the most one of 1 MiB may "
            "take: it holds too many small records for its size");
  // The same text as a project of prose (strings, not small records) opens within that budget.
  EXPECT_TRUE(book_from_json(book, book_tree_budget(book.size() * 40, 0)).ok());
}

TEST(OpenProject, RoundTripThroughTheWriter) {
  ProjectFile p;
  p.book.metadata.title = "Round";
  p.book.metadata.lang = "de";
  // The values here are chosen to show what the writer changes and what it keeps: the version is
  // raised to 2, while the empty creator stays empty and does not become "unknown".
  p.meta.format_version = 1;
  p.meta.created_with = "";
  p.meta.extra["zeta"] = json::Value(json::Array{json::Value(1), json::Value(nullptr)});
  // These 10 bytes are the GIF signature followed by width 3 and height 2, low byte first. That is
  // enough for recognition and size. The media type given here is wrong on purpose, since the one
  // read back comes from the bytes.
  p.assets.push_back(Asset{"b.gif", "ignored", std::string("GIF89a\x03\x00\x02\x00", 10), {}, {}, {}});
  // Added after b.gif although its name sorts first: the comparison below expects the order of the
  // list to survive.
  p.assets.push_back(Asset{"a.svg", "", "<svg/>", {}, {}, {}});
  base::zip::StringOutput out;
  ASSERT_TRUE(write_project_zip(p, out, "2026-10-21T08:00:00Z").ok());
  const std::string path = dir() + "/round.mlf";
  std::ofstream(path, std::ios::binary) << out.bytes;
  auto back = open_project(path);
  ASSERT_TRUE(back.ok()) << back.error().message();
  // Starts from the project as written and changes only what saving and opening should alter, so
  // any other difference fails the comparison. The SVG gets a media type but no pixel size.
  ProjectFile expected = p;
  expected.meta.format_version = 2;
  expected.meta.modified = "2026-10-21T08:00:00Z";
  expected.assets[0].media_type = "image/gif";
  expected.assets[0].width_px = 3;
  expected.assets[0].height_px = 2;
  expected.assets[1].media_type = "image/svg+xml";
  EXPECT_EQ(*back, expected);
}

}  // namespace
}  // namespace marrowleaf::model
