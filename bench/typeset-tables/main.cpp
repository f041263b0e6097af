// bench-typeset-tables: books whose one chapter is a table, made as a manuscript here, imported
// and typeset with the print PDF as the job thread does (no page count known beforehand), each
// run in a child process so that its time and peak memory (getrusage) stand alone:
// - word N: a two-column Word table of N rows of one line each;
// - merged N: the same with its first cell merged down all N rows;
// - pipe N: a Markdown pipe table of two columns and N rows;
// - wide-pipe N: a Markdown pipe table of 300 columns and N rows, cut to 64 columns;
// - wide-word N: a Word table of 200 columns and N rows whose first cell is merged down them
//   all, cut to 64 columns.
// Prints the growth of the Word table from 5,000 to 20,000 rows (target: at most 5x in time and
// memory). Arguments: [KIND ROWS...]...; none runs the default set (100,000 rows need some
// 80 s and 7 GB).
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "child_run.h"
#include "docx_package.h"
#include "import/docx.h"
#include "import/manuscript.h"
#include "typeset/engine_base.h"
#include "typeset/render_log.h"
#include "typeset/typeset.h"

namespace {

using namespace marrowleaf;

std::string para(const std::string& text, const std::string& ppr = "") {
  return "<w:p>" + (ppr.empty() ? "" : "<w:pPr>" + ppr + "</w:pPr>") + "<w:r><w:t>" + text + "</w:t></w:r></w:p>";
}

std::string cell(const std::string& body, const std::string& tcpr = "") {
  return "<w:tc>" + (tcpr.empty() ? "" : "<w:tcPr>" + tcpr + "</w:tcPr>") + body + "</w:tc>";
}

// A chapter heading, a paragraph, the table and a paragraph after it.
std::string word_book(const std::string& rows) {
  return bench::docx_package(para("Chapter One", "<w:pStyle w:val=\"Heading1\"/>") + para("The table went on.") +
                             "<w:tbl>" + rows + "</w:tbl>" + para("After the table."));
}

// The first cell of a row, merged down from the first row when `merged`.
std::string first_cell(std::size_t row, bool merged) {
  if (!merged) return cell(para("Row " + std::to_string(row)));
  return row == 0 ? cell(para("Merged"), "<w:vMerge w:val=\"restart\"/>") : cell("<w:p/>", "<w:vMerge/>");
}

std::string word_table(std::size_t rows, bool merged) {
  std::string out;
  for (std::size_t r = 0; r < rows; ++r) {
    out += "<w:tr>" + first_cell(r, merged) + cell(para("Value " + std::to_string(r * 7))) + "</w:tr>";
  }
  return word_book(out);
}

std::string wide_word_table(std::size_t rows) {
  std::string out;
  for (std::size_t r = 0; r < rows; ++r) {
    out += "<w:tr>" + first_cell(r, true);
    for (int c = 1; c < 200; ++c) out += cell(para("c" + std::to_string(c)));
    out += "</w:tr>";
  }
  return word_book(out);
}

std::string pipe_table(std::size_t rows, int columns) {
  std::string header = "|", delimiter = "|";
  for (int c = 0; c < columns; ++c) {
    header += " H" + std::to_string(c) + " |";
    delimiter += "---|";
  }
  std::string out = "Title: Tables\n\n# Chapter One\n\nThe table went on.\n\n" + header + "\n" + delimiter + "\n";
  for (std::size_t r = 0; r < rows; ++r) {
    out += "|";
    for (int c = 0; c < columns; ++c) out += " r" + std::to_string(r) + "c" + std::to_string(c) + " |";
    out += "\n";
  }
  return out + "\nAfter the table.\n";
}

int typeset_child(const std::string& kind, std::size_t rows) {
  std::optional<import::ImportOutcome> outcome;
  if (kind == "pipe" || kind == "wide-pipe") {
    auto got = import::read_markdown(pipe_table(rows, kind == "pipe" ? 2 : 300), {});
    if (got.ok()) outcome = std::move(got).value();
  } else {
    auto got = import::import_docx(kind == "wide-word" ? wide_word_table(rows) : word_table(rows, kind == "merged"));
    if (got.ok()) outcome = std::move(got).value();
  }
  if (!outcome) {
    std::printf("import failed");
    return 1;
  }
  const typeset::EngineBase& base = typeset::engine_base();
  auto out = typeset::typeset(base, outcome->book, outcome->pictures, false, model::Retailer::Kdp, std::nullopt, {});
  if (!out.ok()) {
    std::fprintf(stderr, "typeset failed:\n%s\n", typeset::render_log_text(out.error()).c_str());
    return 1;
  }
  if (!typeset::write_pdf(*out).ok()) return 1;
  std::printf("%5llu pages, %llu pass(es)", static_cast<unsigned long long>(out->document.page_count()),
              static_cast<unsigned long long>(out->passes));
  std::fflush(stdout);
  return 0;
}

struct Figure {
  double seconds = 0, megabytes = 0;
  bool ok = false;
};

Figure run(const std::string& kind, std::size_t rows) {
  std::printf("  %-9s %7zu rows: ", kind.c_str(), rows);
  std::fflush(stdout);
  const bench::ChildRun run = bench::run_in_child([&] { return typeset_child(kind, rows); });
  if (!run.started) {
    std::printf("could not run\n");
    return {};
  }
  Figure f;
  f.seconds = run.seconds;
  if (!run.ok) {
    std::printf(" FAILED after %.1f s\n", f.seconds);
    return f;
  }
  f.megabytes = run.megabytes;
  f.ok = true;
  std::printf(", %.1f s, peak %.0f MB\n", f.seconds, f.megabytes);
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::pair<std::string, std::size_t>> runs;
  std::string kind = "word";
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "word" || a == "merged" || a == "pipe" || a == "wide-pipe" || a == "wide-word") kind = a;
    else runs.emplace_back(kind, static_cast<std::size_t>(std::strtoull(argv[i], nullptr, 10)));
  }
  if (runs.empty()) {
    runs = {{"word", 5000}, {"word", 20000}, {"merged", 100000}, {"pipe", 20000}, {"wide-pipe", 50}, {"wide-word", 200}};
  }
  std::printf("typeset-tables: a table's chapter imported and typeset with its PDF, each in a fresh process\n");
  std::map<std::pair<std::string, std::size_t>, Figure> figures;
  bool ok = true;
  for (const auto& r : runs) {
    figures[r] = run(r.first, r.second);
    ok = figures[r].ok && ok;
  }
  const auto small = figures.find({"word", 5000}), large = figures.find({"word", 20000});
  if (small != figures.end() && large != figures.end() && small->second.ok && large->second.ok) {
    std::printf("growth 5,000 -> 20,000 Word rows: %.2fx time, %.2fx memory (target <= 5x)\n",
                large->second.seconds / small->second.seconds, large->second.megabytes / small->second.megabytes);
  }
  return ok ? 0 : 1;
}
