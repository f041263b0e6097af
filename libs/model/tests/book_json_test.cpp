// The book's JSON form as a whole: a new book's pretty text, the golden book holding every
// kind of record reading and writing back byte for byte, and the writers' depth limit.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "model/book_json.h"
#include "model/json_text.h"
#include "support/new_book.h"

namespace marrowleaf::model {
namespace {

std::string read_fixture(const std::string& name) {
  std::ifstream in(std::string(MLF_FIXTURES) + "/records/" + name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

Result<std::string, std::string> book_text(const Book& book, bool pretty) {
  json::StringSink sink;
  {
    json::Writer w(sink, pretty);
    auto status = write_book(w, book);
    if (!status) return err(status.error());
  }
  return sink.take();
}

// Pretty text made compact: line breaks, indentation and the space after ':' dropped
// outside strings.
std::string without_layout(const std::string& pretty) {
  std::string out;
  bool in_string = false;
  for (std::size_t i = 0; i < pretty.size(); ++i) {
    const char c = pretty[i];
    if (in_string) {
      out += c;
      if (c == '\\') out += pretty[++i];
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
      out += c;
    } else if (c != ' ' && c != '\n') {
      out += c;
    }
  }
  return out;
}

Book read_text(const std::string& text) {
  auto parsed = json::parse(text);
  EXPECT_TRUE(parsed.ok()) << parsed.error().text();
  auto book = read_book(parsed.value());
  EXPECT_TRUE(book.ok()) << book.error();
  return book.ok() ? std::move(book).value() : Book{};
}

TEST(BookJson, NewBookIsTheSeventeenLines) {
  const Book book(Metadata{.title = "T", .lang = "en"});
  EXPECT_EQ(book_text(book, true).value(), fixtures::kNewBookText);
  EXPECT_EQ(book.format_version, 2u);
  EXPECT_FALSE(book.style.params_version.has_value());
}

TEST(BookJson, GoldenBookReadsAndWritesBackByteForByte) {
  const std::string golden = read_fixture("everything.json");
  ASSERT_FALSE(golden.empty());
  const Book book = read_text(golden);
  EXPECT_EQ(book_text(book, true).value(), golden);

  const std::string compact = book_text(book, false).value();
  EXPECT_EQ(compact, without_layout(golden));
  EXPECT_EQ(read_text(compact), book);

  // The golden holds every kind of block and run (a guard against the fixture losing some).
  std::size_t block_kinds = 0;
  for (const auto& block : book.sections[2].blocks) block_kinds |= std::size_t{1} << block.index();
  EXPECT_EQ(block_kinds, (std::size_t{1} << kBlockVariantCount) - 1);
  std::size_t run_kinds = 0;
  for (const auto& run : book.sections[2].blocks[0].get_if<Block::Paragraph>()->content) {
    run_kinds |= std::size_t{1} << run.index();
    if (const auto* strong = run.get_if<Inline::Strong>()) run_kinds |= std::size_t{1} << strong->content[0].index();
  }
  EXPECT_EQ(run_kinds, (std::size_t{1} << kInlineVariantCount) - 1);
}

// A book with one paragraph whose extra key holds `levels` nested arrays: the book, its
// sections, the section, its blocks and the paragraph take five levels above them.
Book book_with_nested_extra(std::size_t levels) {
  json::Value value = json::Array{};
  for (std::size_t i = 1; i < levels; ++i) value = json::Array{std::move(value)};
  Block::Paragraph paragraph;
  paragraph.extra.emplace("deep", std::move(value));
  Section section;
  section.blocks.emplace_back(std::move(paragraph));
  Book book(Metadata{.title = "T", .lang = "en"});
  book.sections.push_back(std::move(section));
  return book;
}

TEST(BookJson, WritesWhatTheReaderAcceptsAndRefusesOneLevelMore) {
  const auto deepest = book_text(book_with_nested_extra(kMaxJsonDepth - 5), false);
  ASSERT_TRUE(deepest.ok());
  EXPECT_EQ(read_text(deepest.value()), book_with_nested_extra(kMaxJsonDepth - 5));

  const auto too_deep = book_text(book_with_nested_extra(kMaxJsonDepth - 4), false);
  ASSERT_FALSE(too_deep.ok());
  EXPECT_EQ(too_deep.error(), too_deep_message());
}

TEST(BookJson, RefusesDeepQuotationsAndRunsBuiltInMemory) {
  // Quotations within quotations, far deeper than any book.json could hold.
  Block quote = Block::Paragraph{};
  for (int i = 0; i < 3000; ++i) {
    Block::BlockQuote outer;
    outer.blocks.push_back(std::move(quote));
    quote = std::move(outer);
  }
  Book book(Metadata{.title = "T", .lang = "en"});
  book.sections.emplace_back().blocks.push_back(std::move(quote));
  EXPECT_FALSE(book_text(book, true).ok());

  std::vector<Inline> runs{Inline::Text{"x"}};
  for (int i = 0; i < 3000; ++i) {
    Inline::Strong strong;
    strong.content = std::move(runs);
    runs.clear();
    runs.emplace_back(std::move(strong));
  }
  json::StringSink sink;
  json::Writer w(sink, false);
  EXPECT_FALSE(write_inlines(w, runs).ok());
  EXPECT_EQ(plain_text(runs), "x");

  // Taken apart a level at a time: destroying 3,000 levels in one go needs more stack than
  // unoptimised test code has.
  for (auto& blocks = book.sections[0].blocks; !blocks.empty();) {
    auto* inner = std::get_if<Block::BlockQuote>(&blocks[0].value);
    std::vector<Block> next = inner != nullptr ? std::move(inner->blocks) : std::vector<Block>{};
    blocks = std::move(next);
  }
  while (!runs.empty()) {
    auto* inner = std::get_if<Inline::Strong>(&runs[0].value);
    std::vector<Inline> next = inner != nullptr ? std::move(inner->content) : std::vector<Inline>{};
    runs = std::move(next);
  }
}

TEST(BookJson, NestedListsCountTheirOuterDepth) {
  // runs at depth d: array d+1, text run object d+2.
  const std::vector<Inline> runs{Inline::Text{"x"}};
  json::StringSink sink;
  json::Writer w(sink, false);
  EXPECT_FALSE(write_inlines(w, runs, kMaxJsonDepth - 1).ok());
  EXPECT_TRUE(write_inlines(w, runs, kMaxJsonDepth - 2).ok());
}

}  // namespace
}  // namespace marrowleaf::model
