// What the print preflight reads off the laid-out pages: every placed picture with its printed
// size and the placement record the book's Typst code attached to it, how close printed matter
// comes to each edge of the trim, the reading of a placement record, and whether a project
// picture can be decoded (remembered per name).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/block.h"
#include "model/json.h"
#include "model/project.h"
#include "typeset/engine_document.h"
#include "typeset/layout.h"
#include "typeset/page_setup.h"

namespace marrowleaf::typeset {

// A picture as the engine decoded it.
struct PlacedPicture {
  bool raster = false;  // else vector (SVG or PDF)
  std::uint32_t pixel_width = 0, pixel_height = 0;
  std::string format;
  std::uint64_t data_hash = 0;  // picture_data_hash of its bytes
  std::size_t data_size = 0;
};

struct PictureFrame {
  PlacedPicture picture;
  std::uint64_t page = 0;
  double width_pt = 0, height_pt = 0;  // of its bounding box on the page
  // The last dictionary marked <vellar-image> before the picture, not yet taken by another.
  std::optional<model::json::Value> record;
};

struct PictureFrames {
  std::vector<PictureFrame> frames;
  bool has_text = false;  // some page holds a text run
};

struct PageExtents {
  bool printed = false;
  double top_mm = 0, bottom_mm = 0, inside_mm = 0, outside_mm = 0;
};

struct PlacementNote {
  std::optional<double> effective_dpi;  // raster pictures printed with a size only
  std::uint64_t section = 0;
  std::uint64_t block = 0;
  std::uint64_t page = 0;
  double width_mm = 0, height_mm = 0;  // of the part that prints (a bleed picture is cut to its box)
  double scaled_width_mm = 0;          // of the whole picture as scaled, the part cut off included
  bool narrowed = false, centred = false, moved = false;
  model::Placement placement = model::Placement::Inline;
};

enum class PictureStatus { Missing, Damaged, Fine };

// The project's pictures and, per name, whether its bytes decoded.
class PictureStatusCache {
 public:
  explicit PictureStatusCache(const std::vector<model::Asset>& pictures) : pictures_(&pictures) {}
  PictureStatus status(std::string_view name);
  std::size_t decodes() const { return decodes_; }

 private:
  const std::vector<model::Asset>* pictures_;
  std::map<std::string, bool, std::less<>> damaged_;
  std::size_t decodes_ = 0;
};

PictureFrames picture_frames(const Document& document, std::size_t page_count);
// One per page; distances from the trim's edges (page_trim), negative for matter in the bleed.
std::vector<PageExtents> page_content_extents(const Document& document, const std::optional<PageSetup>& setup);
// Both views from one walk of each page (as the preflight reads them); the walk also gives the
// input's text items, which the layout views of that input then take instead of reading the
// pages again.
struct FramesAndExtents {
  PictureFrames frames;
  std::vector<PageExtents> extents;
};
FramesAndExtents frames_and_extents(const LayoutInput& input);
std::optional<PlacementNote> placement_note(const PictureFrame& frame);
// A picture's density as the texts tell it: rounded, but never 0 ("0 dpi" would read as none at
// all; a picture that spreads one pixel over more than an inch still prints).
std::uint32_t printed_dpi(double dpi);
// The pixels across that a picture scaled to `scaled_width_mm` (the whole picture, a part cut
// off included) needs to print at 300 dpi; the width counts to a thousandth of a millimetre, so
// a width set as 101.6 mm asks for 1,200 pixels, not 1,201.
std::uint32_t needed_pixels(double scaled_width_mm);
PictureStatus picture_status(PictureStatusCache& cache, std::string_view name);

}  // namespace marrowleaf::typeset
