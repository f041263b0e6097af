// mlf-dev page-quality: the page-quality figures and the page check of a book as JSON, from a
// folder of generated sources (as `mlf-dev generate` writes it, compiled once) or from a book,
// manuscript or project typeset through the whole typesetting run, as the export typesets it.
// A summary line of the page check goes to stderr.
#include <chrono>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <optional>

#include <fmt/format.h>

#include "book_input.h"
#include "command.h"
#include "layout_folder.h"
#include "model/json_text.h"
#include "page_notes.h"
#include "page_quality.h"
#include "page_quality_boxes.h"
#include "typeset/compile.h"
#include "typeset/engine_base.h"
#include "typeset/marks.h"
#include "typeset/typeset.h"

namespace marrowleaf::dev {
namespace {

namespace json = model::json;
using namespace marrowleaf::typeset;

// Writes two keys into an object the caller has already opened, so it must run between
// begin_object and end_object. The count is the length of the list, not the number of distinct
// pages: faults on pages 4, 4 and 9 give a count of 3 and the pages [4, 4, 9].
void count_and_pages(json::Writer& w, const std::vector<std::uint64_t>& pages) {
  w.key("count");
  w.number(std::uint64_t{pages.size()});
  w.key("pages");
  w.begin_array();
  for (std::uint64_t page : pages) w.number(page);
  w.end_array();
}

void figure(json::Writer& w, std::string_view key, const std::vector<std::uint64_t>& pages) {
  w.key(key);
  w.begin_object();
  count_and_pages(w, pages);
  w.end_object();
}

// A figure of the page check: its count, its pages (one entry per fault, indices from 0) and
// each fault with its page index, the number printed on that page and what `detail` writes.
template <typename Fault, typename Detail>
void faults(json::Writer& w, std::string_view key, const std::vector<Fault>& found,
            const std::vector<std::string>& printed, Detail detail) {
  std::vector<std::uint64_t> pages;
  for (const Fault& f : found) pages.push_back(f.page);
  w.key(key);
  w.begin_object();
  count_and_pages(w, pages);
  w.key("found");
  w.begin_array();
  for (const Fault& f : found) {
    w.begin_object();
    w.key("page");
    w.number(f.page);
    w.key("printed");
    w.string(f.page < printed.size() ? printed[f.page] : std::string());
    // The callback adds its own keys to the fault object that is still open here, so it must close
    // whatever it opens and leave this object to the loop.
    detail(f);
    w.end_object();
  }
  w.end_array();
  w.end_object();
}

// "2 overprints (pages 30, 31)": the count and the pages as printed, each once.
template <typename Fault>
std::string summary_part(std::string_view one, std::string_view many, const std::vector<Fault>& found,
                         const std::vector<std::string>& printed) {
  std::string text = fmt::format("{} {}", found.size(), found.size() == 1 ? one : many);
  std::string pages;
  std::optional<std::uint64_t> last;
  for (const Fault& f : found) {
    // An empty optional equals no page number, so the first fault's page is always taken, page 0
    // included. Only neighbours are compared, which is enough because the lists are in page order.
    // Faults on pages 4, 4 and 9, with page 4 printed as "1" and page 9 without a label, give "3
    // overprints (pages 1, #9)".
    if (last == f.page) continue;
    last = f.page;
    if (!pages.empty()) pages += ", ";
    // The "#" marks an index counted from 0, used when the page has no printed number, so that it
    // can't be mistaken for one.
    pages += f.page < printed.size() && !printed[f.page].empty() ? printed[f.page] : fmt::format("#{}", f.page);
  }
  return pages.empty() ? text : fmt::format("{} (pages {})", text, pages);
}

// The book's language as main.typ first sets it (`lang: "xx"`, in the book call of generated
// sources), for its patterns.
std::optional<PatternLang> book_language(std::string_view main) {
  const std::size_t at = main.find("lang: \"");
  if (at == std::string::npos) return std::nullopt;
  // The search text is 7 characters long, so the two letters start right after the opening quote.
  // The match guarantees that this offset lies within the text, and substr shortens the result if
  // fewer than two characters follow.
  return pattern_language(main.substr(at + 7, 2));
}

// What is measured: a compiled book with its page setup, and what the typesetting run adds.
struct Measured {
  // Held by reference: the document has to outlive this struct. Both callers keep it in a local
  // until report has returned.
  const Document& document;
  std::optional<PageSetup> setup;
  std::string main;  // the main.typ compiled
  std::vector<std::string> warnings;
  // This and the time below are set only for a book put through the typesetting run; for a folder
  // compiled once they stay empty and their keys are left out of the JSON.
  std::optional<std::uint64_t> passes;
  std::optional<double> typeset_ms;
};

int report(const Measured& m) {
  const LayoutMarks marks = read_marks(m.document);
  std::vector<std::uint64_t> displays;
  for (const LocatedElement& e : query_label(m.document, "vellar-display")) displays.push_back(e.page);
  const LayoutInput input{m.document, marks.tables, m.setup};
  const PageQuality q = measure_page_quality(input, marks, displays, book_language(m.main));
  const PageBoxes boxes = measure_page_boxes(input);
  const std::vector<std::string> printed = page_labels(m.document, marks.body_start);
  // One warning that layout_settled turns down is enough to make this false; a book without
  // warnings counts as converged.
  bool converged = true;
  for (const std::string& text : m.warnings) {
    if (!layout_settled(text)) converged = false;
  }
  // The writer lives in the block below, so it is gone before the sink's text is read.
  json::StringSink sink;
  {
    json::Writer w(sink, /*pretty=*/true);
    w.begin_object();
    w.key("pages");
    w.number(q.pages);
    w.key("converged");
    w.boolean(converged);
    if (m.passes) {
      w.key("passes");
      w.number(*m.passes);
    }
    if (m.typeset_ms) {
      w.key("typeset_ms");
      w.number_f64(std::round(*m.typeset_ms));
    }
    figure(w, "running_heads_of_two_lines", q.multi_line_heads);
    figure(w, "syllable_last_lines", q.syllable_last_lines);
    figure(w, "syllable_last_lines_of_long_paragraphs", q.long_syllable_last_lines);
    figure(w, "one_word_last_lines", q.one_word_last_lines);
    figure(w, "loose_lines", q.loose_lines);
    figure(w, "page_end_hyphens", q.page_end_hyphens);
    figure(w, "uneven_spreads", q.uneven_spreads);
    // The page check: each figure with its faults, page by page.
    faults(w, "overprints", boxes.overprints, printed, [&](const Overprint& o) {
      w.key("text");
      w.string(o.text);
      w.key("over");
      w.string(o.over);
      w.key("overlap_pt");
      w.begin_array();
      w.number_f64(std::round(o.width * 100) / 100);
      w.number_f64(std::round(o.height * 100) / 100);
      w.end_array();
    });
    const auto past = [&](const PastEdge& p) {
      w.key("text");
      w.string(p.text);
      w.key("edge");
      w.string(p.edge);
      w.key("by_pt");
      // Already rounded to hundredths by the page check. For the text block it counts from the end
      // of the tolerance, not from the edge: a 10 pt run is allowed 5 pt, so one reaching 6.2 pt
      // below the block is reported as 1.2.
      w.number_f64(p.by);
    };
    faults(w, "text_past_block", boxes.past_block, printed, past);
    faults(w, "text_past_trim", boxes.past_trim, printed, past);
    faults(w, "short_words_hyphenated_at_page_ends", boxes.short_word_breaks, printed, [&](const ShortWordBreak& b) {
      w.key("word");
      // The tail is empty when the next page has no line of the matching size, or when there is no
      // next page; the word then ends in the hyphen. The letter count leaves the hyphen out:
      // "to-gether" has 8.
      w.string(b.head + "-" + b.tail);
      w.key("letters");
      w.number(b.letters);
    });
    write_misplaced_notes(w, m.document);
    w.key("warnings");
    w.begin_object();
    w.key("count");
    w.number(std::uint64_t{m.warnings.size()});
    w.key("messages");
    w.begin_array();
    // Only the first line of each warning is listed, without the hints joined below it; a warning
    // of one line is kept whole, since substr accepts npos as a length.
    for (const std::string& text : m.warnings) w.string(text.substr(0, text.find('\n')));
    w.end_array();
    w.end_object();
    w.end_object();
  }
  std::cout << sink.str() << "\n";
  std::cerr << fmt::format(
      "page check, {} pages: {}; {}; {}; {}\n", q.pages, summary_part("overprint", "overprints", boxes.overprints, printed),
      summary_part("line past the text block", "lines past the text block", boxes.past_block, printed),
      summary_part("line past the trim", "lines past the trim", boxes.past_trim, printed),
      summary_part("short word hyphenated at a page end", "short words hyphenated at page ends",
                   boxes.short_word_breaks, printed));
  // Faults found do not change the exit code; a caller that wants to act on them has to read the
  // JSON.
  return kOk;
}

int from_sources(const std::string& dir, std::optional<std::string> setup_path) {
  if (!setup_path) {
    const std::string beside = (std::filesystem::path(dir) / "setup.json").string();
    std::error_code ec;
    // With the error code passed in, a path that can't be examined counts as no file instead of
    // throwing.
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
  const auto main = read_file((std::filesystem::path(dir) / "main.typ").string());
  // If main.typ can't be read, the empty text yields no language, and the figures are measured
  // without patterns.
  return report(Measured{*doc, setup, main.value_or(""), warnings, std::nullopt, std::nullopt});
}

int from_book(const std::string& path, const std::vector<std::string>& assets, const std::optional<model::PrintTarget>& target) {
  auto input = load_book_input(path, assets);
  if (!input) return kFailed;
  // A target from the command line replaces the book's own as a whole; the two are not merged
  // field by field.
  const model::PrintTarget used = target.value_or(input->target);
  // The time covers the typesetting run alone, not the loading of the book and its pictures.
  const auto start = std::chrono::steady_clock::now();
  auto output = typeset::typeset(engine_base(), input->book, input->pictures, used.bleed, used.retailer, std::nullopt, {});
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
  if (!output.ok()) {
    std::cerr << render_log_text(output.error());
    return kFailed;
  }
  // The run's warnings are one text: a line for each, its hints and trace indented below it.
  std::vector<std::string> warnings;
  // "a", "  hint", an empty line and "b" become two warnings, "a\n  hint" and "b". An indented
  // line with no warning before it starts one of its own. After the last line start passes the end
  // of the text, which ends the loop.
  for (std::size_t start = 0; start < output->warnings.size();) {
    std::size_t end = output->warnings.find('\n', start);
    if (end == std::string::npos) end = output->warnings.size();
    const std::string line = output->warnings.substr(start, end - start);
    if (line.starts_with("  ") && !warnings.empty()) {
      warnings.back() += "\n" + line;
    } else if (!line.empty()) {
      warnings.push_back(line);
    }
    start = end + 1;
  }
  return report(Measured{output->document, output->setup, output->sources.main, warnings, output->passes, took.count()});
}

int page_quality(const Args& args) {
  ArgReader reader(args);
  auto setup_path = reader.option("setup");
  const auto assets = reader.options("asset");
  std::optional<model::PrintTarget> target;
  if (!read_target_options(reader, target)) return kFailed;
  const auto rest = reader.positional();
  if (!rest || rest->size() != 1 || reader.bad()) return usage_error("page-quality");
  const std::string& input = rest->front();
  std::error_code ec;
  // A path that doesn't exist is no directory either, so it goes on to from_book, which reports
  // failure if the book can't be loaded.
  if (std::filesystem::is_directory(input, ec)) {
    // Options that the chosen way of measuring would not use are refused rather than ignored:
    // pictures and print target belong to the typesetting run, a setup file to a folder of
    // sources.
    if (!assets.empty() || target) return usage_error("page-quality");
    return from_sources(input, setup_path);
  }
  if (setup_path) return usage_error("page-quality");
  return from_book(input, assets, target);
}

MLF_DEV_COMMAND("page-quality",
                "SOURCE-DIR [--setup FILE] | BOOK.json|MANUSCRIPT|PROJECT [--asset ID=PATH]... [--retailer R] [--bleed]",
                "the page-quality figures and the page check of a book (generated sources compiled once, or a book "
                "typeset as the export does) as JSON, a summary line on stderr",
                page_quality);

}  // namespace
}  // namespace marrowleaf::dev
