// Word documents written by pandoc at test time: the texts arrive as in the source, with their
// emphasis, notes, links, tables and lists, and nothing reads as damaged.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "import/docx.h"
#include "model/inline.h"
#include "support/markdown_support.h"

namespace marrowleaf::import {
namespace {

namespace fs = std::filesystem;

// The .docx pandoc makes of the Markdown text, or nothing when pandoc is not installed.
std::optional<std::string> pandoc_docx(const std::string& markdown, const std::string& name) {
  // The exit status alone decides, as the command's output is thrown away. A shell that cannot
  // find pandoc also returns a nonzero status, so the function gives nullopt before it writes a
  // file.
  if (std::system("pandoc --version >/dev/null 2>&1") != 0) return std::nullopt;
  fs::path dir = fs::path(MLF_BINARY_DIR) / "docx-pandoc";
  fs::create_directories(dir);
  fs::path md = dir / (name + ".md");
  fs::path docx = dir / (name + ".docx");
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file. With a named stream still open here, pandoc could read an empty or cut text.
  std::ofstream(md) << markdown;
  // The single quotes keep a build path with spaces in one argument; neither the path nor the name
  // may hold a single quote itself.
  std::string command = "pandoc -f markdown -t docx -o '" + docx.string() + "' '" + md.string() + "'";
  if (std::system(command.c_str()) != 0) return std::nullopt;
  return mdtest::read_text_file(docx.string());
}

// Gives each paragraph its own line and calls itself for quotes and list items. Other blocks,
// tables among them, add nothing, so the test has to look for the table separately.
std::string all_text(const std::vector<model::Block>& blocks) {
  std::string out;
  for (const model::Block& b : blocks) {
    if (const auto* p = b.get_if<model::Block::Paragraph>()) out += model::plain_text(p->content) + "\n";
    else if (const auto* q = b.get_if<model::Block::BlockQuote>()) out += all_text(q->blocks);
    else if (const auto* l = b.get_if<model::Block::List>()) {
      for (const auto& item : l->items) out += all_text(item);
    }
  }
  return out;
}

TEST(DocxPandoc, TextsArriveAsWritten) {
  const std::string markdown =
      "---\ntitle: The Ferry\nauthor: Ada Lim\nlang: en-GB\n---\n\n"
      "# Prologue\n\nThe *river* was **dark**.[^n] See [the map](https://example.com/map).\n\n"
      "# Chapter 1: Crossing\n\nFirst paragraph of the chapter.\n\n> A quoted line.\n\n"
      "1. one\n2. two\n\n| Place | Hour |\n|---|---:|\n| Pier | 5 |\n\n"
      "# Chapter 2\n\nLast words of the book.\n\n[^n]: The note's text.\n";
  auto bytes = pandoc_docx(markdown, "ferry");
  if (!bytes) GTEST_SKIP() << "pandoc is not installed";
  auto outcome = import_docx(*bytes);
  ASSERT_TRUE(outcome) << import_error_message(outcome.error());
  const model::Book& book = outcome->book;
  EXPECT_EQ(book.metadata.title, "The Ferry");
  EXPECT_EQ(book.metadata.authors, std::vector<std::string>{"Ada Lim"});
  EXPECT_EQ(book.metadata.lang, "en-GB");
  // Other kinds of warning may occur without failing the test.
  for (const ImportWarning& w : outcome->warnings) EXPECT_NE(w.kind, WarningKind::DamagedFile) << w.message;
  ASSERT_EQ(book.sections.size(), 3u);
  EXPECT_EQ(book.sections[0].kind, model::SectionKind::Prologue);
  // The heading "Chapter 1: Crossing" is taken apart: the 1 becomes the explicit number and the
  // title keeps what follows the colon.
  EXPECT_EQ(book.sections[1].title, "Crossing");
  EXPECT_EQ(book.sections[1].numbering, model::Numbering::explicit_number(1));
  // The note's straight apostrophe comes back as a curly one because pandoc's Markdown reader
  // turns on smart punctuation by default.
  EXPECT_EQ(mdtest::render(book.sections[0].blocks),
            "p(\"The \" em(\"river\") \" was \" strong(\"dark\") \".\" fn(p(\"The note\u2019s text.\")) \" See \" "
            "link<https://example.com/map>(\"the map\") \".\")");
  EXPECT_EQ(all_text(book.sections[1].blocks), "First paragraph of the chapter.\nA quoted line.\none\ntwo\n");
  bool table = false;
  for (const model::Block& b : book.sections[1].blocks) table = table || b.is<model::Table>();
  EXPECT_TRUE(table);
  EXPECT_EQ(all_text(book.sections[2].blocks), "Last words of the book.\n");
}

}  // namespace
}  // namespace marrowleaf::import
