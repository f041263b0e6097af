// PNG files of rendered pages: 8-bit RGBA, not interlaced.
#pragma once

#include <string>

#include "base/result.h"
#include "typeset/engine_document.h"

namespace marrowleaf::typeset {

// The PNG bytes of straight RGBA pixels; the failure is the encoder's message.
Result<std::string, std::string> encode_png(const RgbaImage& image);

}  // namespace marrowleaf::typeset
