// bench-codec: the command bridge's codecs on a generated 150,000-word book, beside
// nlohmann::json on the same text in the same run (best of several rounds):
// - an "ops" argument of insert-block operations carrying every paragraph of the book (five
//   times over, about 5 MB), parsed and read as the dispatcher reads it (taken apart), against
//   nlohmann parsing it;
// - write_section over every section, against nlohmann dumping the same sections;
// - the book_get answer (the book's compact JSON), against nlohmann dumping the same tree;
// - a book_apply of 2,000 edit-paragraph operations, parsed and read, against nlohmann parsing it.
#include <cstdio>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "bridge/codecs/args_read.h"
#include "bridge/codecs/values_write.h"
#include "generated_novel.h"
#include "model/book_json.h"
#include "model/json_text.h"
#include "timing.h"

namespace {

using namespace marrowleaf;
namespace json = model::json;

std::string compact(const json::Value& v) {
  json::StringSink sink;
  {
    json::Writer w(sink, false);
    w.value(v);
  }
  return sink.str();
}

void row(const char* name, double ours, double theirs, double target) {
  std::printf("  %-34s %9.2f ms %9.2f ms   %.2fx (target <= %.1fx)\n", name, ours * 1e3, theirs * 1e3,
              ours / theirs, target);
}

}  // namespace

int main() {
  bench::NovelShape shape;
  shape.words = 150000;
  const model::Book book = bench::generated_novel(false, shape);
  json::StringSink book_sink;
  {
    json::Writer w(book_sink, false);
    (void)model::write_book(w, book);
  }
  const std::string book_text = book_sink.str();
  const json::Value tree = *json::parse(book_text);

  // The insert-block operations, five rounds over every paragraph.
  json::Array ops, edits;
  const json::Array& sections = tree.find("sections")->as_array();
  for (int round = 0; round < 5; ++round) {
    for (std::size_t s = 0; s < sections.size(); ++s) {
      const json::Array& blocks = sections[s].find("blocks")->as_array();
      for (std::size_t b = 0; b < blocks.size(); ++b) {
        json::Object op;
        op.emplace("type", json::Value("insert-block"));
        json::Object at;
        at.emplace("section", json::Value(static_cast<std::uint64_t>(s)));
        at.emplace("block", json::Value(static_cast<std::uint64_t>(b)));
        op.emplace("at", json::Value(std::move(at)));
        op.emplace("block", blocks[b]);
        if (round == 0 && edits.size() < 2000 && blocks[b].find("content") != nullptr) {
          json::Object edit;
          edit.emplace("type", json::Value("edit-paragraph"));
          json::Array where;
          where.push_back(json::Value(static_cast<std::uint64_t>(s)));
          where.push_back(json::Value(static_cast<std::uint64_t>(b)));
          edit.emplace("at", json::Value(std::move(where)));
          edit.emplace("content", *blocks[b].find("content"));
          edits.push_back(json::Value(std::move(edit)));
        }
        ops.push_back(json::Value(std::move(op)));
      }
    }
  }
  const std::string ops_text = compact(json::Value(std::move(ops)));
  const std::string edits_text = compact(json::Value(std::move(edits)));
  std::printf("codec: book.json %zu bytes; ops argument %zu bytes; 2,000 edits %zu bytes\n", book_text.size(),
              ops_text.size(), edits_text.size());

  std::size_t sink = 0;
  const int rounds = 5;
  auto read_args = [&](const std::string& text) {
    auto parsed = json::parse(text);
    auto read = desktop::read_parsed_ops(std::move(*parsed));
    sink += read.ok() ? read->size() : 0;
  };
  const double ops_ours = bench::best_seconds(rounds, [&] { read_args(ops_text); });
  const double ops_theirs = bench::best_seconds(rounds, [&] { sink += nlohmann::json::parse(ops_text).size(); });
  const double edits_ours = bench::best_seconds(rounds, [&] { read_args(edits_text); });
  const double edits_theirs = bench::best_seconds(rounds, [&] { sink += nlohmann::json::parse(edits_text).size(); });

  const nlohmann::json other = nlohmann::json::parse(book_text);
  const double sections_ours = bench::best_seconds(rounds, [&] {
    for (const model::Section& section : book.sections) {
      auto text = desktop::write_section(section);
      sink += text.ok() ? text->size() : 0;
    }
  });
  const double sections_theirs = bench::best_seconds(rounds, [&] {
    for (const auto& section : other["sections"]) sink += section.dump().size();
  });
  const double book_ours = bench::best_seconds(rounds, [&] {
    json::StringSink out;
    {
      json::Writer w(out, false);
      (void)model::write_book(w, book);
    }
    sink += out.str().size();
  });
  const double book_theirs = bench::best_seconds(rounds, [&] { sink += other.dump().size(); });

  std::printf("  %-34s %12s %12s\n", "", "marrowleaf", "nlohmann");
  row("ops argument: parse + read_ops", ops_ours, ops_theirs, 0.5);
  row("write_section of every section", sections_ours, sections_theirs, 0.5);
  row("book_get answer (compact book)", book_ours, book_theirs, 0.5);
  row("2,000 edit-paragraph ops read", edits_ours, edits_theirs, 1.5);
  return sink == 0 ? 1 : 0;
}
