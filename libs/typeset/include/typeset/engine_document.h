// A compiled paged document of the engine: pages and sizes, the walk of a page's frame, label
// queries, one page rasterised, and the engine's PDF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "typeset/diagnostics.h"

struct VellarDocument;
struct VellarIntrospection;

namespace marrowleaf::typeset {

// Maps a frame's points to the page's: x' = sx*x + kx*y + tx, y' = ky*x + sy*y + ty.
struct FrameTransform {
  double sx = 1, ky = 0, kx = 0, sy = 1, tx = 0, ty = 0;
};

enum class WalkKind { GroupStart, GroupEnd, Text, Shape, Image, Tag };

// A box on the page in points; empty when x0 > x1 (a run of spaces has no glyph box).
struct PageBox {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool empty() const { return !(x0 <= x1 && y0 <= y1); }
};

// One item of a page walk, positions in points from the page's top left.
struct WalkItem {
  WalkKind kind = WalkKind::GroupEnd;
  FrameTransform transform;  // group: its frame to the page; image: its box to the page
  std::string label;         // group or tag label ("" for none)
  std::string text;          // text run; tag: the element's value as JSON
  double x = 0, y = 0, width = 0, height = 0;  // text: x, baseline, advance; else bounding box
  double size = 0;                              // font size of a text run
  std::size_t font_index = 0;
  std::uint32_t pixel_width = 0, pixel_height = 0;
  std::string format;  // image: "png", "jpg", "gif", "webp", "pixel", "svg", "pdf"; tag: the
                       // element's name ("metadata")
  PageBox glyph_box;   // text: the outline box of its glyphs under every transform
  double own_width = 0, own_height = 0;  // image: its size in its own frame, before the transform
  double space_width = 0;  // text: its widest word space over the font's own (0: it has none)
  // Image: SipHash-1-3 (zero key) and length of the picture file's bytes, by which a placed
  // picture is matched to a project picture (see picture_data_hash); 0 for a PDF page.
  std::uint64_t data_hash = 0;
  std::size_t data_size = 0;
};

// The hash that a walk gives an image's bytes.
std::uint64_t picture_data_hash(std::string_view bytes);

// A text run of a page: its text, the start of its baseline, advance width and font size, in
// points on the page, and how wide justification set its spaces.
struct PageTextRun {
  std::string text;
  double x = 0, y = 0, advance = 0, size = 0;
  double space_width = 0;  // its widest word space over the font's own (0: it has no space)
};

// An element found for a label: its value as JSON, and its page (0-based) and position.
struct LabelHit {
  std::string value;
  bool has_position = false;
  std::size_t page = 0;
  double x = 0, y = 0;
};

struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::string pixels;  // straight RGBA, rows top to bottom
};

// What a document's layout answered, kept apart from its pages (it outlives the document): a
// later compile of close sources starts its layout iterations from it.
class Introspection {
 public:
  explicit Introspection(VellarIntrospection* handle);  // takes ownership
  const VellarIntrospection* handle() const { return handle_.get(); }

 private:
  std::shared_ptr<VellarIntrospection> handle_;
};

class Document {
 public:
  explicit Document(VellarDocument* handle);  // takes ownership
  std::size_t page_count() const;
  // (width, height) in points; nullopt for no such page.
  std::optional<std::pair<double, double>> page_size(std::size_t page) const;
  // The logical page number the engine's page counter gave the page; nullopt for no such page.
  std::optional<std::uint64_t> page_number(std::size_t page) const;
  // What a walk reads: the characters of text runs, the hashes of pictures' bytes and the tags
  // (every labelled element, or those of one label only); walks that only measure leave them out.
  struct WalkParts {
    bool texts = true;
    bool picture_hashes = true;
    bool glyph_boxes = true;  // without them pages walk side by side
    const char* tag_label = nullptr;  // null: every tag
  };
  // The page's items in frame order.
  std::vector<WalkItem> walk(std::size_t page) const { return walk(page, WalkParts{}); }
  std::vector<WalkItem> walk(std::size_t page, WalkParts parts) const;
  // The page's text runs in frame order (empty for no such page).
  std::vector<PageTextRun> text_runs(std::size_t page) const;
  std::vector<LabelHit> query(const std::string& label) const;
  // nullopt for no such page or a scale that is not positive and finite (or too large).
  std::optional<RgbaImage> render(std::size_t page, double scale) const;
  // The same with the pixels premultiplied by their alpha, as the renderer makes them.
  std::optional<RgbaImage> render_premultiplied(std::size_t page, double scale) const;
  // All pages, tagged, no timestamp, the writer's default standard.
  Result<std::string, std::vector<EngineDiagnostic>> pdf() const;
  const VellarDocument* handle() const { return handle_.get(); }
  // nullopt only when the engine fails internally.
  std::optional<Introspection> introspection() const;

 private:
  struct PictureHashes;
  std::shared_ptr<VellarDocument> handle_;
  // The hashes of the pictures' bytes, by where the document holds them: a picture placed on
  // many pages, or walked by several views, is hashed once.
  std::shared_ptr<PictureHashes> picture_hashes_;
};

}  // namespace marrowleaf::typeset
