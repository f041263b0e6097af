// Walks of the laid-out pages for the print preflight: placed pictures with their records,
// the extents of printed matter on each page, placement notes and picture decoding.
#include "typeset/preflight_pages.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "model/json_text.h"
#include "typeset/engine_base.h"
#include "typeset/layout.h"

namespace marrowleaf::typeset {
namespace {

// Picture records are the only tags these walks read.
constexpr const char* kImageRecord = "vellar-image";

// A product of the transform; infinite products count as 0.
double term(double factor, double value) {
  // Zero times infinity is NaN, which isinf does not catch; it passes through the sum and
  // finite_or_zero turns it into 0 there.
  const double p = factor * value;
  return std::isinf(p) ? 0 : p;
}

// Only NaN becomes 0. An infinite value comes back unchanged.
double finite_or_zero(double v) { return std::isnan(v) ? 0 : v; }

// The page box of the rectangle (0, 0)–(width, height) under a transform.
PageBox transformed_box(const FrameTransform& t, double width, double height) {
  // The box starts inside out, so the first corner sets all four sides. All corners are needed
  // because a turn can make any of them the outermost: with kx = -1, ky = 1 and the other terms 0,
  // a 100 by 50 rectangle gives a box from (-50, 0) to (0, 100).
  PageBox box{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
              -std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
  for (double x : {0.0, width}) {
    for (double y : {0.0, height}) {
      const double px = finite_or_zero(term(t.sx, x) + term(t.kx, y) + t.tx);
      const double py = finite_or_zero(term(t.ky, x) + term(t.sy, y) + t.ty);
      box.x0 = std::min(box.x0, px);
      box.y0 = std::min(box.y0, py);
      box.x1 = std::max(box.x1, px);
      box.y1 = std::max(box.y1, py);
    }
  }
  return box;
}

// Any format other than these two counts as raster, including one that is not recognised.
bool is_raster(std::string_view format) { return format != "svg" && format != "pdf"; }

// A missing key and a value that is not a boolean both read as false.
bool flag(const model::json::Value& record, std::string_view key) {
  const auto* v = record.find(key);
  return v != nullptr && v->is_bool() && v->as_bool();
}

}  // namespace

namespace {

// The frames of one page's walk; the pending record carries over to the next page.
void collect_frames(const std::vector<WalkItem>& items, std::size_t page, std::optional<model::json::Value>& pending,
                    PictureFrames& out) {
  // A record tag comes before its picture, so the latest one is held in pending until an image
  // takes it. A second record arriving before any image replaces the first.
  for (const WalkItem& item : items) {
    switch (item.kind) {
      case WalkKind::Text: out.has_text = true; break;
      case WalkKind::Tag:
        if (item.label == kImageRecord && item.format == "metadata") {
          auto value = model::json::parse(item.text);
          // Text that does not parse, or is not an object, leaves an earlier pending record in
          // place.
          if (value.ok() && value->is_object()) pending = std::move(value).value();
        }
        break;
      case WalkKind::Image: {
        const PageBox box = transformed_box(item.transform, item.own_width, item.own_height);
        PictureFrame frame;
        frame.picture = PlacedPicture{is_raster(item.format), item.pixel_width, item.pixel_height, item.format,
                                      item.data_hash, item.data_size};
        frame.page = page;
        // The size comes from the upright box around the transformed picture, so a quarter turn
        // swaps width and height.
        frame.width_pt = box.x1 - box.x0;
        frame.height_pt = box.y1 - box.y0;
        frame.record = std::move(pending);
        // Moving out of an optional leaves it engaged. Without the reset, the next picture would
        // seem to have a record of its own.
        pending.reset();
        out.frames.push_back(std::move(frame));
        break;
      }
      default: break;
    }
  }
}

// The extents of one page's walk, measured from the page's trim.
PageExtents page_extents(const std::vector<WalkItem>& items, const Document& document, std::size_t page,
                         const std::optional<PageSetup>& setup) {
  // The box stays inside out until something is taken, and that is how a page with no printed
  // matter is recognised below.
  PageBox box{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
              -std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
  auto take = [&box](const PageBox& b) {
    // An empty box has to be dropped, or its coordinates would stretch the extents to a place
    // where nothing is printed.
    if (b.empty()) return;
    box.x0 = std::min(box.x0, b.x0);
    box.y0 = std::min(box.y0, b.y0);
    box.x1 = std::max(box.x1, b.x1);
    box.y1 = std::max(box.y1, b.y1);
  };
  std::size_t skipping = 0;  // depth inside a group of edge-strip art
  for (const WalkItem& item : items) {
    // Nested groups are counted so that the skip ends at the right place: the strip group sets 1,
    // a group inside raises it to 2, and the two ends bring it back to 0. Measuring resumes with
    // the item after the last end.
    if (skipping > 0) {
      if (item.kind == WalkKind::GroupStart) ++skipping;
      if (item.kind == WalkKind::GroupEnd) --skipping;
      continue;
    }
    switch (item.kind) {
      case WalkKind::GroupStart:
        if (item.label == "vellar-strip-art") skipping = 1;
        break;
      case WalkKind::Text: take(item.glyph_box); break;
      case WalkKind::Shape: take(PageBox{item.x, item.y, item.x + item.width, item.y + item.height}); break;
      case WalkKind::Image: take(transformed_box(item.transform, item.own_width, item.own_height)); break;
      default: break;
    }
  }
  PageExtents e;
  if (box.empty()) return e;
  const PageBox trim = page_trim(document, page, setup);
  auto mm = [](double pt) { return finite_or_zero(pt * kMmPerPt); };
  e.printed = true;
  // Distances run inward from the trim, so printed matter that passes the trim edge gives a
  // negative value.
  e.top_mm = mm(box.y0 - trim.y0);
  e.bottom_mm = mm(trim.y1 - box.y1);
  const double left = mm(box.x0 - trim.x0), right = mm(trim.x1 - box.x1);
  // Index 0 is the first page, whose inside edge is on the left. The sides swap from one page to
  // the next.
  e.inside_mm = page % 2 == 0 ? left : right;
  e.outside_mm = page % 2 == 0 ? right : left;
  return e;
}

constexpr Document::WalkParts kMeasuring{.texts = false, .picture_hashes = false, .tag_label = ""};
constexpr Document::WalkParts kPictures{.texts = false, .picture_hashes = true, .tag_label = kImageRecord};

}  // namespace

PictureFrames picture_frames(const Document& document, std::size_t page_count) {
  PictureFrames out;
  std::optional<model::json::Value> pending;  // a record waits for the next picture, across pages
  for (std::size_t page = 0; page < page_count; ++page) collect_frames(document.walk(page, kPictures), page, pending, out);
  return out;
}

// Blank pages get an entry too, so an index into the result is also the page index.
std::vector<PageExtents> page_content_extents(const Document& document, const std::optional<PageSetup>& setup) {
  std::vector<PageExtents> out;
  const std::size_t count = document.page_count();
  out.reserve(count);
  for (std::size_t page = 0; page < count; ++page) out.push_back(page_extents(document.walk(page, kMeasuring), document, page, setup));
  return out;
}

// Gathers frames and extents from one walk of each page instead of two. When the input has a place
// for texts, the same walk fills that as well.
FramesAndExtents frames_and_extents(const LayoutInput& input) {
  FramesAndExtents out;
  std::optional<model::json::Value> pending;
  const Document& document = input.document;
  const std::size_t count = document.page_count();
  out.extents.reserve(count);
  const bool keep_texts = input.texts != nullptr;
  // The vectors only ever grow here, so pages read earlier keep their entries, and the loop below
  // can index every page.
  if (keep_texts && input.texts->items.size() < count) input.texts->items.resize(count);
  if (keep_texts && input.texts->notes_tops.size() < count) input.texts->notes_tops.resize(count);
  for (std::size_t page = 0; page < count; ++page) {
    std::vector<WalkItem> items =
        document.walk(page, Document::WalkParts{.texts = keep_texts, .tag_label = kImageRecord});
    collect_frames(items, page, pending, out.frames);
    out.extents.push_back(page_extents(items, document, page, input.setup));
    // The walk has the notes' frames too: the page-end checks need not walk the page again.
    if (keep_texts && !input.texts->notes_tops[page]) input.texts->notes_tops[page] = notes_top_in(items);
    // Texts and notes tops are tested separately, as either may already be filled for a page. A
    // page whose texts were read before keeps them.
    if (!keep_texts || input.texts->items[page]) continue;
    // The runs' texts move into the page's text items; the walk is done with them.
    std::vector<TextItem>& texts = input.texts->items[page].emplace();
    for (WalkItem& item : items) {
      if (item.kind != WalkKind::Text) continue;
      // A width that is infinite or NaN counts as 0, which puts the run's right edge at its start.
      const double advance = std::isfinite(item.width) ? item.width : 0;
      texts.push_back(TextItem{std::move(item.text), item.y, item.x, item.x + advance, item.size, false, item.space_width});
    }
  }
  return out;
}

// Turns a frame and its record into a note. The result is empty when there is no record or when
// "at" does not give a section and a block as unsigned numbers.
std::optional<PlacementNote> placement_note(const PictureFrame& frame) {
  if (!frame.record) return std::nullopt;
  const model::json::Value& record = *frame.record;
  PlacementNote note;
  const double w_in = frame.width_pt / 72, h_in = frame.height_pt / 72;
  if (frame.picture.raster && w_in > 0 && h_in > 0) {
    // The lower of the two resolutions counts. A picture of 1200 by 900 pixels placed at 288 by
    // 144 points is 4 by 2 inches, which gives 300 and 450, so 300 is kept. If one of them is NaN
    // the other is used.
    const double by_width = frame.picture.pixel_width / w_in, by_height = frame.picture.pixel_height / h_in;
    note.effective_dpi = std::isnan(by_width) ? by_height : std::isnan(by_height) ? by_width : std::min(by_width, by_height);
  }
  const auto* at = record.find("at");
  if (at == nullptr || !at->is_array() || at->as_array().size() < 2) return std::nullopt;
  const auto& pair = at->as_array();
  if (!pair[0].is_unsigned() || !pair[1].is_unsigned()) return std::nullopt;
  note.section = pair[0].as_unsigned();
  note.block = pair[1].as_unsigned();
  if (const auto* p = record.find("placement"); p != nullptr && p->is_string()) {
    const std::string& s = p->as_string();
    // An unknown word falls back to Inline. When the key is absent or not a string, the note keeps
    // its initial placement.
    note.placement = s == "beside" ? model::Placement::Beside
                     : s == "page" ? model::Placement::Page
                     : s == "bleed" ? model::Placement::Bleed
                                    : model::Placement::Inline;
  }
  note.narrowed = flag(record, "narrowed");
  note.centred = flag(record, "centred");
  note.moved = flag(record, "moved");
  note.page = frame.page;
  // The visible box can only shrink the size, each side by itself. For a frame of 300 by 400
  // points, a visible box of 200 by 500 gives 200 by 400.
  double width_pt = frame.width_pt, height_pt = frame.height_pt;
  if (const auto* visible = record.find("visible"); visible != nullptr && visible->is_array() && visible->as_array().size() == 2) {
    const auto& box = visible->as_array();
    if (box[0].is_number() && box[1].is_number()) {
      // NaN and negative boxes are ignored by the comparisons.
      if (box[0].as_double() >= 0 && box[0].as_double() < width_pt) width_pt = box[0].as_double();
      if (box[1].as_double() >= 0 && box[1].as_double() < height_pt) height_pt = box[1].as_double();
    }
  }
  note.width_mm = width_pt * kMmPerPt;
  note.height_mm = height_pt * kMmPerPt;
  // This keeps the full width of the frame even where the visible box has reduced width_mm.
  note.scaled_width_mm = frame.width_pt * kMmPerPt;
  return note;
}

std::uint32_t printed_dpi(double dpi) {
  // The negated comparison also catches NaN, which becomes 1, while values too large for the type
  // become its maximum. Below that the result is at least 1, so 0.3 gives 1 and 299.5 gives 300.
  if (!(dpi < 4294967295.0)) return std::isnan(dpi) ? 1 : 4294967295u;
  return std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::lround(std::max(dpi, 0.0))));
}

std::uint32_t needed_pixels(double scaled_width_mm) {
  // The pixels needed across the width at 300 per inch, rounded up: 100 mm gives 1181.1 and so
  // 1182. Rounding to a thousandth of a millimetre first keeps a tiny excess over 25.4 mm from
  // asking for 301 instead of 300.
  const double px = std::ceil(std::round(scaled_width_mm * 1000) / 1000 * 300 / 25.4);
  // Zero, negative and NaN widths all end here.
  if (!(px > 0)) return 0;
  return px >= 4294967295.0 ? 4294967295u : static_cast<std::uint32_t>(px);
}

// The picture is looked up on every call, but its bytes are examined only once for each name. A
// missing picture is not remembered. The bytes must not change during the cache's life, as the
// first result is kept.
PictureStatus PictureStatusCache::status(std::string_view name) {
  const auto asset = std::find_if(pictures_->begin(), pictures_->end(),
                                  [&](const model::Asset& a) { return a.id == name; });
  if (asset == pictures_->end()) return PictureStatus::Missing;
  auto known = damaged_.find(name);
  if (known == damaged_.end()) {
    ++decodes_;
    known = damaged_.emplace(std::string(name), sniff_picture(asset->id, asset->bytes)).first;
  }
  return known->second ? PictureStatus::Damaged : PictureStatus::Fine;
}

PictureStatus picture_status(PictureStatusCache& cache, std::string_view name) { return cache.status(name); }

}  // namespace marrowleaf::typeset
