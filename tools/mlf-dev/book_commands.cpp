// mlf-dev commands of the book records: a new book's book.json, reading a book.json and
// writing it back pretty, and the plain text of a book's blocks.
#include <iostream>
#include <string>

#include "command.h"
#include "json_args.h"
#include "model/book_json.h"
#include "model/json_text.h"

using namespace marrowleaf;
using namespace marrowleaf::dev;

namespace {

// Writes the book as pretty text on stdout (no final line break, as in book.json).
int print_book(const model::Book& book) {
  model::json::StringSink sink;
  {
    model::json::Writer w(sink, true);
    auto status = model::write_book(w, book);
    if (!status) return fail(status.error());
  }
  std::cout << sink.str();
  return kOk;
}

// Reads the one FILE argument as a book; prints the parse or reader message on failure.
std::optional<model::Book> read_book_file(const char* name, const Args& args, int& status) {
  auto value = read_json_arg(name, args, status);
  if (!value) return std::nullopt;
  auto book = model::read_book(value.value());
  if (!book) {
    status = fail(book.error());
    return std::nullopt;
  }
  status = kOk;
  return std::move(book).value();
}

int book_new(const Args& args) {
  ArgReader reader(args);
  auto title = reader.option("title");
  auto lang = reader.option("lang");
  auto rest = reader.positional();
  if (!title || !rest || !rest->empty()) return usage_error("book-new");
  model::Metadata metadata;
  metadata.title = *title;
  metadata.lang = lang.value_or("en");
  return print_book(model::Book(std::move(metadata)));
}

int book_roundtrip(const Args& args) {
  int status;
  auto book = read_book_file("book-roundtrip", args, status);
  if (!book) return status;
  return print_book(*book);
}

std::string block_text(const model::Block& block);

std::string blocks_text(const std::vector<model::Block>& blocks) {
  std::string out;
  for (const auto& block : blocks) {
    if (!out.empty()) out += ' ';
    out += block_text(block);
  }
  return out;
}

// One line of text for a block: the runs it holds, nested blocks, lines, items and cells
// joined by spaces; breaks are empty. Books read from a file nest boundedly deep.
std::string block_text(const model::Block& block) {
  using B = model::Block;
  std::string out;
  const auto add = [&out](const std::string& piece) {
    if (piece.empty()) return;
    if (!out.empty()) out += ' ';
    out += piece;
  };
  if (const auto* p = block.get_if<B::Paragraph>()) add(model::plain_text(p->content));
  if (const auto* h = block.get_if<B::Heading>()) add(model::plain_text(h->content));
  if (const auto* q = block.get_if<B::BlockQuote>()) add(blocks_text(q->blocks));
  if (const auto* v = block.get_if<B::Verse>()) {
    for (const auto& line : v->lines) add(model::plain_text(line));
  }
  if (const auto* i = block.get_if<B::Image>()) {
    if (i->caption) add(model::plain_text(*i->caption));
  }
  if (const auto* l = block.get_if<B::List>()) {
    for (const auto& item : l->items) add(blocks_text(item));
  }
  if (const auto* t = block.get_if<model::Table>()) {
    for (const auto& row : t->rows) {
      for (const auto& cell : row) add(model::plain_text(cell.content));
    }
    if (t->caption) add(model::plain_text(*t->caption));
  }
  return out;
}

int plain_text(const Args& args) {
  int status;
  auto book = read_book_file("plain-text", args, status);
  if (!book) return status;
  for (const auto& section : book->sections) {
    for (const auto& block : section.blocks) std::cout << block_text(block) << "\n";
  }
  return kOk;
}

MLF_DEV_COMMAND("book-new", "--title T [--lang L]", "print the book.json of a new book", book_new);
MLF_DEV_COMMAND("book-roundtrip", "FILE", "read a book.json with the book reader and write it back pretty",
                book_roundtrip);
MLF_DEV_COMMAND("plain-text", "FILE", "print the plain text of every section's blocks, one block per line",
                plain_text);

}  // namespace
