// One compile of the generated sources and what is read back from the document: page labels,
// section starts, table spans, the length of the contents, the engine's warnings.
#include "typeset/compile.h"

#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <fmt/format.h>

#include "typeset/marks.h"
#include "typeset/engine_base.h"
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

// The heap in use past which a compile keeps only the memoised work it used itself: a quarter
// of the machine's memory.
std::size_t memo_budget() {
  static const std::size_t budget = [] {
    const long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGESIZE);
    constexpr std::size_t kFallback = std::size_t{2} << 30;
    return pages > 0 && size > 0 ? static_cast<std::size_t>(pages) / 4 * static_cast<std::size_t>(size) : kFallback;
  }();
  return budget;
}

// Entries of the memo cache age by one with each trim and are dropped past age 1; a window's
// compile does not trim, so the entries of the whole book's last compile do not age by it.
void trim_memo(CompileKind kind) {
  const struct mallinfo2 heap = mallinfo2();
  if (kind == CompileKind::Window && heap.uordblks + heap.hblkhd <= memo_budget()) return;
  vellar_evict(1);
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

Result<TypesetOutput, RenderLog> compile_once(const EngineBase& base, Sources sources,
                                              const std::vector<model::Asset>& pictures, CompileKind kind) {
  const auto start = Clock::now();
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

  CompileOutcome outcome = compile_world(BookWorld(base, generated, std::move(views)));
  trim_memo(kind);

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
  out.compile_time = since(start);
  return out;
}

Result<TypesetOutput, RenderLog> compile_with_fallback(const EngineBase& base, Sources sources,
                                                       const std::vector<model::Asset>& pictures, CompileKind kind) {
  constexpr std::string_view kNotConverged = "did not converge";
  auto first = compile_once(base, std::move(sources), pictures, kind);
  if (!first.ok() || first->warnings.find(kNotConverged) == std::string::npos) return first;
  Sources retry = first->sources;
  retry.params = insert_param_line(retry.params, "#let params = (\n  \"wrap-float\": false,\n");
  auto second = compile_once(base, std::move(retry), pictures, kind);
  if (!second.ok() || second->warnings.find(kNotConverged) != std::string::npos) return first;
  return second;
}

}  // namespace marrowleaf::typeset
