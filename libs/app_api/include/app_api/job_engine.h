// What the background jobs need of typesetting, PDF writing, the print preflight, the page
// rasteriser, picture checks and the e-book builder, behind one interface: the jobs never reach
// those subsystems directly. Findings pass through as their JSON form, unread.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/io_error.h"
#include "base/result.h"
#include "epub/pictures.h"
#include "model/book.h"
#include "model/json.h"
#include "model/print_target.h"
#include "model/project.h"
#include "typeset/design.h"
#include "typeset/options.h"
#include "typeset/render_log.h"

namespace marrowleaf::app {

// One typeset state of a book (book, pictures, print target).
using DocumentId = std::uint64_t;

struct PageSizePt {
  double width = 0;
  double height = 0;
};

// Where a picture block was placed, as the engine reports it.
struct RawPlacement {
  std::uint64_t section = 0;
  std::uint64_t block = 0;
  std::uint64_t page = 0;
  double width_mm = 0;
  double height_mm = 0;
  double scaled_width_mm = 0;  // the whole picture as scaled, a part cut off included
  std::optional<float> dpi;
  bool moved_to_next_page = false;
  bool set_in_text = false;
  bool reduced = false;
  bool narrowed_for_text = false;
  bool bleed = false;  // a full-bleed picture, scaled to cover the page
};

// A compiled document as the jobs read it; `engine_data` is the engine's own document.
struct TypesetOutput {
  std::vector<PageSizePt> pages;
  bool provisional = false;
  std::vector<typeset::ParamWarning> warnings;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> section_starts;  // (section, page), by page
  std::vector<std::optional<std::string>> labels;                       // at most one per page
  std::vector<RawPlacement> placements;
  std::vector<typeset::PageEndWord> protected_endings;  // kept whole at page ends by the run
  std::shared_ptr<const void> engine_data;

  std::uint64_t page_count() const { return pages.size(); }
};

// Premultiplied RGBA, 8 bits a channel, rows from the top.
struct Pixmap {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::string rgba;
};

// The typesetting error: a failed run with its log, a page that does not exist, a bad scale.
struct TypesetError {
  enum class Kind { Render, NoSuchPage, InvalidScale };
  Kind kind = Kind::Render;
  std::shared_ptr<const typeset::RenderLog> log;  // Render
  std::uint64_t page = 0;                         // NoSuchPage
  float scale = 0;                                // InvalidScale

  static TypesetError render(typeset::RenderLog log);
  static TypesetError invalid_scale(float scale) { return {Kind::InvalidScale, nullptr, 0, scale}; }
};

// The e-book builder's failure.
struct EpubError {
  enum class Kind { InvalidModified, InvalidIdentifier, Zip, Io, Other };
  Kind kind = Kind::Other;
  std::string message;  // the builder's own text
  base::IoError io;     // Io
};

// What the e-book builder is given besides book and pictures (the design-derived fields are the
// adapter's business).
struct EpubJobOptions {
  std::string modified;  // "2026-10-21T08:00:00Z"
  std::optional<std::string> identifier;
  bool kindle = false;
};

// How long the job thread waits, once the queue has fallen idle, before the engine rests.
inline constexpr std::chrono::milliseconds kRestAfter{60'000};

class JobEngine {
 public:
  virtual ~JobEngine() = default;

  // Called once when the job thread starts: makes the process-wide typesetting base (fonts and
  // library files) before the first job needs it.
  virtual void prepare() {}

  // `previous`: an earlier output of the same book state and print target (the quick run's
  // before the full one), whose document a pass with the same sources takes over.
  virtual Result<std::shared_ptr<const TypesetOutput>, TypesetError> typeset(
      const model::Book& book, const std::vector<model::Asset>& pictures,
      const model::PrintTarget& target, const typeset::TypesetAssumption& assumed,
      const typeset::TypesetOptions& options, std::shared_ptr<const TypesetOutput> previous = nullptr) = 0;
  // Called on the job thread after a job when the queue is idle (and after every few jobs when
  // it never is): the engine's memoised work is trimmed then, off the author's wait.
  virtual void idle() {}
  // Called on the job thread when no job has come for `rest_after()` since the queue fell idle:
  // the engine lets go of the work it keeps for the next job, and the process's memory falls
  // to what it holds for the open book (its compiled document and preview pages).
  virtual void rest() {}
  virtual std::chrono::milliseconds rest_after() const { return kRestAfter; }
  virtual Result<std::string, TypesetError> write_pdf(const TypesetOutput& output) = 0;
  virtual std::vector<model::json::Value> preflight_print(const model::Book& book,
                                                          const std::vector<model::Asset>& pictures,
                                                          const TypesetOutput& output,
                                                          const std::string& pdf) = 0;
  // Never fails for a scale in (0, 10]; the size is round(pt × scale), at least 1, per side.
  virtual Result<Pixmap, TypesetError> rasterise(const TypesetOutput& output, std::uint64_t page,
                                                 float scale) = 0;
  // True when the engine cannot read the picture's bytes.
  virtual bool picture_unreadable(const model::Asset& picture) = 0;
  // The pictures are the e-book's, made once per job (`epub::ebook_pictures`).
  virtual Result<std::string, EpubError> build_epub(const model::Book& book,
                                                    const epub::EbookPictures& pictures,
                                                    const EpubJobOptions& options) = 0;
  // The described e-book findings.
  virtual std::vector<model::json::Value> epub_preflight(const model::Book& book,
                                                         const epub::EbookPictures& pictures) = 0;
};

// The size the rasteriser gives a page: round(pt × scale), at least 1, per side.
std::pair<std::uint64_t, std::uint64_t> raster_size(const PageSizePt& page, float scale);

}  // namespace marrowleaf::app
