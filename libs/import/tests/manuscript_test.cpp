// Manuscript dispatch by extension and reading files: folders, FIFOs and oversized files fail at
// once; pictures are read beside the manuscript.
#include "import/manuscript.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "support/markdown_support.h"

namespace marrowleaf::import {
namespace {

namespace fs = std::filesystem;

// A folder of its own for each test, deleted with everything in it when the object goes out of
// scope.
class TempDir {
 public:
  TempDir() {
    // mkdtemp replaces the X characters in place, so the template must be a writable array and not
    // a pointer to a literal.
    char tmpl[] = "/tmp/mlf-import-XXXXXX";
    path_ = ::mkdtemp(tmpl);
  }
  ~TempDir() {
    // With an error code remove_all reports a failed deletion instead of throwing a filesystem
    // error out of the destructor.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  std::string file(const std::string& name, const std::string& bytes) const {
    std::string p = path_ + "/" + name;
    fs::create_directories(fs::path(p).parent_path());
    // The temporary stream is closed at the end of this statement, so the bytes are written out
    // before the path is returned.
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

TEST(Manuscript, KindByExtension) {
  // Only the last extension decides, in any case, so "notes.md.txt" is unsupported. A name that is
  // nothing but ".md" has no extension, and a broken UTF-8 byte in it must not match either.
  const std::pair<const char*, ManuscriptKind> cases[] = {
      {"Book.MD", ManuscriptKind::Markdown},      {"notes.Markdown", ManuscriptKind::Markdown},
      {"x.DOCX", ManuscriptKind::Docx},           {"dir/a.b/c.md", ManuscriptKind::Markdown},
      {"notes.md.txt", ManuscriptKind::Unsupported}, {"README", ManuscriptKind::Unsupported},
      {".md", ManuscriptKind::Unsupported},       {"dir/.md", ManuscriptKind::Unsupported},
      {"a/..", ManuscriptKind::Unsupported},      {"/", ManuscriptKind::Unsupported},
      {"", ManuscriptKind::Unsupported},          {"x.m\xC3", ManuscriptKind::Unsupported},
  };
  for (const auto& [path, kind] : cases) EXPECT_EQ(manuscript_kind(path), kind) << path;
}

TEST(Manuscript, ImportFileErrors) {
  TempDir dir;
  auto unsupported = import_file(dir.file("a.txt", "text"));
  ASSERT_FALSE(unsupported);
  EXPECT_EQ(unsupported.error().kind, ManuscriptError::Kind::UnsupportedFile);

  auto missing = import_file(dir.path() + "/none.md");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, ManuscriptError::Kind::Read);
  EXPECT_EQ(missing.error().io.code, ENOENT);

  // The name passes the extension check, so the refusal has to come from the reading step.
  fs::create_directory(dir.path() + "/folder.md");
  auto folder = import_file(dir.path() + "/folder.md");
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().io.code, EISDIR);

  // A FIFO with no writer would block a plain open; the import must fail at once.
  std::string fifo = dir.path() + "/pipe.md";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto piped = import_file(fifo);
  ASSERT_FALSE(piped);
  EXPECT_EQ(manuscript_error_message(piped.error()), "could not read the manuscript: it is not a regular file");

  // A sparse file just past the cap is refused before it is read.
  std::string big = dir.file("big.md", "");
  // One byte past the limit is the smallest size that must fail.
  ASSERT_EQ(::truncate(big.c_str(), static_cast<off_t>(kManuscriptLimit + 1)), 0);
  auto too_large = import_file(big);
  ASSERT_FALSE(too_large);
  EXPECT_EQ(too_large.error().kind, ManuscriptError::Kind::Read);
  EXPECT_NE(manuscript_error_message(too_large.error()).find("256 MiB"), std::string::npos);

  // The byte 0xFF never occurs in UTF-8.
  auto not_utf8 = import_file(dir.file("bad.md", "# A\n\xFF\n"));
  ASSERT_FALSE(not_utf8);
  EXPECT_EQ(manuscript_error_message(not_utf8.error()),
            "the Markdown file is not UTF-8 text; save it as UTF-8 and import it again");
  auto spaces = import_file(dir.file("spaces.md", "   \n \n"));
  ASSERT_FALSE(spaces);
  EXPECT_EQ(manuscript_error_message(spaces.error()), "the file is empty");

  // The two letters begin a zip signature, but there is no archive behind them.
  auto docx = import_file(dir.file("a.docx", "PK"));
  ASSERT_FALSE(docx);
  EXPECT_EQ(docx.error().kind, ManuscriptError::Kind::Import);
  // Searching backwards from position 0 makes this a prefix check, so the reason inside the
  // brackets may vary.
  EXPECT_EQ(manuscript_error_message(docx.error()).rfind("this is not a Word document (.docx): not a zip archive (", 0), 0u);
}

TEST(Manuscript, PicturesBesideTheManuscript) {
  TempDir dir;
  dir.file("book/pics/a.png", mdtest::png_bytes(20, 10));
  // Kept because the manuscript below names this picture once by its absolute path and once
  // relative to its own folder.
  std::string absolute = dir.file("elsewhere/b.png", mdtest::png_bytes(5, 5));
  fs::create_directory(dir.path() + "/book/folder.png");
  std::string fifo = dir.path() + "/book/pipe.png";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string md = dir.file("book/novel.md", "Title: T\n\n# C\n\n![a](pics/a.png)\n![b](" + absolute +
                                                 ")\n![c](folder.png)\n![d](pipe.png)\n![e](../elsewhere/b.png)\n");
  auto outcome = import_file(md);
  ASSERT_TRUE(outcome) << manuscript_error_message(outcome.error());
  ASSERT_EQ(outcome->pictures.size(), 3u);
  EXPECT_EQ(outcome->pictures[0].id, "a.png");
  EXPECT_EQ(outcome->pictures[0].width_px, 20u);
  EXPECT_EQ(outcome->pictures[1].id, "b.png");
  // The same file reached by a second path is stored again under a new name, not merged with the
  // first.
  EXPECT_EQ(outcome->pictures[2].id, "b-2.png");
  ASSERT_EQ(outcome->warnings.size(), 2u);
  EXPECT_EQ(outcome->warnings[0].location, 7u);
  EXPECT_EQ(outcome->warnings[1].location, 8u);
}

}  // namespace
}  // namespace marrowleaf::import
