// Predicting the page count before the first pass. The book's text is weighed by the size of
// its compact JSON, section by section; a rough weight per page, from the text block and the
// body size, tells whether the count could fall into more than one step of the gutter table;
// only then is a window of a few sections typeset and its pages per weight taken for the book.
#include "run/predict.h"

#include <algorithm>
#include <cmath>

#include "model/block.h"
#include "model/identity.h"
#include "model/inline.h"
#include "run/passes.h"
#include "typeset/geometry.h"
#include "typeset/typeset.h"

namespace marrowleaf::typeset {

namespace {

// The first page count of each step of the gutter table of the page geometry: a count in
// a step gives the same page setup as any other count of that step.
constexpr std::uint64_t kStepStarts[] = {0, 151, 301, 501, 701, 829};

// Characters of running text, roughly: a character's width and the distance of lines, in body
// sizes; the rough range runs from the count they give divided by the spread to it multiplied.
constexpr double kCharWidth = 0.47;
constexpr double kLeading = 1.3;
constexpr double kRoughSpread = 1.6;

// The sample: at most this share of the book's weight, in at most three sections; a book whose
// smallest fitting section weighs more than kLargestSample of it is not sampled.
constexpr double kSampleShare = 0.02;
constexpr double kLargestSample = 0.08;
constexpr std::size_t kSampleSections = 3;

// Pages a section takes whatever its text: a part's page and the page behind it, a dedication,
// an epigraph page; the pages before the first section (half-title, title, copyright).
constexpr double kPagesPerPlainSection = 2;
constexpr double kFrontPages = 4;
constexpr double kContentsLinesPerPage = 30;

// A title's character takes the room of several of running text: a chapter's or a part's title
// is set at about one and a half times the body size, in short centred lines that are never
// hyphenated; the book's title twice, on the half title and on the title page at twice the size.
constexpr double kTitleWeight = 4.5;
constexpr double kBookTitleWeight = 8;
constexpr double kSubtitleWeight = 2;

// A table row, in body lines: its cells' text at the table's smaller size shares the text width,
// and every line of the row comes with the padding above and below it.
constexpr double kTableSize = 0.9;
constexpr double kRowLines = 1.15;

bool same_generation(const PageSetup& a, const PageSetup& b) {
  return same_layout(a, b) && std::fabs(a.hang_inside - b.hang_inside) <= kSetupTolerance &&
         std::fabs(a.hang_outside - b.hang_outside) <= kSetupTolerance;
}

// Sections whose pages grow with their text: the body and the matter around it, parts aside.
bool weighed(const model::Section& s) {
  return s.kind >= model::SectionKind::Foreword && s.kind != model::SectionKind::Part;
}

// Sections the generator writes no pages of its own for (the metadata pages stand for them).
bool pageless(const model::Section& s) {
  return s.kind == model::SectionKind::HalfTitle || s.kind == model::SectionKind::TitlePage ||
         s.kind == model::SectionKind::Copyright || s.kind == model::SectionKind::TableOfContents;
}

// A section's text in characters of running text: every character of the text, and for each
// block the room it takes beyond its characters (a paragraph's last line half empty on the
// average, a verse line a line however short it is, a table row a little more, headings and
// breaks a few lines). Footnotes count at their smaller size. Walked with a stack of its own, never by
// recursion.
double section_weight(const model::Section& s, double line) {
  struct Work {
    const std::vector<model::Block>* blocks = nullptr;
    const std::vector<model::Inline>* inlines = nullptr;
    double factor = 1;
  };
  constexpr double kFootnoteFactor = 0.7;
  double w = s.title ? kTitleWeight * static_cast<double>(s.title->size()) + 4 * line : 0;
  std::vector<Work> stack;
  if (s.epigraph) {
    w += 2 * line + (s.epigraph->attribution ? static_cast<double>(s.epigraph->attribution->size()) : 0);
    stack.push_back({nullptr, &s.epigraph->text, 1});
  }
  stack.push_back({&s.blocks, nullptr, 1});
  while (!stack.empty()) {
    const Work work = stack.back();
    stack.pop_back();
    const double f = work.factor;
    if (work.inlines) {
      for (const model::Inline& run : *work.inlines) {
        std::visit(
            [&](const auto& v) {
              using T = std::decay_t<decltype(v)>;
              if constexpr (std::is_same_v<T, model::Inline::Text>) {
                w += f * static_cast<double>(v.text.size());
              } else if constexpr (std::is_same_v<T, model::Inline::Footnote>) {
                w += f * kFootnoteFactor * line / 2;
                stack.push_back({&v.blocks, nullptr, f * kFootnoteFactor});
              } else if constexpr (std::is_same_v<T, model::Inline::LineBreak>) {
                w += f * line / 2;
              } else {
                stack.push_back({nullptr, &v.content, f});
              }
            },
            run.value);
      }
      continue;
    }
    for (const model::Block& block : *work.blocks) {
      std::visit(
          [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, model::Block::Paragraph>) {
              w += f * line / 2;
              stack.push_back({nullptr, &v.content, f});
            } else if constexpr (std::is_same_v<T, model::Block::Heading>) {
              w += f * 2 * line;
              stack.push_back({nullptr, &v.content, f});
            } else if constexpr (std::is_same_v<T, model::Block::SceneBreak>) {
              w += f * 2 * line;
            } else if constexpr (std::is_same_v<T, model::Block::BlockQuote>) {
              w += f * line;
              stack.push_back({&v.blocks, nullptr, f});
            } else if constexpr (std::is_same_v<T, model::Block::Verse>) {
              w += f * line;
              for (const auto& verse_line : v.lines) {
                std::uint64_t chars = 0;
                for (const model::Inline& run : verse_line) {
                  if (const auto* text = run.get_if<model::Inline::Text>()) chars += text->text.size();
                }
                w += f * std::max(1.0, std::ceil(static_cast<double>(chars) / line)) * line;
              }
            } else if constexpr (std::is_same_v<T, model::Block::Image>) {
              w += f * 10 * line;
              if (v.caption) stack.push_back({nullptr, &*v.caption, f});
            } else if constexpr (std::is_same_v<T, model::Block::List>) {
              for (const auto& item : v.items) stack.push_back({&item, nullptr, f});
            } else if constexpr (std::is_same_v<T, model::Table>) {
              w += f * 2 * line;
              for (const auto& row : v.rows) {
                // The row's text shares the line; a cell takes a line for each of its line breaks.
                std::uint64_t chars = 0;
                std::uint64_t tallest = 1;
                for (const model::TableCell& cell : row) {
                  chars += model::plain_text(cell.content).size();
                  std::uint64_t lines = 1;
                  for (const model::Inline& run : cell.content) lines += run.get_if<model::Inline::LineBreak>() ? 1 : 0;
                  tallest = std::max(tallest, lines);
                }
                const double shared = std::ceil(kTableSize * static_cast<double>(chars) / line);
                w += f * kRowLines * std::max(static_cast<double>(tallest), shared) * line;
              }
              if (v.caption) stack.push_back({nullptr, &*v.caption, f});
            } else {
              w += f * 10 * line;  // a page break: half a page on the average
            }
          },
          block.value);
    }
  }
  return w;
}

double text_width(const PageSetup& s) { return s.width_mm - s.margin_inside - s.margin_outside; }
double text_height(const PageSetup& s) { return std::max(1.0, s.height_mm - s.margin_top - s.margin_bottom); }

double body_size(const ResolvedDesign& design) {
  double body = 11;
  if (const auto* v = find_value(design.values, "body-size")) {
    if (const auto* len = std::get_if<LengthValue>(v); len && len->unit == LengthUnit::Pt && len->value > 0)
      body = len->value;
  }
  return body;
}

struct Weights {
  std::vector<double> of;  // per section; 0 for sections not weighed
  double total = 0;
  double fixed = kFrontPages;     // pages that do not grow with the text
  double titles = 0;              // the book's title and subtitle on the front pages
};

Weights weigh(const model::Book& book, double line) {
  Weights w;
  w.of.assign(book.sections.size(), 0);
  std::size_t contents_lines = 0;
  for (std::size_t i = 0; i < book.sections.size(); ++i) {
    const model::Section& s = book.sections[i];
    if (s.kind >= model::SectionKind::Foreword) ++contents_lines;
    if (pageless(s)) continue;
    if (!weighed(s)) {
      w.fixed += kPagesPerPlainSection;
      continue;
    }
    w.of[i] = section_weight(s, line);
    w.total += w.of[i];
  }
  w.fixed += 2 * std::ceil(static_cast<double>(contents_lines) / kContentsLinesPerPage / 2);
  w.titles = kBookTitleWeight * static_cast<double>(book.metadata.title.size()) +
             kSubtitleWeight * static_cast<double>(book.metadata.subtitle ? book.metadata.subtitle->size() : 0);
  return w;
}

struct Sample {
  std::uint64_t first = 0, last = 0;
  double weight = 0;
};

// Consecutive weighed sections from the middle of the book's weight on, as few as reach the
// sample's share; none when the book has no weighed section or the sample would be too large.
// A sample of less than a page's text (`least`) is none too: its pages are its opener's.
std::optional<Sample> pick_sample(const Weights& w, double least) {
  if (w.total == 0) return std::nullopt;
  double seen = 0;
  std::size_t start = 0;
  while (start < w.of.size() && (w.of[start] == 0 || seen + w.of[start] <= w.total / 2)) seen += w.of[start++];
  if (start == w.of.size()) return std::nullopt;
  const double share = kSampleShare * w.total;
  Sample s{start, start, w.of[start]};
  // The smallest of the next few sections, when the first is larger than the share allows.
  for (std::size_t i = start + 1; i < w.of.size() && i < start + 8 && s.weight > share; ++i) {
    if (w.of[i] >= least && w.of[i] < s.weight) s = Sample{i, i, w.of[i]};
  }
  while (s.last + 1 < w.of.size() && s.last - s.first + 1 < kSampleSections && w.of[s.last + 1] != 0 &&
         s.weight + w.of[s.last + 1] <= share) {
    s.weight += w.of[++s.last];
  }
  if (s.weight > kLargestSample * w.total || s.weight < least) return std::nullopt;
  return s;
}

bool recto_starts(const ResolvedDesign& design) {
  const ParamValue* start = book_param(design, "chapter-start");
  const auto* choice = start ? std::get_if<ChoiceValue>(start) : nullptr;
  return choice == nullptr || choice->value == "recto";
}

// How far down the page its body text reaches (0 to 1); none for a page without body text.
std::optional<double> page_fill(const TypesetOutput& window, std::size_t page) {
  const Document& doc = window.document;
  const PageSetup& setup = window.setup;
  constexpr double kPtPerMm = 72 / 25.4;
  const auto size = doc.page_size(page);
  if (!size) return std::nullopt;
  // A page with bleed is larger than the trim by the same amount above and below.
  const double offset = std::max(0.0, (size->second - setup.height_mm * kPtPerMm) / 2);
  const double top = offset + setup.margin_top * kPtPerMm;
  const double bottom = offset + (setup.height_mm - setup.margin_bottom) * kPtPerMm;
  if (!(bottom > top)) return std::nullopt;
  double last = -1;
  for (const PageTextRun& run : doc.text_runs(page)) {
    if (run.y >= top && run.y <= bottom + 1 && run.text.find_first_not_of(" \u00A0") != std::string::npos)
      last = std::max(last, run.y);
  }
  if (last < 0) return std::nullopt;
  return std::min(1.0, (last - top) / (bottom - top));
}

// The pages the text of the window's sections fills: for each, the pages from its start to its
// last page with body text, that page counted as far down as its text reaches. Blank pages
// after a section, and the page where the section after the window would start, do not count.
std::optional<double> filled_pages(const TypesetOutput& window) {
  std::vector<std::size_t> starts;
  for (const auto& [section, page] : window.section_pages) starts.push_back(page);
  std::sort(starts.begin(), starts.end());
  starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
  if (starts.empty()) return std::nullopt;
  double filled = 0;
  bool any = false;
  for (std::size_t i = 0; i < starts.size(); ++i) {
    const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : window.document.page_count();
    for (std::size_t page = end; page-- > starts[i];) {
      if (const auto fill = page_fill(window, page)) {
        filled += static_cast<double>(page - starts[i]) + *fill;
        any = true;
        break;
      }
    }
  }
  if (!any) return std::nullopt;
  return filled;
}

std::uint64_t to_count(double pages) {
  if (!(pages > 1)) return 1;
  return static_cast<std::uint64_t>(std::min(pages, 1e9) + 0.5);
}

}  // namespace

std::optional<std::uint64_t> predict_pages(const EngineBase& base, const model::Book& book,
                                           const std::vector<model::Asset>& pictures,
                                           const ResolvedDesign& design, bool bleed,
                                           std::optional<model::Retailer> retailer) {
  const float width = book.style.trim.width_mm, height = book.style.trim.height_mm;
  auto setup_for = [&](std::uint64_t pages) { return page_geometry(design, bleed, retailer, pages, width, height); };
  std::vector<PageSetup> steps;
  for (std::uint64_t start : kStepStarts) steps.push_back(setup_for(start));
  auto step_of = [&](std::uint64_t pages) {
    std::size_t i = 0;
    while (i + 1 < std::size(kStepStarts) && pages >= kStepStarts[i + 1]) ++i;
    return i;
  };
  bool all_same = true;
  for (const PageSetup& s : steps) all_same = all_same && same_generation(s, steps[0]);
  if (all_same) return std::nullopt;

  // Characters per line and lines per page of the body text, roughly: a character half the
  // body size wide on the average, lines 1.3 body sizes apart.
  constexpr double kMmPerPt = 25.4 / 72;
  const double body = body_size(design);
  const double line = std::max(10.0, text_width(steps[0]) / (kCharWidth * body * kMmPerPt));
  const double lines = std::max(5.0, text_height(steps[0]) / (kLeading * body * kMmPerPt));
  const Weights w = weigh(book, line);
  const bool recto = recto_starts(design);
  // The pages of the book when each weighed section's text fills `per_weight` pages per
  // character: every section ends on a page of its own, and with recto starts on an even count
  // of pages.
  auto pages_for = [&](double per_weight) {
    // The front pages hold a title of a few lines; a longer one takes pages of its own.
    double pages = w.fixed + std::max(0.0, std::ceil(std::min(w.titles * per_weight, 1e9)) - 1);
    for (double weight : w.of) {
      if (weight == 0) continue;
      const double x = std::max(1.0, std::ceil(std::min(weight * per_weight, 1e9) - 0.02));
      pages += recto ? 2 * std::ceil(x / 2) : x;
    }
    return to_count(pages);
  };
  const double per_weight = 1 / (line * lines);
  const std::uint64_t rough = pages_for(per_weight);
  const std::size_t low = step_of(pages_for(per_weight / kRoughSpread));
  const std::size_t high = step_of(pages_for(per_weight * kRoughSpread));
  bool straddles = false;
  for (std::size_t i = low; i <= high; ++i) straddles = straddles || !same_generation(steps[i], steps[low]);
  if (!straddles) return rough;

  const std::optional<Sample> sample = pick_sample(w, line * lines);
  if (!sample) return rough;
  TypesetOptions options;
  options.preview_window = PreviewWindow{sample->first, sample->last, 1};
  options.single_pass = true;
  auto window = typeset(base, book, pictures, bleed, retailer, TypesetAssumption{rough, {}, nullptr}, options);
  if (!window.ok() || window->document.page_count() == 0) return rough;
  const std::optional<double> filled = filled_pages(*window);
  if (!filled) return rough;
  // Pages per character in the window's text width; another step's margins change the width,
  // and the lines (so the pages) with it.
  const double rate = *filled / sample->weight;
  const double sampled_width = text_width(window->setup);
  auto estimate_for = [&](double width) { return pages_for(rate * sampled_width / std::max(width, 1.0)); };
  std::uint64_t estimate = estimate_for(sampled_width);
  for (int round = 0; round < 3; ++round) estimate = estimate_for(text_width(steps[step_of(estimate)]));
  return estimate;
}

}  // namespace marrowleaf::typeset
