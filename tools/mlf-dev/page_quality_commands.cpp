// mlf-dev page-quality: compiles a folder of generated sources (as `mlf-dev generate` writes it)
// and prints the page-quality figures of the book as JSON.
#include <filesystem>
#include <iostream>

#include "command.h"
#include "layout_folder.h"
#include "model/json_text.h"
#include "page_notes.h"
#include "page_quality.h"
#include "typeset/marks.h"

namespace marrowleaf::dev {
namespace {

namespace json = model::json;
using namespace marrowleaf::typeset;

void figure(json::Writer& w, std::string_view key, const std::vector<std::uint64_t>& pages) {
  w.key(key);
  w.begin_object();
  w.key("count");
  w.number(std::uint64_t{pages.size()});
  w.key("pages");
  w.begin_array();
  for (std::uint64_t page : pages) w.number(page);
  w.end_array();
  w.end_object();
}

// The book's language as main.typ first sets it (`lang: "xx"`, in the book call of generated
// sources), for its patterns.
std::optional<PatternLang> book_language(const std::string& dir) {
  const auto main = read_file((std::filesystem::path(dir) / "main.typ").string());
  if (!main) return std::nullopt;
  const std::size_t at = main->find("lang: \"");
  if (at == std::string::npos) return std::nullopt;
  return pattern_language(std::string_view(*main).substr(at + 7, 2));
}

int page_quality(const Args& args) {
  ArgReader reader(args);
  auto setup_path = reader.option("setup");
  const auto rest = reader.positional();
  if (!rest || rest->size() != 1 || reader.bad()) return usage_error("page-quality");
  const std::string& dir = rest->front();
  if (!setup_path) {
    const std::string beside = (std::filesystem::path(dir) / "setup.json").string();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(beside, ec)) {
      return fail(dir + ": no setup.json (mlf-dev generate writes it), and no --setup FILE");
    }
    setup_path = beside;
  }
  const std::optional<PageSetup> setup = read_setup(*setup_path);
  if (!setup) return kFailed;
  const auto pictures = folder_pictures(dir);
  if (!pictures) return kFailed;
  std::vector<std::string> warnings;
  const auto doc = compile_folder(dir, *pictures, &warnings);
  if (!doc) return kFailed;
  const LayoutMarks marks = read_marks(*doc);
  std::vector<std::uint64_t> displays;
  for (const LocatedElement& e : query_label(*doc, "vellar-display")) displays.push_back(e.page);
  const LayoutInput input{*doc, marks.tables, setup};
  const PageQuality q = measure_page_quality(input, marks, displays, book_language(dir));
  bool converged = true;
  for (const std::string& text : warnings) {
    if (text.find("did not converge") != std::string::npos) converged = false;
  }
  json::StringSink sink;
  {
    json::Writer w(sink, /*pretty=*/true);
    w.begin_object();
    w.key("pages");
    w.number(q.pages);
    w.key("converged");
    w.boolean(converged);
    figure(w, "running_heads_of_two_lines", q.multi_line_heads);
    figure(w, "syllable_last_lines", q.syllable_last_lines);
    figure(w, "syllable_last_lines_of_long_paragraphs", q.long_syllable_last_lines);
    figure(w, "one_word_last_lines", q.one_word_last_lines);
    figure(w, "loose_lines", q.loose_lines);
    figure(w, "page_end_hyphens", q.page_end_hyphens);
    figure(w, "uneven_spreads", q.uneven_spreads);
    write_misplaced_notes(w, *doc);
    w.key("warnings");
    w.begin_object();
    w.key("count");
    w.number(std::uint64_t{warnings.size()});
    w.key("messages");
    w.begin_array();
    for (const std::string& text : warnings) w.string(text.substr(0, text.find('\n')));
    w.end_array();
    w.end_object();
    w.end_object();
  }
  std::cout << sink.str() << "\n";
  return kOk;
}

MLF_DEV_COMMAND("page-quality", "SOURCE-DIR [--setup FILE]",
                "compile generated sources and print the book's page-quality figures as JSON", page_quality);

}  // namespace
}  // namespace marrowleaf::dev
