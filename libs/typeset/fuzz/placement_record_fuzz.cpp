// Fuzz target of the placement record reading: any JSON value as the record of a placed
// picture, raster or vector, of any printed size, gives a note or none and never fails; a note
// keeps the frame's page and a resolution only for raster pictures.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "model/json_text.h"
#include "typeset/preflight_pages.h"

using namespace marrowleaf;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 10) return 0;
  typeset::PictureFrame frame;
  frame.picture.raster = (data[0] & 1) != 0;
  frame.picture.pixel_width = data[1] * 97u;
  frame.picture.pixel_height = data[2] * 89u;
  std::int16_t w = 0, h = 0;
  std::memcpy(&w, data + 3, 2);
  std::memcpy(&h, data + 5, 2);
  frame.width_pt = data[7] == 0 ? std::nan("") : w / 7.0;
  frame.height_pt = data[8] == 0 ? INFINITY : h / 3.0;
  frame.page = data[9];
  auto value = model::json::parse(std::string_view(reinterpret_cast<const char*>(data + 10), size - 10));
  if (!value.ok()) return 0;
  frame.record = std::move(value).value();
  const auto note = typeset::placement_note(frame);
  if (note && note->page != frame.page) std::abort();
  if (note && note->effective_dpi && !frame.picture.raster) std::abort();
  return 0;
}
