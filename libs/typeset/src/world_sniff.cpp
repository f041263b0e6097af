// The damaged-picture test: a picture is unusable when the engine's own readers fail on it,
// when it would decode to more than the pixel budget (read from its header, never by decoding
// it), when an SVG refers to an outside file or asks for filter work beyond bounds, or when its
// name claims a picture format it is not.
#include "typeset/engine_base.h"

#include <algorithm>
#include <string>

#include "model/picture.h"
#include "vellar_engine.h"

namespace marrowleaf::typeset {
namespace {

constexpr std::string_view kSvgNamespace = "http://www.w3.org/2000/svg";

const uint8_t* u8(std::string_view s) { return reinterpret_cast<const uint8_t*>(s.data()); }

constexpr VellarPictureBudget kBudget{model::kPixelBudget.max_side, model::kPixelBudget.max_pixels,
                                      model::kPixelBudget.max_bytes, model::kProfileBudget};

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// True when an <image> element's href names something other than a data: URI. Each stretch of
// text is read once: the search for the next element goes on after the end of this one, since an
// "<image" before it stands inside the same tag.
bool svg_refers_outside(std::string_view bytes) {
  const std::string text = ascii_lower(bytes);
  std::size_t close = 0;
  for (std::size_t at = text.find("<image"); at != std::string::npos && close != std::string::npos;
       at = text.find("<image", std::max(at + 1, close))) {
    close = text.find('>', at);
    std::string_view element = std::string_view(text).substr(at, close == std::string::npos ? std::string::npos : close - at);
    for (std::size_t h = element.find("href"); h != std::string_view::npos;
         h = element.find("href", h + 1)) {
      std::size_t i = h + 4;
      while (i < element.size() && is_space(element[i])) ++i;
      if (i >= element.size() || element[i] != '=') continue;
      ++i;
      while (i < element.size() && is_space(element[i])) ++i;
      while (i < element.size() && (element[i] == '"' || element[i] == '\'')) ++i;
      while (i < element.size() && is_space(element[i])) ++i;
      if (element.substr(i, 5) == "data:") continue;
      return true;
    }
  }
  return false;
}

}  // namespace

bool sniff_picture(std::string_view id, std::string_view bytes) {
  // The engine is never given a colour profile or compressed text beyond the budget (the file
  // world leaves it out), so the picture is judged without it; its decoders would inflate it whole.
  if (auto lean = model::png_without_costly_chunks(bytes)) return sniff_picture(id, *lean);
  if (vellar_raster_format(u8(bytes), bytes.size()) != 0) {
    return !vellar_raster_decodes(u8(bytes), bytes.size(), kBudget);
  }
  const std::string_view head = bytes.substr(0, 2048);
  if (bytes.substr(0, 2) == "\x1f\x8b" || head.find(kSvgNamespace) != std::string_view::npos) {
    if (svg_refers_outside(bytes)) return true;
    return !vellar_svg_parses(u8(bytes), bytes.size(), kBudget);
  }
  if (head.find("%PDF-") != std::string_view::npos) return false;
  const std::size_t dot = id.rfind('.');
  if (dot == std::string_view::npos) return false;
  const std::string ext = ascii_lower(id.substr(dot + 1));
  for (const char* claimed : {"png", "jpg", "jpeg", "gif", "webp", "svg", "svgz"}) {
    if (ext == claimed) return true;
  }
  return false;
}

}  // namespace marrowleaf::typeset
