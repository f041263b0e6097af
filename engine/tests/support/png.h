// Small PNG files made in test code (stored deflate blocks, no compression), so that picture
// tests need no committed binaries.
#pragma once

#include <cstdint>
#include <string>

namespace vellar_test {

// A width × height RGB PNG filled with one colour.
std::string make_png(uint32_t width, uint32_t height, uint8_t r, uint8_t g, uint8_t b);

}  // namespace vellar_test
