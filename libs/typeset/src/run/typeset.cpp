// The typesetting run: resolve the design, compute the page setup, then generate, compile and
// measure until the page setup and the words broken at page ends settle.
#include "typeset/typeset.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <future>

#include <fmt/format.h>

#include "base/siphash.h"
#include "run/endings.h"
#include "run/note_moves.h"
#include "run/page_end_places.h"
#include "run/passes.h"
#include "run/predict.h"
#include "typeset/compile.h"
#include "typeset/design.h"
#include "typeset/engine_base.h"
#include "typeset/geometry.h"
#include "typeset/layout.h"
#include "typeset/memo_budget.h"
#include "typeset/pdf.h"
#include "typeset/sources.h"
#include "vellar_engine.h"

namespace marrowleaf::typeset {

namespace {

using StepClock = std::chrono::steady_clock;

std::chrono::nanoseconds elapsed_since(StepClock::time_point start) {
  const auto d = StepClock::now() - start;
  return d.count() < 0 ? std::chrono::nanoseconds{0}
                       : std::chrono::duration_cast<std::chrono::nanoseconds>(d);
}

constexpr int kMaxPageEndPasses = 4;

// A length mark's value as the engine writes it ("\"8.5pt\"", also mm, cm, in), in millimetres.
std::optional<double> length_mm(std::string_view json) {
  if (json.size() < 4 || json.front() != '"' || json.back() != '"') return std::nullopt;
  std::string_view text = json.substr(1, json.size() - 2);
  static constexpr std::pair<std::string_view, double> kUnits[] = {
      {"pt", 25.4 / 72}, {"mm", 1}, {"cm", 10}, {"in", 25.4}};
  for (const auto& [unit, factor] : kUnits) {
    if (!text.ends_with(unit)) continue;
    std::string_view number = text.substr(0, text.size() - unit.size());
    double value = 0;
    auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (ec != std::errc() || ptr != number.data() + number.size() || !std::isfinite(value))
      return std::nullopt;
    return value * factor;
  }
  return std::nullopt;
}

// A single picture a design value names that the book lacks or the engine cannot use counts
// as no picture for this run; the stored design stays as it is.
void drop_unusable_pictures(const EngineBase& base, const std::vector<model::Asset>& pictures,
                            ParamList& values) {
  for (auto& [name, value] : values) {
    auto* image = std::get_if<ImageValue>(&value);
    if (image == nullptr || !image->asset) continue;
    const model::Asset* found = nullptr;
    for (const auto& picture : pictures) {
      if (picture.id == *image->asset) {
        found = &picture;
        break;
      }
    }
    if (found == nullptr || base.load_picture(*found).unusable) image->asset.reset();
  }
}

// The largest hang (mm) set out on even and on odd page indexes.
std::pair<double, double> measured_hangs(const Document& document) {
  double inside = 0, outside = 0;
  for (const auto& hit : query_label(document, "vellar-hang")) {
    auto mm = length_mm(hit.element.value);
    if (!mm) continue;
    double& side = hit.page % 2 == 0 ? inside : outside;
    side = std::max(side, std::fabs(*mm));
  }
  return {inside, outside};
}

// The earlier result when its sources are the ones this pass would compile: the same sources,
// pictures and print target give the same document, and compiling them again would only be a
// hit at the top of the engine's memo cache.
std::optional<TypesetOutput> reuse_previous(const std::shared_ptr<const TypesetOutput>& previous,
                                            const Sources& sources) {
  if (!previous || previous->options.preview_window) return std::nullopt;
  const Sources& p = previous->sources;
  if (p.theme != sources.theme || p.params != sources.params || p.main != sources.main) return std::nullopt;
  TypesetOutput out = *previous;
  out.compile_time = std::chrono::nanoseconds{0};
  return out;
}

// Which book a run's layout answers belong to: the next run of the same book in the same design
// and trim starts from them, another book or trim from nothing.
std::uint64_t layout_key(const model::Book& book) {
  base::SipHash13 h;
  const auto add = [&h](std::string_view text) {
    const std::uint64_t size = text.size();
    h.update(std::string_view(reinterpret_cast<const char*>(&size), sizeof size));
    h.update(text);
  };
  add(book.metadata.title);
  for (const std::string& author : book.metadata.authors) add(author);
  add(book.metadata.lang);
  add(book.style.theme);
  add(fmt::format("{}x{}", book.style.trim.width_mm, book.style.trim.height_mm));
  return h.finish();
}

// The warning for text the generator had to break where it offered no break.
std::string unbroken_warning(const Sources& sources) {
  if (sources.unbroken_runs == 1) {
    return fmt::format("a run of text with no place to break a line is broken where it does not fit ({} characters)\n",
                       sources.longest_unbroken);
  }
  return fmt::format(
      "{} runs of text with no place to break a line are broken where they do not fit (the longest has {} characters)\n",
      sources.unbroken_runs, sources.longest_unbroken);
}

}  // namespace

std::optional<std::uint64_t> predicted_page_count(const EngineBase& base, const model::Book& book,
                                                  const std::vector<model::Asset>& pictures, bool bleed,
                                                  std::optional<model::Retailer> retailer) {
  auto resolved = resolve_design(book.style);
  if (!resolved.ok()) return std::nullopt;
  ResolvedDesign design = std::move(resolved).value();
  drop_unusable_pictures(base, pictures, design.values);
  return predict_pages(base, book, pictures, design, bleed, retailer);
}

Result<TypesetOutput, RenderLog> typeset(const EngineBase& base, const model::Book& book,
                                         const std::vector<model::Asset>& pictures, bool bleed,
                                         std::optional<model::Retailer> retailer,
                                         const TypesetAssumption& assumed, const TypesetOptions& options) {
  std::optional<std::uint64_t> assumed_pages = assumed.pages;
  const auto start = StepClock::now();
  auto resolved = resolve_design(book.style);
  if (!resolved.ok()) return err(*theme_error(resolved.error()).log);
  ResolvedDesign design = std::move(resolved).value();
  drop_unusable_pictures(base, pictures, design.values);
  // Without a count from an earlier run the first pass would be set up for no pages at all: a
  // long book then compiles a second time in the wider gutter it needs. A predicted count is
  // an assumption like any other: a wrong one costs a pass, never the right pages.
  if (!assumed_pages && !options.preview_window) {
    assumed_pages = predict_pages(base, book, pictures, design, bleed, retailer);
  }

  const float width = book.style.trim.width_mm, height = book.style.trim.height_mm;
  PageSetup used = page_geometry(design, bleed, retailer, assumed_pages.value_or(0), width, height);
  std::chrono::nanoseconds generate_time = elapsed_since(start);
  std::chrono::nanoseconds compile_time{0};

  const ParamValue* hyphenation = find_value(design.values, "hyphenation");
  const auto* hyphenation_choice = hyphenation ? std::get_if<ChoiceValue>(hyphenation) : nullptr;
  const bool page_end_checks =
      !hyphenation_choice || (hyphenation_choice->value != "off" && hyphenation_choice->value != "own");

  // Words the previous run of the book kept whole stay whole from the first pass on, so that a
  // book whose page ends did not change needs no page-end pass.
  std::vector<PageEndWord> protected_endings;
  if (page_end_checks) {
    for (const PageEndWord& word : assumed.endings) {
      if (std::find(protected_endings.begin(), protected_endings.end(), word) == protected_endings.end())
        protected_endings.push_back(word);
    }
  }
  std::vector<PageEndWord> found;  // the endings this run's page-end walks found
  std::vector<NoteRoom> note_rooms;  // notes whose text stood on a page before their mark
  std::optional<std::size_t> first_in_use;  // after the first compile whose page ends were read
  std::shared_ptr<PageTextCache> page_texts;  // what the last walk read of the kept document
  int page_end_passes = 0;
  std::uint64_t passes = 0;
  bool provisional = false;
  std::optional<TypesetOutput> kept;
  // Where a whole-book compile's layout iterations start: the answers of the layout before it
  // (the last pass's, for the first pass the book's last run's), whose sources differ from the
  // next ones in a few words or lines. The memo then keeps only each compile's last iteration,
  // the work a compile that starts from its answers finds again; the earlier iterations' work
  // (laid out from nothing or from answers that did not stand) goes at the next trim.
  const bool whole_book = !options.preview_window;
  const std::uint64_t book_key = layout_key(book);
  std::optional<Introspection> layout_start;
  if (whole_book) {
    if (assumed.previous && !assumed.previous->options.preview_window)
      layout_start = assumed.previous->document.introspection();
    else
      layout_start = kept_layout_answers(book_key);
  }
  // A document a pass no longer needs is freed beside the next compile, not before it.
  std::future<void> freed;
  // A superseded pass's memo is trimmed beside the next pass's sources.
  std::future<void> trimmed;
  // A whole-book pass whose layout did not settle is not compiled again at once (from nothing,
  // then without floats): its page ends are read as they stand, and the next pass starts from
  // its answers, which carries the layout on. Only the pass that would be the last makes the
  // retries, and is then compiled again with them.
  bool settle = !whole_book || options.single_pass;
  bool retried = false;  // the last compile made the retries an unsettled layout gets
  while (true) {
    const auto generate_start = StepClock::now();
    Sources sources = build_sources(book, design, used, options, protected_endings);
    if (!note_rooms.empty()) sources.main = with_note_rooms(std::move(sources.main), note_rooms);
    generate_time += elapsed_since(generate_start);
    // The previous pass's document is not needed any more beside its answers. Its pages are
    // shared with the memo, whose trim before the next compile lets go of the rest: freeing it
    // takes a tenth of a second for a long book, beside the compile.
    if (kept && whole_book) layout_start = kept->document.introspection();
    if (freed.valid()) freed.wait();
    if (trimmed.valid()) trimmed.wait();
    if (kept) {
      freed = std::async(std::launch::async, [old = std::move(*kept), texts = std::move(page_texts)]() mutable {
        texts.reset();
        [[maybe_unused]] TypesetOutput gone = std::move(old);
      });
    }
    kept.reset();
    page_texts.reset();
    if (!options.preview_window) kept = reuse_previous(assumed.previous, sources);
    retried = true;
    if (!kept) {
      const CompileKind kind = whole_book ? CompileKind::WholeBook : CompileKind::Window;
      const LayoutStart start{layout_start ? &*layout_start : nullptr, whole_book};
      retried = settle;
      auto compiled = settle ? compile_with_fallback(base, std::move(sources), pictures, kind, start)
                             : compile_once(base, std::move(sources), pictures, kind, start);
      if (!compiled.ok()) return err(std::move(compiled).error());
      kept = std::move(compiled).value();
    }
    // The pass that would end the run compiles again, with the retries, when it did not settle.
    const auto last_pass = [&] {
      if (retried || layout_settled(kept->warnings)) return true;
      settle = true;
      return false;
    };
    compile_time += kept->compile_time;
    ++passes;

    const std::uint64_t pages = kept->document.page_count();
    const PageSetup needed = page_geometry(design, bleed, retailer, pages, width, height);
    const auto [hang_inside, hang_outside] = measured_hangs(kept->document);
    const PassDecision decision = decide_pass(used, needed, hang_inside, hang_outside,
                                              PassState{passes == 1, assumed_pages.has_value()},
                                              options);
    if (decision.another_pass) {
      used = needed;
      // Other margins lay every page out anew: the memoised work of a pass in the old geometry
      // only takes memory beside the new one (half a gigabyte and more for a very long book).
      if (!options.preview_window) vellar_evict(0);
      continue;
    }
    provisional = decision.provisional;
    // Page-end passes: words broken at page ends are kept whole, and notes left a page before
    // their marks get room, in the next pass.
    if (provisional || page_end_passes >= kMaxPageEndPasses) {
      if (last_pass()) break;
      continue;
    }

    std::vector<PageEndWord> fresh;
    if (page_end_checks) {
      const std::optional<PageSetup> kept_setup = used;
      const LayoutInput walked{kept->document, kept->tables, kept_setup};
      page_texts = walked.texts;
      read_all_pages(walked);
      for (auto& word : placed_page_end_words(walked)) {
        if (std::find(protected_endings.begin(), protected_endings.end(), word) == protected_endings.end() &&
            std::find(fresh.begin(), fresh.end(), word) == fresh.end())
          fresh.push_back(std::move(word));
      }
    }
    const bool notes_moved = give_note_rooms(note_rooms, notes_apart(kept->document), pages);
    if (fresh.empty() && !notes_moved) {
      if (last_pass()) break;
      continue;
    }
    if (options.single_pass) {
      provisional = true;
      break;
    }
    protected_endings.insert(protected_endings.end(), fresh.begin(), fresh.end());
    found.insert(found.end(), fresh.begin(), fresh.end());
    ++page_end_passes;
    // What the passes before this one did and it did not use is superseded (superseded_memo_goes);
    // the trim goes through the memo's own account, so that the caller's trim after the run does
    // not age the last pass's work a second time.
    const std::size_t in_use = memory_in_use();
    if (superseded_memo_goes(in_use, first_in_use, memo_budget())) {
      trimmed = std::async(std::launch::async, [] { trim_memo(); });
    }
    if (!first_in_use) first_in_use = in_use;
  }

  // What the book's next run starts from: the endings this run found, and of those it was
  // given the ones whose word still stands at a page end (an edit can move a word away from the
  // foot of its page; the list does not grow for ever).
  // A provisional result hands on what it was given: the full run after it then generates the
  // same first sources and takes its document.
  std::vector<PageEndWord> kept_endings;
  if (provisional) {
    kept_endings = protected_endings;
  } else if (page_end_checks) {
    std::vector<PageEndWord> given;
    for (const PageEndWord& word : assumed.endings) {
      if (std::find(found.begin(), found.end(), word) == found.end()) given.push_back(word);
    }
    const std::optional<PageSetup> kept_setup = used;
    LayoutInput input{kept->document, kept->tables, kept_setup};
    if (page_texts) input.texts = page_texts;
    kept_endings = endings_at_page_ends(input, given);
    kept_endings.insert(kept_endings.end(), found.begin(), found.end());
  }

  if (whole_book) keep_layout_answers(book_key, kept->document.introspection());
  if (freed.valid()) freed.wait();
  TypesetOutput out = std::move(*kept);
  out.options = options;
  out.setup = used;
  out.setup.page_count = out.document.page_count();
  out.passes = passes;
  out.bleed = bleed;
  out.retailer = retailer;
  out.provisional = provisional;
  out.generate_time = generate_time;
  out.compile_time = compile_time;
  out.protected_endings = std::move(kept_endings);
  if (out.sources.unbroken_runs > 0) out.warnings.insert(0, unbroken_warning(out.sources));
  return out;
}

Result<std::string, RenderError> write_pdf(const TypesetOutput& output) {
  return write_pdf(output.document, output.sources);
}

std::vector<PlacementNote> picture_placements(const TypesetOutput& output) {
  std::vector<PlacementNote> out;
  // Every placed picture of the text leaves its record; a document without one (a book without
  // pictures) needs no walk over its pages.
  if (output.document.query("vellar-image").empty()) return out;
  for (const PictureFrame& frame : picture_frames(output.document, output.document.page_count()).frames) {
    if (auto note = placement_note(frame)) out.push_back(*note);
  }
  return out;
}

}  // namespace marrowleaf::typeset
