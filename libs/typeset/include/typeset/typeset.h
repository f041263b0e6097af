// A typesetting run: a book, its pictures and a print target become a compiled paged document,
// pass by pass until the page setup the sources were generated with agrees with the document.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/result.h"
#include "model/book.h"
#include "model/print_target.h"
#include "model/project.h"
#include "typeset/engine_document.h"
#include "typeset/marks.h"
#include "typeset/options.h"
#include "typeset/page_setup.h"
#include "typeset/preflight_pages.h"
#include "typeset/render_log.h"

namespace marrowleaf::typeset {

class EngineBase;

struct TypesetOutput {
  Document document{nullptr};
  TypesetOptions options;
  Sources sources;
  std::vector<std::string> page_labels;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> section_pages;  // (section, page)
  std::vector<TableSpan> tables;
  std::string warnings;
  std::chrono::nanoseconds generate_time{0};
  std::chrono::nanoseconds compile_time{0};
  PageSetup setup;
  std::uint64_t contents_pages = 0;
  std::uint64_t passes = 1;
  bool bleed = false;
  std::optional<model::Retailer> retailer;
  bool provisional = false;
  // The words kept whole at page ends by the last pass (the assumed ones included).
  std::vector<PageEndWord> protected_endings;
};

// Typesets the book; the failure is the failed run's render log (stage Theme or Compile). The
// first pass starts from the assumed page count and keeps the assumed endings whole.
Result<TypesetOutput, RenderLog> typeset(const EngineBase& base, const model::Book& book,
                                         const std::vector<model::Asset>& pictures, bool bleed,
                                         std::optional<model::Retailer> retailer,
                                         const TypesetAssumption& assumed, const TypesetOptions& options);

// The same with only a page count assumed.
inline Result<TypesetOutput, RenderLog> typeset(const EngineBase& base, const model::Book& book,
                                                const std::vector<model::Asset>& pictures, bool bleed,
                                                std::optional<model::Retailer> retailer,
                                                std::optional<std::uint64_t> assumed_pages,
                                                const TypesetOptions& options) {
  return typeset(base, book, pictures, bleed, retailer, TypesetAssumption{assumed_pages, {}, nullptr}, options);
}

// The page count a run without an assumed count starts from: none when every count gives the
// same page setup, else a prediction from the book's text (which may typeset a few sections).
std::optional<std::uint64_t> predicted_page_count(const EngineBase& base, const model::Book& book,
                                                  const std::vector<model::Asset>& pictures, bool bleed,
                                                  std::optional<model::Retailer> retailer);

// The print PDF of a typesetting result: every page, tagged, no timestamp; a writer failure is
// a render error of stage PDF export.
Result<std::string, RenderError> write_pdf(const TypesetOutput& output);

// The pictures of the compiled document that carry a placement record, in page order.
std::vector<PlacementNote> picture_placements(const TypesetOutput& output);

}  // namespace marrowleaf::typeset
