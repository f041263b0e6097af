// Small PNG files made in test code: CRC-32 and Adler-32 by hand, image data in stored blocks.
#include "support/png.h"

#include <algorithm>

namespace vellar_test {
namespace {

// Fills rows with one colour, wraps them in a zlib stream and frames that between a header and an
// end chunk. Each chunk passes through chunk(), which takes its checksum from crc32() and writes
// big-endian numbers with put32().
uint32_t crc32(const std::string& bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : bytes) {
    crc ^= c;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return crc ^ 0xFFFFFFFFu;
}

void put32(std::string& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

void chunk(std::string& out, const char* type, const std::string& data) {
  put32(out, static_cast<uint32_t>(data.size()));
  // The checksum covers the type and the data but not the length, so these two are joined first.
  std::string body = std::string(type, 4) + data;
  out += body;
  put32(out, crc32(body));
}

}  // namespace

std::string make_png(uint32_t width, uint32_t height, uint8_t r, uint8_t g, uint8_t b) {
  std::string raw;
  for (uint32_t y = 0; y < height; ++y) {
    raw.push_back('\0');  // no filter
    for (uint32_t x = 0; x < width; ++x) {
      raw.push_back(static_cast<char>(r));
      raw.push_back(static_cast<char>(g));
      raw.push_back(static_cast<char>(b));
    }
  }
  std::string zlib = "\x78\x01";
  // A stored block holds at most 65535 bytes: 70000 bytes become blocks of 65535 and 4465, the
  // second flagged as final. The test for 0 still writes one empty final block when there are no
  // rows.
  for (size_t at = 0; at == 0 || at < raw.size(); at += 65535) {
    size_t n = std::min<size_t>(65535, raw.size() - at);
    zlib.push_back(at + n >= raw.size() ? '\1' : '\0');
    zlib.push_back(static_cast<char>(n & 0xFF));
    zlib.push_back(static_cast<char>(n >> 8));
    zlib.push_back(static_cast<char>(~n & 0xFF));
    zlib.push_back(static_cast<char>((~n >> 8) & 0xFF));
    zlib += raw.substr(at, n);
  }
  uint32_t a = 1, s = 0;
  for (unsigned char c : raw) {
    a = (a + c) % 65521;
    s = (s + a) % 65521;
  }
  put32(zlib, (s << 16) | a);

  std::string png = "\x89PNG\r\n\x1a\n";
  std::string header;
  put32(header, width);
  put32(header, height);
  // The explicit length keeps the zero bytes, where a plain literal would end.
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB
  chunk(png, "IHDR", header);
  chunk(png, "IDAT", zlib);
  chunk(png, "IEND", "");
  return png;
}

}  // namespace vellar_test
