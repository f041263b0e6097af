// bench-bridge-commands: commands from their argument text to their answer, through the
// dispatcher on the calling thread, on a generated 150,000-word book (best of several rounds):
// - book_apply of one edit-paragraph operation;
// - outline_get;
// - section_get of the longest chapter;
// - book_get, beside nlohmann::json dumping the same book in the same run, and the book's
//   JSON written alone.
#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "app_api/workspace.h"
#include "bridge/dispatch.h"
#include "bridge/stand_ins.h"
#include "generated_novel.h"
#include "model/book_json.h"
#include "model/identity.h"
#include "model/json_text.h"
#include "timing.h"

namespace {

using namespace marrowleaf;
namespace json = model::json;

struct Bridge : desktop::StateSet<desktop::NullLog> {
  desktop::InlineTaskRunner runner;

  // The command's answer text, its arguments parsed from `args` first.
  desktop::Answer call(const char* name, std::string_view args) {
    desktop::Answer answer;
    desktop::Call c{name, *json::parse(args), nullptr, [&](desktop::Answer a) { answer = std::move(a); }};
    desktop::invoke_handler(states, runner, c);
    return answer;
  }
};

}  // namespace

int main() {
  bench::NovelShape shape;
  shape.words = 150000;
  Bridge bridge;
  {
    model::ProjectFile file;
    file.book = bench::generated_novel(false, shape);
    app::install_project(bridge.backend.workspace, std::nullopt, std::move(file), true);
  }
  const model::Book& book = *bridge.backend.workspace.project->book;
  std::size_t longest = 0, first_paragraph = 0;
  for (std::size_t i = 0; i < book.sections.size(); ++i)
    if (book.sections[i].blocks.size() > book.sections[longest].blocks.size()) longest = i;
  for (std::size_t b = 0; b < book.sections[longest].blocks.size(); ++b) {
    if (book.sections[longest].blocks[b].is<model::Block::Paragraph>()) {
      first_paragraph = b;
      break;
    }
  }

  const int rounds = 20;
  std::size_t sink = 0, n = 0;
  auto check = [&](const desktop::Answer& a, const char* what) {
    if (a.kind != desktop::Answer::Kind::Json) {
      std::fprintf(stderr, "%s failed: %s\n", what, json::to_compact(a.error).c_str());
      std::exit(1);
    }
    sink += a.text.size();
  };
  const double edit = bench::best_seconds(rounds, [&] {
    const std::string args = "{\"ops\":[{\"type\":\"edit-paragraph\",\"at\":[" + std::to_string(longest) + "," +
                             std::to_string(first_paragraph) + "],\"content\":[{\"type\":\"text\",\"text\":\"typed " +
                             std::to_string(++n) + "\"}]}]}";
    check(bridge.call("book_apply", args), "book_apply");
  });
  const double outline = bench::best_seconds(rounds, [&] { check(bridge.call("outline_get", "{}"), "outline_get"); });
  const std::string section_args = "{\"index\":" + std::to_string(longest) + "}";
  const double section =
      bench::best_seconds(rounds, [&] { check(bridge.call("section_get", section_args), "section_get"); });

  // book_get is timed after the two dumps: the first answer of a megabyte that a run allocates
  // pays for the allocator fetching fresh pages in every round, whichever writer comes first.
  const nlohmann::json other = nlohmann::json::parse(model::book_to_compact_json(book));
  const double theirs = bench::best_seconds(rounds, [&] { sink += other.dump().size(); });
  const double alone = bench::best_seconds(rounds, [&] {
    json::StringSink out(128);
    {
      json::Writer w(out, false);
      (void)model::write_book(w, book);
    }
    sink += out.take().size();
  });

  const double book_get = bench::best_seconds(rounds, [&] { check(bridge.call("book_get", "{}"), "book_get"); });
  std::printf("bridge-commands: %zu sections, the longest %zu blocks\n", book.sections.size(),
              book.sections[longest].blocks.size());
  std::printf("  book_apply, one edit-paragraph    %9.3f ms (target <= 2)\n", edit * 1e3);
  std::printf("  outline_get                       %9.3f ms\n", outline * 1e3);
  std::printf("  section_get, longest chapter      %9.3f ms\n", section * 1e3);
  std::printf("  book_get %9.2f ms, nlohmann dump %9.2f ms: %.2fx (target <= 0.5x)\n", book_get * 1e3,
              theirs * 1e3, book_get / theirs);
  std::printf("  (the book's JSON alone %9.2f ms)\n", alone * 1e3);
  return sink == 0 ? 1 : 0;
}
