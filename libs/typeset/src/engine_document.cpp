// The compiled document over the binding's handle: pages, walk, label queries, raster, PDF.
#include "typeset/engine_document.h"

#include <map>
#include <mutex>
#include <utility>

#include "base/siphash.h"
#include "engine_glue.h"

namespace marrowleaf::typeset {

// Wraps the engine's compiled document and copies what it reports into the library's own types.
// The list calls share one course: ask the binding for a list, copy its items out, then free it,
// so results do not depend on the binding's memory. Rendering and PDF output copy a byte buffer in
// the same way. Picture hashes are the one shared state: they are kept per document under a lock,
// so that walks over several pages hash the same picture data once.
struct Document::PictureHashes {
  std::mutex lock;
  // Keyed by address and length, not by content: equal pictures stored twice are hashed twice, and
  // an entry holds only while the bytes at that address stay the same.
  std::map<std::pair<const void*, std::size_t>, std::uint64_t> known;
};

// Takes over the handle, which is freed by the deleter given here; the caller must not free it as
// well.
Document::Document(VellarDocument* handle)
    : handle_(handle, &vellar_document_free), picture_hashes_(std::make_shared<PictureHashes>()) {}

Introspection::Introspection(VellarIntrospection* handle) : handle_(handle, &vellar_introspection_free) {}

std::optional<Introspection> Document::introspection() const {
  VellarIntrospection* handle = vellar_document_introspection(handle_.get());
  // A null handle becomes an empty result, so an Introspection made here always has a handle
  // behind it.
  if (handle == nullptr) return std::nullopt;
  return Introspection(handle);
}

std::size_t Document::page_count() const { return vellar_document_page_count(handle_.get()); }

std::optional<std::pair<double, double>> Document::page_size(std::size_t page) const {
  double w = 0, h = 0;
  if (!vellar_document_page_size(handle_.get(), page, &w, &h)) return std::nullopt;
  return std::make_pair(w, h);
}

std::optional<std::uint64_t> Document::page_number(std::size_t page) const {
  std::uint64_t number = 0;
  if (!vellar_document_page_number(handle_.get(), page, &number)) return std::nullopt;
  return number;
}

std::uint64_t picture_data_hash(std::string_view bytes) { return base::siphash13(bytes); }

std::vector<PageTextRun> Document::text_runs(std::size_t page) const {
  std::vector<PageTextRun> out;
  VellarTextRuns* runs = vellar_document_text_runs(handle_.get(), page);
  const std::size_t count = vellar_text_runs_count(runs);
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    VellarTextRun run{};
    // An item that cannot be read is skipped, so the result can be shorter than the count.
    if (!vellar_text_runs_get(runs, i, &run)) continue;
    out.push_back(PageTextRun{std::string(glue::view(run.text)), run.x, run.y, run.advance, run.size, run.space_width});
  }
  vellar_text_runs_free(runs);
  return out;
}

// Lists the items of one page with only the parts asked for; fields of parts left out stay as the
// binding gives them.
std::vector<WalkItem> Document::walk(std::size_t page, WalkParts parts) const {
  std::vector<WalkItem> out;
  // The flags name what to leave out, so asking for both texts and glyph boxes gives 0.
  const std::uint32_t flags =
      (parts.texts ? 0u : VELLAR_WALK_NO_TEXTS) | (parts.glyph_boxes ? 0u : VELLAR_WALK_NO_GLYPH_BOXES);
  VellarWalk* walk = parts.tag_label ? vellar_document_walk_labelled(handle_.get(), page, flags, glue::str(parts.tag_label))
                                     : vellar_document_walk_with(handle_.get(), page, flags);
  const std::size_t count = vellar_walk_count(walk);
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    VellarWalkItem it{};
    if (!vellar_walk_get(walk, i, &it)) continue;
    WalkItem w;
    // The cast relies on WalkKind having the same numbers as the binding's kinds; a change on one
    // side has to be made on the other.
    w.kind = static_cast<WalkKind>(it.kind);
    // Filled by position, in the order sx, ky, kx, sy, tx, ty; swapping the two middle skews would
    // still compile.
    w.transform = FrameTransform{it.transform.sx, it.transform.ky, it.transform.kx,
                                 it.transform.sy, it.transform.tx, it.transform.ty};
    w.label = std::string(glue::view(it.label));
    w.text = std::string(glue::view(it.text));
    w.x = it.x;
    w.y = it.y;
    w.width = it.width;
    w.height = it.height;
    w.size = it.size;
    w.font_index = it.font_index;
    w.pixel_width = it.pixel_width;
    w.pixel_height = it.pixel_height;
    w.format = std::string(glue::view(it.format));
    w.glyph_box = PageBox{it.box_x0, it.box_y0, it.box_x1, it.box_y1};
    w.own_width = it.own_width;
    w.own_height = it.own_height;
    w.space_width = it.space_width;
    // Hashing reads the whole picture, so it is done only on request; otherwise data_hash and
    // data_size keep their defaults.
    if (parts.picture_hashes && w.kind == WalkKind::Image && it.data.len > 0) {
      const std::string_view data = glue::view(it.data);
      const std::pair<const void*, std::size_t> key{data.data(), data.size()};
      // Held while hashing too, so two threads walking pages with the same picture do not both
      // compute it; the second waits and finds the entry.
      std::lock_guard guard(picture_hashes_->lock);
      auto known = picture_hashes_->known.find(key);
      if (known == picture_hashes_->known.end()) known = picture_hashes_->known.emplace(key, picture_data_hash(data)).first;
      w.data_hash = known->second;
      w.data_size = data.size();
    }
    out.push_back(std::move(w));
  }
  vellar_walk_free(walk);
  return out;
}

std::vector<LabelHit> Document::query(const std::string& label) const {
  std::vector<LabelHit> out;
  VellarQuery* q = vellar_document_query(handle_.get(), glue::str(label));
  const std::size_t count = vellar_query_count(q);
  for (std::size_t i = 0; i < count; ++i) {
    VellarQueryItem it{};
    if (!vellar_query_get(q, i, &it)) continue;
    // Hits without a position are passed on as well, so has_position has to be looked at before
    // the page and coordinates are used.
    out.push_back(LabelHit{std::string(glue::view(it.value)), it.has_position, it.page, it.x, it.y});
  }
  vellar_query_free(q);
  return out;
}

namespace {

using RenderCall = int32_t (*)(const VellarDocument*, size_t, double, VellarImage*);

// Both kinds of rendering share this path, as their binding calls differ only in the function.
std::optional<RgbaImage> render_with(RenderCall call, const VellarDocument* document, std::size_t page,
                                     double scale) {
  VellarImage image{};
  if (call(document, page, scale, &image) != VELLAR_OK) return std::nullopt;
  // The pixels have to be copied before the buffer is freed on the next line.
  RgbaImage out{image.width, image.height,
                std::string(reinterpret_cast<const char*>(image.pixels.data), image.pixels.len)};
  vellar_bytes_free(image.pixels);
  return out;
}

}  // namespace

std::optional<RgbaImage> Document::render(std::size_t page, double scale) const {
  return render_with(vellar_document_render, handle_.get(), page, scale);
}

// The result has the same type as that of render, so the caller has to remember that these colours
// are already multiplied by alpha.
std::optional<RgbaImage> Document::render_premultiplied(std::size_t page, double scale) const {
  return render_with(vellar_document_render_premultiplied, handle_.get(), page, scale);
}

Result<std::string, std::vector<EngineDiagnostic>> Document::pdf() const {
  VellarBytes bytes{};
  VellarDiagnostics* diags = nullptr;
  if (vellar_document_pdf(handle_.get(), &bytes, &diags) != VELLAR_OK) {
    // take_diagnostics also frees the list, so it is not freed here.
    return err(glue::take_diagnostics(diags));
  }
  // Built with an explicit length because a PDF is binary and may contain zero bytes.
  std::string out(reinterpret_cast<const char*>(bytes.data), bytes.len);
  vellar_bytes_free(bytes);
  return out;
}

}  // namespace marrowleaf::typeset
