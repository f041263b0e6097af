// Fuzz target of the picture checks that come before any decoding: any bytes, as a picture and
// as the raster an SVG embeds, are examined without a crash. A header claiming more than the
// pixel budget must be refused from the header alone; the fuzzer's memory limit (scripts/fuzz
// runs it at 2 GB) turns any decoding beyond the budget into a failure.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/base64.h"
#include "model/picture.h"
#include "typeset/engine_base.h"

using namespace marrowleaf;

// The engine's memo cache keeps every picture it decoded until it is trimmed, as each compile
// does; here it is trimmed after every input.
extern "C" void vellar_evict(std::size_t max_age);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  static constexpr const char* kNames[] = {"p.png", "p.jpg", "p.gif", "p.webp", "p.svg", "p"};
  (void)typeset::sniff_picture(kNames[size % 6], bytes);

  const model::PictureKind kind = model::picture_kind(bytes);
  const std::string_view media = kind.is_compressed_raster() ? kind.media_type : "image/png";
  const std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\"><image href=\"data:" +
                          std::string(media) + ";base64," + base::base64_encode(bytes) +
                          "\" width=\"8\" height=\"8\"/></svg>";
  (void)typeset::sniff_picture("e.svg", svg);
  vellar_evict(0);
  return 0;
}
