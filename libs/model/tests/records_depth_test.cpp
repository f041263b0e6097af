// The writers' depth limit against the JSON text reader: for books of many shapes and depths,
// the checked writer refuses exactly those whose unchecked text the reader refuses.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "model/book_json.h"
#include "model/json_text.h"
#include "records.h"

namespace marrowleaf::model {
namespace {

using Wrap = std::function<Block(Block)>;
using WrapRun = std::function<Inline(Inline)>;

// Lets a run stand where a block is needed; the footnote shape relies on it, as a footnote is
// itself a run.
Block paragraph(Inline run) {
  Block::Paragraph p;
  p.content.push_back(std::move(run));
  return p;
}

// A shape puts a block (or a run) inside one more level of nesting.
const std::pair<const char*, Wrap> kBlockShapes[] = {
    {"quote", [](Block b) { Block::BlockQuote q; q.blocks.push_back(std::move(b)); return Block(std::move(q)); }},
    {"list", [](Block b) { Block::List l; l.items.emplace_back().push_back(std::move(b)); return Block(std::move(l)); }},
    {"footnote", [](Block b) {
       Inline::Footnote f;
       f.blocks.push_back(std::move(b));
       return paragraph(std::move(f));
     }},
    {"cell", [](Block b) {
       // A cell's content is made of runs, so the block goes in by way of a footnote. The caption
       // and verse shapes take the same route.
       Inline::Footnote f;
       f.blocks.push_back(std::move(b));
       TableCell cell;
       cell.content.emplace_back(std::move(f));
       Table t;
       t.rows.emplace_back().push_back(std::move(cell));
       return Block(std::move(t));
     }},
    {"caption", [](Block b) {
       Inline::Footnote f;
       f.blocks.push_back(std::move(b));
       Block::Image i;
       i.caption.emplace().emplace_back(std::move(f));
       return Block(std::move(i));
     }},
    {"verse", [](Block b) {
       Inline::Footnote f;
       f.blocks.push_back(std::move(b));
       Block::Verse v;
       v.lines.emplace_back().emplace_back(std::move(f));
       return Block(std::move(v));
     }},
};

// These nest runs directly in runs, with no block between the levels.
const std::pair<const char*, WrapRun> kRunShapes[] = {
    {"strong", [](Inline r) { Inline::Strong s; s.content.push_back(std::move(r)); return Inline(std::move(s)); }},
    {"link", [](Inline r) { Inline::Link l; l.content.push_back(std::move(r)); return Inline(std::move(l)); }},
};

Book book_with_block(Block block) {
  Book book(Metadata{.title = "T", .lang = "en"});
  book.sections.emplace_back().blocks.push_back(std::move(block));
  return book;
}

// Whether the unchecked text of the book parses, and whether the checked writer writes it.
void expect_same_verdict(const Book& book, const std::string& what) {
  // The reader's own verdict is the yardstick, so no depth limit is written down here and the test
  // follows the reader if its limit moves. Both directions count: a book refused too early fails
  // as surely as one let through too late. Only the verdicts are compared, not the texts.
  json::StringSink unchecked;
  {
    json::Writer w(unchecked, false);
    write_json(w, book);
  }
  const bool parses = json::parse(unchecked.str()).ok();
  json::StringSink checked;
  json::Writer w(checked, false);
  EXPECT_EQ(write_book(w, book).ok(), parses) << what;
}

TEST(RecordsDepth, WriterRefusesExactlyWhatTheReaderRefuses) {
  for (const auto& [name, wrap] : kBlockShapes) {
    Block block = paragraph(Inline::Text{"x"});
    // Each round wraps the block of the round before, so n is the number of levels of this shape.
    // The book gets a copy, as the block is needed again for the next round. The range has to
    // reach past the reader's limit, or the two sides would merely agree on accepting.
    for (int n = 1; n <= 70; ++n) {
      block = wrap(std::move(block));
      expect_same_verdict(book_with_block(block), std::string(name) + " " + std::to_string(n));
    }
  }
  for (const auto& [name, wrap] : kRunShapes) {
    Inline run = Inline::LineBreak{};
    for (int n = 1; n <= 70; ++n) {
      run = wrap(std::move(run));
      expect_same_verdict(book_with_block(paragraph(run)), std::string(name) + " " + std::to_string(n));
      // An epigraph takes the run without a paragraph around it, so the same nesting is tried from
      // another starting depth.
      Book in_epigraph(Metadata{.title = "T", .lang = "en"});
      in_epigraph.sections.emplace_back().epigraph.emplace().text.push_back(run);
      expect_same_verdict(in_epigraph, std::string(name) + " epigraph " + std::to_string(n));
    }
  }
}

TEST(RecordsDepth, ValuesInMapsCountWhereTheyStand) {
  // In round n the value is an empty array inside n - 1 objects: round 3 has {"k":{"k":[]}}. A
  // round adds a single level of JSON, so more rounds are run than for the shapes above.
  json::Value value = json::Array{};
  for (int n = 1; n <= 130; ++n) {
    const std::string what = std::to_string(n);
    Book book(Metadata{.title = "T", .lang = "en"});
    book.extra.emplace("v", value);
    expect_same_verdict(book, "book extra " + what);
    // A fresh book each time, so that a value left from the place tried before cannot decide the
    // verdict.
    book = Book(Metadata{.title = "T", .lang = "en"});
    book.style.kinds["chapters"].emplace("v", value);
    // The value now stands in two places of one book, and the deeper of them settles whether the
    // text is refused. The table below does the same with a column and a cell.
    book.style.custom_theme.emplace().extra.emplace("v", value);
    expect_same_verdict(book, "style " + what);
    book = Book(Metadata{.title = "T", .lang = "en"});
    book.sections.emplace_back().style.emplace("v", value);
    expect_same_verdict(book, "section style " + what);
    Table table;
    table.columns.emplace_back().extra.emplace("v", value);
    table.rows.emplace_back().emplace_back().extra.emplace("v", value);
    expect_same_verdict(book_with_block(table), "table " + what);
    // This has to come last in the round: the value is moved from here, and the books above each
    // needed their own copy of it.
    value = json::Object{{"k", std::move(value)}};
  }
}

}  // namespace
}  // namespace marrowleaf::model
