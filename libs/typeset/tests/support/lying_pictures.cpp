// Pictures whose headers claim sizes their files do not hold.
#include "support/lying_pictures.h"

#include <zlib.h>

#include <algorithm>

namespace marrowleaf::typeset::testing {
namespace {

// Most significant byte first, as PNG wants it: the shifts run 24, 16, 8, 0.
void be32(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xFF));
}
void be16(std::string& out, std::uint32_t v) {
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
  out.push_back(static_cast<char>(v & 0xFF));
}
void le16(std::string& out, std::uint32_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void le24(std::string& out, std::uint32_t v) {
  le16(out, v);
  out.push_back(static_cast<char>((v >> 16) & 0xFF));
}

// The length counts the data alone, while the checksum covers the type and the data. Exactly four
// characters of the type are read.
void png_chunk(std::string& out, const char* type, const std::string& data) {
  be32(out, static_cast<std::uint32_t>(data.size()));
  const std::string body = std::string(type, 4) + data;
  out += body;
  be32(out, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
}

// The length counts its own two bytes but not the marker, hence the 2 added. It is a 16-bit field,
// so the data can hold at most 65533 bytes.
void jpeg_segment(std::string& out, unsigned char marker, const std::string& data) {
  out.push_back('\xFF');
  out.push_back(static_cast<char>(marker));
  be16(out, static_cast<std::uint32_t>(data.size() + 2));
  out += data;
}

}  // namespace

std::string png_with_profile(const std::string& png, std::uint64_t inflated) {
  z_stream z{};
  deflateInit(&z, 9);
  // The same megabyte of zeros is fed again and again, so a profile of gigabytes needs little
  // memory here.
  const std::string zeros(1 << 20, '\0');
  std::string stream;
  char out[1 << 16];
  for (std::uint64_t left = inflated;;) {
    const std::size_t now = static_cast<std::size_t>(std::min<std::uint64_t>(left, zeros.size()));
    left -= now;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
    z.avail_in = static_cast<uInt>(now);
    // The last piece finishes the stream. With `inflated` at 0 this is the first piece, which
    // gives a valid empty stream.
    const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    int rc;
    // A full output buffer may mean that more is waiting, so deflate is called again. When
    // finishing, only Z_STREAM_END ends the loop.
    do {
      z.next_out = reinterpret_cast<Bytef*>(out);
      z.avail_out = sizeof out;
      rc = deflate(&z, flush);
      stream.append(out, sizeof out - z.avail_out);
    } while (z.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
    if (left == 0) break;
  }
  deflateEnd(&z);
  std::string chunk;
  // Profile name, its closing zero and the compression method. The length of 5 is given because
  // the text would otherwise end at the first zero.
  png_chunk(chunk, "iCCP", std::string("icc\0\0", 5) + stream);
  // 33 is 8 bytes of signature plus 25 of IHDR: length 4, type 4, data 13, checksum 4.
  return png.substr(0, 33) + chunk + png.substr(33);  // after the signature and IHDR
}

std::string png_claiming(std::uint32_t width, std::uint32_t height, std::uint8_t depth, std::uint8_t colour) {
  std::string out = "\x89PNG\r\n\x1a\n";
  std::string header;
  be32(header, width);
  be32(header, height);
  header += {static_cast<char>(depth), static_cast<char>(colour), 0, 0, 0};
  png_chunk(out, "IHDR", header);
  const Bytef zero = 0;
  Bytef packed[32];
  // In: the room in the buffer. Out: the length actually written.
  uLongf size = sizeof packed;
  compress(packed, &size, &zero, 1);
  png_chunk(out, "IDAT", std::string(reinterpret_cast<const char*>(packed), size));
  png_chunk(out, "IEND", "");
  return out;
}

std::string jpeg_claiming(std::uint16_t width, std::uint16_t height) {
  std::string out = "\xFF\xD8";
  jpeg_segment(out, 0xDB, std::string(1, '\0') + std::string(64, '\x01'));
  std::string frame = "\x08";
  // JPEG stores the height before the width, unlike the other formats here.
  be16(frame, height);
  be16(frame, width);
  frame += '\x03';
  for (char id = 1; id <= 3; ++id) frame += {id, '\x11', '\0'};
  jpeg_segment(out, 0xC0, frame);
  // A Huffman table with a single one-bit code for the symbol 0, used for both the DC and the AC
  // table.
  const std::string table = std::string(1, '\x01') + std::string(15, '\0') + std::string(1, '\0');
  jpeg_segment(out, 0xC4, std::string(1, '\0') + table);
  jpeg_segment(out, 0xC4, std::string(1, '\x10') + table);
  jpeg_segment(out, 0xDA, std::string("\x03\x01\x00\x02\x00\x03\x00\x00\x3F\x00", 10));
  out += std::string("\0\0\xFF\xD9", 4);
  return out;
}

std::string gif_claiming(std::uint16_t width, std::uint16_t height) {
  std::string out = "GIF89a";
  le16(out, width);
  le16(out, height);
  out += std::string("\0\0\0", 3);  // no colour table
  out.push_back(',');
  out += std::string("\0\0\0\0", 4);
  le16(out, width);
  le16(out, height);
  out += std::string("\0\x02\x02\x4C\x01\0;", 7);
  return out;
}

std::string webp_claiming(std::uint32_t width, std::uint32_t height) {
  std::string chunks = "VP8X";
  chunks += std::string("\x0A\0\0\0\0\0\0\0", 8);
  // The format stores each side less one, in 24 bits, so a side must be from 1 to 16777216.
  le24(chunks, width - 1);
  le24(chunks, height - 1);
  chunks += "VP8L";
  // The chunk's length says 5; the tenth byte is padding, as chunks are aligned to even sizes.
  chunks += std::string("\x05\0\0\0\x2F\0\0\0\0\0", 10);
  std::string out = "RIFF";
  // Counts everything after the size field itself, so the 4 bytes of "WEBP" are added.
  const auto size = static_cast<std::uint32_t>(chunks.size() + 4);
  le16(out, size & 0xFFFF);
  le16(out, size >> 16);
  return out + "WEBP" + chunks;
}

}  // namespace marrowleaf::typeset::testing
