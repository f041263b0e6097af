// One compile of the generated sources and what is read back from the document: page labels,
// section starts, table spans, the length of the contents, the engine's warnings.
#include "typeset/compile.h"

#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <fmt/format.h>
#if defined(__SANITIZE_ADDRESS__)
#define MLF_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MLF_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(MLF_ADDRESS_SANITIZER)
#include <sanitizer/allocator_interface.h>
#endif

#include "base/siphash.h"
#include "typeset/marks.h"
#include "typeset/engine_base.h"
#include "typeset/memo_budget.h"
#include "typeset/sources.h"
#include "typeset/theme.h"
#include "typeset/world.h"
#include "vellar_engine.h"

namespace marrowleaf::typeset {

namespace {

using Clock = std::chrono::steady_clock;

std::chrono::nanoseconds since(Clock::time_point start) {
  const auto d = Clock::now() - start;
  return d.count() < 0 ? std::chrono::nanoseconds{0}
                       : std::chrono::duration_cast<std::chrono::nanoseconds>(d);
}

// What the engine's memo cache (one per process) is owed since its last trim. Entries age by
// one with each trim and are dropped past age 1, so a trim belongs after the work whose entries
// the next compile should find: after a whole book's compile, never after a repeat of the same
// sources (a top-level hit renews none of the entries under it, so trimming then would drop
// every page and paragraph layout), and after a window's compile only past the memory budget.
struct MemoDebt {
  std::mutex lock;
  MemoTrim owed = MemoTrim::None;
  std::uint64_t last_whole_book = 0;  // hash of the sources of the last whole-book compile
  std::uint64_t answers_book = 0;     // the book whose layout answers are kept
  std::optional<Introspection> answers;
};

MemoDebt& memo_debt() {
  static MemoDebt* debt = new MemoDebt();  // lives to the end of the process, as the cache does
  return *debt;
}

std::uint64_t sources_hash(const Sources& sources) {
  base::SipHash13 h;
  for (const std::string* text : {&sources.theme, &sources.params, &sources.main}) {
    const std::uint64_t size = text->size();
    h.update(std::string_view(reinterpret_cast<const char*>(&size), sizeof size));
    h.update(*text);
  }
  return h.finish();
}

void note_compile(const Sources& sources, CompileKind kind) {
  MemoDebt& debt = memo_debt();
  if (kind == CompileKind::Window) {
    std::lock_guard guard(debt.lock);
    if (debt.owed == MemoTrim::None) debt.owed = MemoTrim::OverBudget;
    return;
  }
  const std::uint64_t hash = sources_hash(sources);
  std::lock_guard guard(debt.lock);
  if (hash == debt.last_whole_book) return;
  debt.last_whole_book = hash;
  debt.owed = MemoTrim::Full;
}

std::string diagnostics_text(const GeneratedSources& sources,
                             const std::vector<EngineDiagnostic>& all, bool errors) {
  std::vector<EngineDiagnostic> picked;
  for (const auto& d : all) {
    if (d.error == errors) picked.push_back(d);
  }
  return engine_diagnostics_text(sources, picked);
}

}  // namespace

// Read from the kernel's one-line account: microseconds, where counting the allocator's blocks
// takes a few hundredths of a second on a long book.
std::size_t memory_resident() {
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (f == nullptr) return 0;
  unsigned long long size = 0, resident = 0;
  const int read = std::fscanf(f, "%llu %llu", &size, &resident);
  std::fclose(f);
  const long page = sysconf(_SC_PAGESIZE);
  return read == 2 && page > 0 ? static_cast<std::size_t>(resident) * static_cast<std::size_t>(page) : 0;
}

std::size_t memory_in_use() {
#if defined(MLF_ADDRESS_SANITIZER)
  return __sanitizer_get_current_allocated_bytes();  // the sanitizer's allocator serves every block
#else
  const struct mallinfo2 heap = mallinfo2();
  return heap.uordblks + heap.hblkhd;
#endif
}

bool memory_in_use_past(std::size_t budget) {
  // Memory in use is resident unless it was swapped out (and then presses on no memory) or never
  // touched: the resident memory is the cheap test first, the count of the blocks the true one.
  return memory_resident() > budget && memory_in_use() > budget;
}

MemoTrim owed_memo_trim() {
  MemoDebt& debt = memo_debt();
  std::lock_guard guard(debt.lock);
  return debt.owed;
}

bool trim_memo() {
  MemoDebt& debt = memo_debt();
  {
    std::lock_guard guard(debt.lock);
    const MemoTrim owed = std::exchange(debt.owed, MemoTrim::None);
    if (owed == MemoTrim::None) return false;
    if (owed == MemoTrim::OverBudget && !memory_in_use_past(memo_budget())) return false;
  }
  vellar_evict(1);
  return true;
}

void release_memo() {
  MemoDebt& debt = memo_debt();
  std::lock_guard guard(debt.lock);
  debt.owed = MemoTrim::None;
  debt.answers.reset();
  vellar_evict(0);
}

void keep_layout_answers(std::uint64_t book, std::optional<Introspection> answers) {
  MemoDebt& debt = memo_debt();
  std::lock_guard guard(debt.lock);
  debt.answers_book = book;
  debt.answers = std::move(answers);
}

std::optional<Introspection> kept_layout_answers(std::uint64_t book) {
  MemoDebt& debt = memo_debt();
  std::lock_guard guard(debt.lock);
  if (debt.answers_book != book) return std::nullopt;
  return debt.answers;
}

Result<TypesetOutput, RenderLog> compile_once(const EngineBase& base, Sources sources,
                                              const std::vector<model::Asset>& pictures, CompileKind kind,
                                              LayoutStart start) {
  const auto began = Clock::now();
  auto themes = built_in_themes();
  if (!themes.ok()) return err(*theme_error(themes.error()).log);
  const Theme* theme = find_theme(*themes, sources.theme);
  if (theme == nullptr) {
    std::string details = fmt::format("no built-in theme `{}`", sources.theme);
    return err(RenderLog{RenderStage::Theme, std::move(details), std::move(sources)});
  }

  std::vector<std::string_view> ids;
  std::vector<PictureView> views;
  ids.reserve(pictures.size());
  views.reserve(pictures.size());
  for (const auto& picture : pictures) {
    ids.push_back(picture.id);
    views.push_back({picture.id, picture.bytes});
  }
  base.retain_pictures(ids);
  const Source theme_source = base.theme_source(theme->id, theme->typst_source);
  GeneratedSources generated =
      base.generated_sources(sources.main, sources.params, theme_source, kind == CompileKind::Window);

  CompileOutcome outcome = compile_world(BookWorld(base, generated, std::move(views)), start);
  note_compile(sources, kind);
  // Past the budget the caller's trim cannot wait.
  if (memory_in_use_past(memo_budget())) trim_memo();

  std::string warnings = diagnostics_text(generated, outcome.diagnostics, false);
  if (!outcome.document) {
    std::string details = diagnostics_text(generated, outcome.diagnostics, true);
    if (!warnings.empty()) details += "\nwarnings:\n" + warnings;
    return err(RenderLog{RenderStage::Compile, std::move(details), std::move(sources)});
  }

  TypesetOutput out;
  out.document = std::move(*outcome.document);
  LayoutMarks marks = read_marks(out.document);
  out.page_labels = page_labels(out.document, marks.body_start);
  out.section_pages = std::move(marks.section_pages);
  out.tables = std::move(marks.tables);
  out.contents_pages = marks.contents_pages;
  out.sources = std::move(sources);
  out.warnings = std::move(warnings);
  out.compile_time = since(began);
  return out;
}

bool layout_settled(std::string_view warnings) { return warnings.find("did not converge") == std::string_view::npos; }

Result<TypesetOutput, RenderLog> compile_with_fallback(const EngineBase& base, Sources sources,
                                                       const std::vector<model::Asset>& pictures, CompileKind kind,
                                                       LayoutStart start) {
  auto first = compile_once(base, std::move(sources), pictures, kind, start);
  if (!first.ok() || layout_settled(first->warnings)) return first;
  // A layout that settles from nothing is not given up for one that did not settle from an
  // earlier document's answers.
  if (start.answers != nullptr) {
    auto fresh = compile_once(base, first->sources, pictures, kind, LayoutStart{nullptr, start.age_iterations});
    if (fresh.ok()) {
      if (layout_settled(fresh->warnings)) return fresh;
      first = std::move(fresh);
    }
  }
  Sources retry = first->sources;
  retry.params = insert_param_line(retry.params, "#let params = (\n  \"wrap-float\": false,\n");
  auto second = compile_once(base, std::move(retry), pictures, kind, LayoutStart{nullptr, start.age_iterations});
  if (!second.ok() || !layout_settled(second->warnings)) return first;
  return second;
}

}  // namespace marrowleaf::typeset
