// Pictures whose headers claim a size the file does not hold, made in test code: a few dozen
// bytes each, so that a reader that trusts the header would allocate gigabytes.
#pragma once

#include <cstdint>
#include <string>

namespace marrowleaf::typeset::testing {

// PNG of the given colour type and bit depth: header, one compressed zero byte, end.
std::string png_claiming(std::uint32_t width, std::uint32_t height, std::uint8_t depth = 8, std::uint8_t colour = 2);
// Baseline JPEG, three components: tables, frame, scan header, two bytes of scan.
std::string jpeg_claiming(std::uint16_t width, std::uint16_t height);
// GIF of that logical screen and one frame as large, with a two-byte image.
std::string gif_claiming(std::uint16_t width, std::uint16_t height);
// The PNG with a colour profile (an iCCP chunk after the header) of zeros that inflates to
// `inflated` bytes.
std::string png_with_profile(const std::string& png, std::uint64_t inflated);
// Extended WebP of that canvas with an empty lossless image chunk.
std::string webp_claiming(std::uint32_t width, std::uint32_t height);

}  // namespace marrowleaf::typeset::testing
