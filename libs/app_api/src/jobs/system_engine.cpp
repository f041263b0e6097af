// The jobs' engine over the typesetting run, the PDF writer, the print preflight, the
// rasteriser and the e-book builder. The compiled run rides along in the output's engine data.
#include "app_api/system_engine.h"

#include <malloc.h>

#include <algorithm>

#include "app_api/epub_options.h"
#include "epub/epub.h"
#include "epub/findings_json.h"
#include "epub/preflight.h"
#include "model/json_text.h"
#include "typeset/compile.h"
#include "typeset/engine_base.h"
#include "typeset/finding_json.h"
#include "typeset/pdf.h"
#include "typeset/preflight.h"
#include "typeset/typeset.h"

namespace marrowleaf::app {

namespace {

const typeset::TypesetOutput& run_of(const TypesetOutput& output) {
  return *static_cast<const typeset::TypesetOutput*>(output.engine_data.get());
}

TypesetError from_render_error(const typeset::RenderError& e) {
  switch (e.kind) {
    case typeset::RenderError::Kind::Render: return {TypesetError::Kind::Render, e.log, 0, 0};
    case typeset::RenderError::Kind::NoSuchPage: return {TypesetError::Kind::NoSuchPage, nullptr, 0, 0};
    case typeset::RenderError::Kind::InvalidScale: return {TypesetError::Kind::InvalidScale, nullptr, 0, 0};
  }
  return {};
}

// The elements of a JSON array text (none when it does not parse, which the writers rule out).
std::vector<model::json::Value> array_values(const std::string& text) {
  auto parsed = model::json::parse(text);
  if (!parsed.ok() || !parsed->is_array()) return {};
  return parsed->as_array();
}

RawPlacement raw_placement(const typeset::PlacementNote& note) {
  RawPlacement p;
  p.section = note.section;
  p.block = note.block;
  p.page = note.page;
  p.width_mm = note.width_mm;
  p.height_mm = note.height_mm;
  p.scaled_width_mm = note.scaled_width_mm;
  if (note.effective_dpi) p.dpi = static_cast<float>(*note.effective_dpi);
  p.moved_to_next_page = note.moved;
  p.set_in_text = note.centred;  // a picture meant beside the text, too wide for it, set centred
  p.reduced = note.narrowed;
  p.narrowed_for_text = note.narrowed && note.placement == model::Placement::Beside;
  p.bleed = note.placement == model::Placement::Bleed;
  return p;
}

bool has_picture_blocks(const model::Book& book) {
  return std::any_of(book.sections.begin(), book.sections.end(), [](const model::Section& s) {
    return std::any_of(s.blocks.begin(), s.blocks.end(), [](const model::Block& b) { return b.is<model::Block::Image>(); });
  });
}

}  // namespace

Result<std::shared_ptr<const TypesetOutput>, TypesetError> SystemJobEngine::typeset(
    const model::Book& book, const std::vector<model::Asset>& pictures, const model::PrintTarget& target,
    const typeset::TypesetAssumption& assumed, const typeset::TypesetOptions& options,
    std::shared_ptr<const TypesetOutput> previous) {
  typeset::TypesetAssumption given = assumed;
  if (previous && previous->engine_data) {
    given.previous = std::static_pointer_cast<const typeset::TypesetOutput>(previous->engine_data);
  }
  auto run = typeset::typeset(typeset::engine_base(), book, pictures, target.bleed, target.retailer, given,
                              options);
  if (!run.ok()) return err(TypesetError::render(std::move(run).error()));
  auto kept = std::make_shared<const typeset::TypesetOutput>(std::move(run).value());

  auto out = std::make_shared<TypesetOutput>();
  const std::size_t count = kept->document.page_count();
  for (std::size_t i = 0; i < count; ++i) {
    const auto size = kept->document.page_size(i);
    out->pages.push_back(size ? PageSizePt{size->first, size->second} : PageSizePt{});
    if (i < kept->page_labels.size() && !kept->page_labels[i].empty()) {
      out->labels.emplace_back(kept->page_labels[i]);
    } else {
      out->labels.emplace_back(std::nullopt);
    }
  }
  out->provisional = kept->provisional;
  out->protected_endings = kept->protected_endings;
  out->warnings = kept->sources.warnings;  // the design's, then the sections'
  out->section_starts = kept->section_pages;
  std::stable_sort(out->section_starts.begin(), out->section_starts.end(),
                   [](const auto& a, const auto& b) { return a.second < b.second; });
  // Finding placements walks every page; a book without picture blocks has none to find.
  if (has_picture_blocks(book)) {
    for (const typeset::PlacementNote& note : typeset::picture_placements(*kept)) {
      out->placements.push_back(raw_placement(note));
    }
  }
  out->engine_data = kept;
  return std::shared_ptr<const TypesetOutput>(std::move(out));
}

void SystemJobEngine::idle() {
  // The allocator keeps the pages of the blocks a trim frees (and of a compile's own, freed
  // around them): handed back, the process's memory falls to what the next compile starts from.
  if (typeset::trim_memo()) malloc_trim(0);
}

void SystemJobEngine::rest() {
  // The memo of the last compile is most of what stays between edits (with the tables the
  // engine keeps at their largest size): an edit after a long pause starts from new instead.
  typeset::release_memo();
  malloc_trim(0);
}

Result<std::string, TypesetError> SystemJobEngine::write_pdf(const TypesetOutput& output) {
  const typeset::TypesetOutput& run = run_of(output);
  auto pdf = typeset::write_pdf(run.document, run.sources);
  if (!pdf.ok()) return err(from_render_error(pdf.error()));
  return std::move(pdf).value();
}

std::vector<model::json::Value> SystemJobEngine::preflight_print(const model::Book& book,
                                                                 const std::vector<model::Asset>& pictures,
                                                                 const TypesetOutput& output, const std::string& pdf) {
  const typeset::TypesetOutput& run = run_of(output);
  const std::optional<typeset::PageSetup> setup = run.setup;
  const typeset::PreflightLayout layout{run.document, run.page_labels, run.tables, run.contents_pages, setup,
                                        model::PrintTarget{run.retailer, run.bleed},
                                        typeset::layout_settled(run.warnings)};
  return array_values(typeset::findings_json(typeset::preflight_print(book, pictures, layout, pdf)));
}

Result<Pixmap, TypesetError> SystemJobEngine::rasterise(const TypesetOutput& output, std::uint64_t page, float scale) {
  if (page >= output.page_count()) return err(TypesetError{TypesetError::Kind::NoSuchPage, nullptr, page, 0});
  auto image = run_of(output).document.render_premultiplied(page, scale);
  if (!image) return err(TypesetError::invalid_scale(scale));
  return Pixmap{image->width, image->height, std::move(image->pixels)};
}

bool SystemJobEngine::picture_unreadable(const model::Asset& picture) { return typeset::check_picture(picture); }

Result<std::string, EpubError> SystemJobEngine::build_epub(const model::Book& book,
                                                         const epub::EbookPictures& pictures,
                                                         const EpubJobOptions& options) {
  auto design = typeset::resolve_design(book.style);
  if (!design.ok()) return err(EpubError{EpubError::Kind::Other, design.error().display(), {}});
  auto bytes = epub::build_epub_from(book, pictures, build_epub_options(options, book, *design));
  if (bytes.ok()) return std::move(bytes).value().bytes;
  const epub::EpubError& e = bytes.error();
  EpubError out{EpubError::Kind::Other, epub::epub_error_message(e), {}};
  switch (e.kind) {
    case epub::EpubError::Kind::InvalidModified: out.kind = EpubError::Kind::InvalidModified; break;
    case epub::EpubError::Kind::InvalidIdentifier: out.kind = EpubError::Kind::InvalidIdentifier; break;
    case epub::EpubError::Kind::Zip: out.kind = EpubError::Kind::Zip; break;
    case epub::EpubError::Kind::Io:
      out.kind = EpubError::Kind::Io;
      out.io = base::IoError::own(e.text);
      break;
  }
  return err(std::move(out));
}

std::vector<model::json::Value> SystemJobEngine::epub_preflight(const model::Book& book,
                                                               const epub::EbookPictures& pictures) {
  return array_values(epub::epub_findings_json(epub::epub_preflight_from(book, pictures)));
}

}  // namespace marrowleaf::app
