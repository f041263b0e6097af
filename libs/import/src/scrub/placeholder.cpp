/*
 * Replaces a picture by a blank one of the same kind and pixel size, so that a copied document
 * keeps its layout and none of its image content. placeholder_picture chooses a builder from the
 * detected kind; each builder reads the size, and for most formats the orientation or resolution,
 * straight from the header bytes and writes a new grey picture. A format that is not accepted gets
 * zeroed bytes of equal length instead. copy_placeholder tries that first and, when a builder
 * reports an error, falls back to damaged_placeholder, which writes a header without picture data.
 * The Exif reader and writer are shared by the JPEG, PNG and WebP builders.
 */
#include "import/scrub.h"

#include <gif_lib.h>
#include <png.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/xml.h"
#include "base/zip.h"
#include "model/picture.h"
#include "unicode_text.h"

namespace marrowleaf::import {

namespace {

using Placeholder = Result<std::string, std::string>;

// JPEG and PNG placeholders stay within the pixel budget of every picture; GIF and WebP ones
// (whose encoders hold the whole picture) within a smaller count, but the same sides.
constexpr std::uint64_t kSmallPixels = 33'554'432;
// A PNG row of this many bits or more is refused. At 32 bits a pixel, a width of 4,194,304 gives
// 134,217,728 bits and is the widest accepted.
constexpr std::uint64_t kRowBits = 134'217'729;

// The cast keeps bytes from 0x80 up from turning negative where char is signed. None of these
// readers checks bounds, so callers test the length first.
std::uint8_t byte_at(std::string_view b, std::size_t i) { return static_cast<std::uint8_t>(b[i]); }
std::uint32_t be16(std::string_view b, std::size_t i) { return (byte_at(b, i) << 8) | byte_at(b, i + 1); }
std::uint32_t be32(std::string_view b, std::size_t i) { return (be16(b, i) << 16) | be16(b, i + 2); }
std::uint32_t le16(std::string_view b, std::size_t i) { return byte_at(b, i) | (byte_at(b, i + 1) << 8); }
std::uint32_t le24(std::string_view b, std::size_t i) { return le16(b, i) | (byte_at(b, i + 2) << 16); }
std::uint32_t le32(std::string_view b, std::size_t i) { return le16(b, i) | (le16(b, i + 2) << 16); }

void put16(std::string& out, std::uint32_t v) {
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
  out.push_back(static_cast<char>(v & 0xFF));
}

// Only the bytes that tell the format apart survive; the rest, and unknown data, is zeroed.
std::string fallback_placeholder(std::string_view bytes, std::string_view refused_format) {
  // The copy has the length of the original; a format matched by none of the tests below stays all
  // zeros.
  std::string out(bytes.size(), '\0');
  auto keep = [&](std::size_t from, std::size_t to) {
    // Clipped to the input, so a file shorter than the signature is copied only as far as it goes.
    for (std::size_t i = from; i < to && i < bytes.size(); ++i) out[i] = bytes[i];
  };
  if (refused_format == "TIFF" || refused_format == "WMF") keep(0, 4);
  if (refused_format == "BMP") keep(0, 2);
  if (refused_format == "EMF") {
    keep(0, 4);
    // An EMF file has its signature at byte 40, after the record type at byte 0, so both places
    // are needed to recognise it.
    keep(40, 44);
  }
  return out;
}

void write_jpeg_segment(std::string& out, std::uint8_t marker, std::string_view data) {
  out.push_back('\xFF');
  out.push_back(static_cast<char>(marker));
  // The length field counts its own two bytes but not the marker, and has 16 bits, so data may
  // hold at most 65,533 bytes.
  put16(out, static_cast<std::uint32_t>(data.size() + 2));
  out.append(data);
}

// Walks the segments up to the first frame header, collecting what affects display, then writes a
// baseline JPEG from those values alone. When a segment kind repeats before the frame, the last
// readable one wins; whatever follows the frame header is not looked at.
Placeholder jpeg_placeholder(std::string_view b) {
  std::optional<std::string> jfif;  // unit and densities, 5 bytes
  std::optional<std::uint16_t> orientation;
  std::optional<std::uint8_t> transform;
  std::size_t at = 2;
  std::uint32_t width = 0, height = 0, count = 0;
  for (;;) {
    // Each segment must begin with 0xFF; the loop below also skips extra 0xFF bytes, which JPEG
    // allows as fill before a marker.
    if (at >= b.size() || byte_at(b, at) != 0xFF) return err(std::string("a damaged JPEG"));
    while (at < b.size() && byte_at(b, at) == 0xFF) ++at;
    if (at >= b.size()) return err(std::string("a damaged JPEG"));
    std::uint8_t marker = byte_at(b, at++);
    // A scan or the end of the image before a frame header means that no size can be known.
    if (marker == 0xDA || marker == 0xD9) return err(std::string("a JPEG without a frame"));
    if (at + 2 > b.size()) return err(std::string("a truncated JPEG"));
    std::uint32_t length = be16(b, at);
    // The length includes its own two bytes; a smaller value would make length - 2 below wrap
    // around to a huge number.
    if (length < 2) return err(std::string("a damaged JPEG"));
    if (at + length > b.size()) return err(std::string("a truncated JPEG"));
    std::string_view data = b.substr(at + 2, length - 2);
    at += length;
    if (marker == 0xE0 && data.size() >= 12 && data.substr(0, 5) == std::string_view("JFIF\0", 5)) {
      // Skips the identifier and the version (5 + 2 bytes) and takes the unit and both densities.
      jfif = std::string(data.substr(7, 5));
    } else if (marker == 0xE1 && data.size() >= 6 && data.substr(0, 6) == std::string_view("Exif\0\0", 6)) {
      if (auto o = exif_orientation(data.substr(6))) orientation = o;
    } else if (marker == 0xEE && data.size() >= 12 && data.substr(0, 5) == "Adobe") {
      transform = byte_at(data, 11);
    } else if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
      // Reached for every frame type, progressive ones included. The data holds the sample
      // precision, then height before width, then the component count at byte 5.
      if (data.size() < 6) return err(std::string("a truncated JPEG"));
      height = be16(data, 1);
      width = be16(data, 3);
      count = byte_at(data, 5);
      break;
    }
  }
  if (width == 0 || height == 0 || (count != 1 && count != 3 && count != 4)) {
    return err(fmt::format("a JPEG of {}×{} with {} components", width, height, count));
  }
  if (!model::within_pixel_budget(width, height)) return err(fmt::format("a JPEG of {}×{} pixels", width, height));

  std::string out = "\xFF\xD8";
  // 7 + 5 + 2 bytes: identifier with version 1.1, the unit and densities kept, and a thumbnail of
  // 0×0.
  if (jfif) write_jpeg_segment(out, 0xE0, std::string("JFIF\0\x01\x01", 7) + *jfif + std::string("\0\0", 2));
  if (orientation) write_jpeg_segment(out, 0xE1, std::string("Exif\0\0", 6) + orientation_exif(*orientation));
  // The Adobe segment tells a decoder how the components map to colours. Four components get one
  // with transform 0 whatever the original said; otherwise it is written only if the original had
  // it, with its value.
  if (count == 4 || transform) {
    char t = static_cast<char>(transform && count != 4 ? *transform : 0);
    write_jpeg_segment(out, 0xEE, std::string("Adobe\x00\x64\0\0\0\0", 11) + t);
  }
  // One quantisation table of ones. Every coefficient in the scan is zero, so the divisors have no
  // effect, but a decoder needs the table.
  write_jpeg_segment(out, 0xDB, std::string(1, '\0') + std::string(64, '\x01'));
  std::string sof = "\x08";
  put16(sof, height);
  put16(sof, width);
  sof.push_back(static_cast<char>(count));
  // Each component has 1×1 sampling and uses table 0, so it has exactly one block per 8×8 area;
  // the block count below depends on this.
  for (std::uint32_t i = 1; i <= count; ++i) sof += {static_cast<char>(i), '\x11', '\0'};
  write_jpeg_segment(out, 0xC0, sof);
  // A Huffman table with a single code: one code of length 1, then its symbol 0. The bit 0 thus
  // means "difference 0" in the DC table and "end of block" in the AC table, both written from it.
  std::string table = std::string(1, '\x01') + std::string(15, '\0') + std::string(1, '\0');
  write_jpeg_segment(out, 0xC4, std::string(1, '\0') + table);
  write_jpeg_segment(out, 0xC4, std::string(1, '\x10') + table);
  std::string sos(1, static_cast<char>(count));
  for (std::uint32_t i = 1; i <= count; ++i) sos += {static_cast<char>(i), '\0'};
  // The scan covers coefficients 0 to 63 in one pass, as baseline JPEG requires.
  sos += {'\0', '\x3F', '\0'};
  write_jpeg_segment(out, 0xDA, sos);
  // Two zero bits per block: DC difference 0, end of block. The bits never form 0xFF.
  std::uint64_t blocks = std::uint64_t{count} * ((width + 7) / 8) * ((height + 7) / 8);
  // For 100×50 with 3 components: 13 × 7 × 3 = 273 blocks, 546 bits, so 68 zero bytes and 2 bits
  // over. The last byte is 0xFF >> 2 = 0x3F, the two zero bits followed by the padding of ones
  // that JPEG asks for.
  std::uint64_t bits = blocks * 2;
  out.append(static_cast<std::size_t>(bits / 8), '\0');
  if (bits % 8 != 0) out.push_back(static_cast<char>(0xFF >> (bits % 8)));
  out += "\xFF\xD9";
  return out;
}

// State that libpng's callbacks reach through their pointers: the bytes written so far, the error
// text, and the place in encode_png to jump back to.
struct PngWrite {
  std::string out;
  std::string error;
  std::jmp_buf jump;
};

void png_write_data(png_structp png, png_bytep data, png_size_t size) {
  auto* w = static_cast<PngWrite*>(png_get_io_ptr(png));
  w->out.append(reinterpret_cast<const char*>(data), size);
}
void png_flush(png_structp) {}
void png_fail(png_structp png, png_const_charp message) {
  auto* w = static_cast<PngWrite*>(png_get_error_ptr(png));
  // The text is stored before the jump, since libpng does not let an error handler return and
  // encode_png reads it after landing.
  w->error = message ? message : "PNG error";
  std::longjmp(w->jump, 1);
}
void png_warn(png_structp, png_const_charp) {}

struct PngHeader {
  std::uint32_t width, height;
  int depth, colour;
  std::optional<std::uint16_t> orientation;
  std::optional<std::array<std::uint32_t, 2>> density;
  bool metre = false;
};

// Writes a picture whose rows are all the same: light grey, or white for greyscale below 8 bits.
// Any libpng error, such as a forbidden mix of depth and colour type, comes back as an error
// result with libpng's text.
Placeholder encode_png(const PngHeader& h) {
  PngWrite w;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &w, png_fail, png_warn);
  if (png == nullptr) return err(std::string("PNG encoder unavailable"));
  png_infop info = png_create_info_struct(png);
  std::vector<png_byte> row;
  // Zero on the first pass; png_fail comes back here with 1, and both structures are released
  // before the error is returned.
  if (setjmp(w.jump) != 0) {
    png_destroy_write_struct(&png, &info);
    return err(w.error);
  }
  // Tested only after setjmp, so that this failure takes the same cleanup path as the others.
  if (info == nullptr) png_error(png, "PNG encoder unavailable");
  png_set_write_fn(png, &w, png_write_data, png_flush);
  png_set_IHDR(png, info, h.width, h.height, h.depth, h.colour, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_color grey{204, 204, 204};
  // A one-entry palette: the index 0 filling the rows of colour type 3 stands for this grey.
  if (h.colour == 3) png_set_PLTE(png, info, &grey, 1);
  if (h.density) png_set_pHYs(png, info, (*h.density)[0], (*h.density)[1], h.metre ? 1 : 0);
  std::string exif;
  if (h.orientation) {
    exif = orientation_exif(*h.orientation);
    png_set_eXIf_1(png, info, static_cast<png_uint_32>(exif.size()), reinterpret_cast<png_bytep>(exif.data()));
  }
  png_set_filter(png, 0, PNG_FILTER_NONE);
  png_write_info(png, info);
  int channels = h.colour == 2 ? 3 : h.colour == 4 ? 2 : h.colour == 6 ? 4 : 1;
  if (h.depth < 8) {
    // Pixels are packed and the row is rounded up to whole bytes: width 5 at depth 4 is 20 bits,
    // so 3 bytes.
    std::size_t bytes = (std::uint64_t{h.width} * h.depth + 7) / 8;
    // All ones is white at each of the low grey depths; a palette picture needs index 0, its only
    // entry.
    row.assign(bytes, h.colour == 0 ? 0xFF : 0x00);
  } else {
    std::size_t sample = static_cast<std::size_t>(h.depth / 8);
    std::vector<png_byte> pixel;
    for (int c = 0; c < channels; ++c) {
      bool alpha = (h.colour == 4 && c == 1) || (h.colour == 6 && c == 3);
      png_byte v = h.colour == 3 ? 0x00 : alpha ? 0xFF : 0xCC;
      // The byte is repeated to fill the sample, so at depth 16 grey is 0xCCCC. A 16-bit RGBA
      // pixel becomes six bytes 0xCC and two bytes 0xFF, fully opaque.
      pixel.insert(pixel.end(), sample, v);
    }
    row.reserve(pixel.size() * h.width);
    for (std::uint32_t x = 0; x < h.width; ++x) row.insert(row.end(), pixel.begin(), pixel.end());
  }
  for (std::uint32_t y = 0; y < h.height; ++y) png_write_row(png, row.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::move(w.out);
}

Placeholder png_placeholder(std::string_view b) {
  // The 8-byte signature and the chunk's length come before its type, so the first chunk must name
  // itself at byte 12. The fields read below end at byte 25.
  if (b.size() < 16 || b.substr(12, 4) != "IHDR") return err(std::string("a PNG without a header"));
  if (b.size() < 26) return err(std::string("short PNG"));
  PngHeader h{be32(b, 16), be32(b, 20), byte_at(b, 24), byte_at(b, 25), {}, {}, false};
  if (h.width == 0 || h.height == 0 || !model::within_pixel_budget(h.width, h.height)) {
    return err(fmt::format("a PNG of {}×{} pixels", h.width, h.height));
  }
  std::uint64_t bpp = static_cast<std::uint64_t>(h.depth);
  // Below depth 8 a pixel counts as a single channel, the only form PNG allows there.
  if (h.depth == 8 || h.depth == 16) bpp *= h.colour == 2 ? 3 : h.colour == 4 ? 2 : h.colour == 6 ? 4 : 1;
  if (std::uint64_t{h.width} * bpp >= kRowBits) return err(fmt::format("a PNG row of {} pixels", h.width));
  // Looks through the chunks for orientation and density. Checksums are not tested, and a chunk
  // running past the end stops the walk without an error, keeping what was found.
  for (std::size_t at = 8; at + 8 <= b.size();) {
    std::uint64_t length = be32(b, at);
    std::string_view type = b.substr(at + 4, 4);
    // The 12 bytes are length, type and checksum. The sum is made in 64 bits, so the largest
    // length field cannot wrap it.
    std::uint64_t end = at + 12 + length;
    if (end > b.size()) break;
    std::string_view data = b.substr(at + 8, length);
    if (type == "eXIf") {
      if (auto o = exif_orientation(data)) h.orientation = o;
    } else if (type == "pHYs" && length == 9) {
      h.density = std::array<std::uint32_t, 2>{be32(data, 0), be32(data, 4)};
      h.metre = byte_at(data, 8) == 1;
    } else if (type == "IEND") {
      break;
    }
    at = static_cast<std::size_t>(end);
  }
  if (h.colour != 0 && h.colour != 2 && h.colour != 3 && h.colour != 4 && h.colour != 6) {
    return err(fmt::format("a PNG colour type {}", h.colour));
  }
  if (h.depth != 1 && h.depth != 2 && h.depth != 4 && h.depth != 8 && h.depth != 16) {
    return err(fmt::format("a PNG bit depth {}", h.depth));
  }
  // Combinations PNG forbids (such as RGB at depth 4) fail in the encoder with its text.
  return encode_png(h);
}

int gif_write(GifFileType* gif, const GifByteType* data, int size) {
  static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(data), static_cast<std::size_t>(size));
  // giflib takes a count other than the one it asked for as a write failure.
  return size;
}

// Writes one frame that covers the logical screen, so an animation becomes a still picture.
Placeholder gif_placeholder(std::string_view b) {
  if (b.size() < 10) return err(std::string("short GIF"));
  std::uint32_t width = le16(b, 6), height = le16(b, 8);
  if (width == 0 || height == 0 || std::uint64_t{width} * height > kSmallPixels ||
      !model::within_pixel_budget(width, height)) {
    return err(fmt::format("a GIF of {}×{} pixels", width, height));
  }
  std::string out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, gif_write, &error);
  if (gif == nullptr) return err(std::string(GifErrorString(error)));
  auto fail = [&]() -> Placeholder {
    // The code is read first, because closing frees gif.
    int code = gif->Error;
    int ignored = 0;
    EGifCloseFile(gif, &ignored);
    const char* text = GifErrorString(code);
    return err(std::string(text ? text : "GIF error"));
  };
  EGifSetGifVersion(gif, true);
  // giflib wants a colour map whose size is a power of two, so the one grey is given twice.
  GifColorType grey[2] = {{204, 204, 204}, {204, 204, 204}};
  ColorMapObject* map = GifMakeMapObject(2, grey);
  if (EGifPutScreenDesc(gif, static_cast<int>(width), static_cast<int>(height), 1, 0, map) == GIF_ERROR) {
    GifFreeMapObject(map);
    return fail();
  }
  // giflib has made its own copy of the map by now.
  GifFreeMapObject(map);
  // With no local colour map, the frame uses the global one, and its index 0 is the grey.
  if (EGifPutImageDesc(gif, 0, 0, static_cast<int>(width), static_cast<int>(height), false, nullptr) == GIF_ERROR) {
    return fail();
  }
  std::vector<GifPixelType> line(width, 0);
  for (std::uint32_t y = 0; y < height; ++y) {
    if (EGifPutLine(gif, line.data(), static_cast<int>(width)) == GIF_ERROR) return fail();
  }
  // Closing writes the end of the file, so out is complete only after this succeeds.
  if (EGifCloseFile(gif, &error) == GIF_ERROR) return err(std::string(GifErrorString(error)));
  return out;
}

// Reads the size from whichever of the three first chunks is present, and always writes a lossless
// still picture. An alpha channel is kept as fully opaque when the header announces one.
Placeholder webp_placeholder(std::string_view b) {
  if (b.size() < 16) return err(std::string("short WebP"));
  std::string_view type = b.substr(12, 4);
  std::uint32_t width = 0, height = 0;
  bool alpha = false;
  if (type == "VP8 ") {
    if (b.size() <= 29) return err(std::string("short WebP"));
    // The low 14 bits are the size; the upper two are a scaling hint.
    width = le16(b, 26) & 0x3FFF;
    height = le16(b, 28) & 0x3FFF;
  } else if (type == "VP8L") {
    if (b.size() <= 24) return err(std::string("short WebP"));
    std::uint32_t bits = le32(b, 21);
    // Width and height are stored less one, in 14 bits each, with the alpha flag at bit 28. A
    // value of 802,915 holds 99 and 49, so 100×50.
    width = (bits & 0x3FFF) + 1;
    height = ((bits >> 14) & 0x3FFF) + 1;
    alpha = ((bits >> 28) & 1) != 0;
  } else if (type == "VP8X") {
    if (b.size() <= 29) return err(std::string("short WebP"));
    alpha = (byte_at(b, 20) & 0x10) != 0;
    // The canvas sides are 24-bit values, again stored less one.
    width = le24(b, 24) + 1;
    height = le24(b, 27) + 1;
  } else {
    return err(std::string("a WebP of a kind we cannot read"));
  }
  if (width == 0 || height == 0 || std::uint64_t{width} * height > kSmallPixels ||
      !model::within_pixel_budget(width, height)) {
    return err(fmt::format("a WebP of {}×{} pixels", width, height));
  }
  std::optional<std::uint16_t> orientation;
  for (std::size_t at = 12; at + 8 <= b.size();) {
    std::uint64_t size = le32(b, at + 4);
    if (at + 8 + size > b.size()) break;
    std::string_view data = b.substr(at + 8, size);
    if (b.substr(at, 4) == "EXIF") {
      // Some files put the JPEG prefix before the Exif data; exif_orientation expects the byte
      // order mark first.
      if (data.starts_with(std::string_view("Exif\0\0", 6))) data.remove_prefix(6);
      if (auto o = exif_orientation(data)) orientation = o;
    }
    // Chunks are padded to an even length, and the size field leaves the pad out: a chunk of 5
    // bytes moves on by 14.
    at += 8 + size + (size & 1);
  }
  int channels = alpha ? 4 : 3;
  // Every byte is 204 at first; with alpha, each fourth byte is then set to 255.
  std::vector<std::uint8_t> pixels(std::size_t{width} * height * channels, 204);
  if (alpha) {
    for (std::size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
  }
  std::uint8_t* encoded = nullptr;
  int stride = static_cast<int>(width) * channels;
  std::size_t size = alpha ? WebPEncodeLosslessRGBA(pixels.data(), static_cast<int>(width), static_cast<int>(height),
                                                    stride, &encoded)
                           : WebPEncodeLosslessRGB(pixels.data(), static_cast<int>(width), static_cast<int>(height),
                                                   stride, &encoded);
  // The encoder signals failure by size 0, for example when a side is over the 16,383 pixels WebP
  // allows.
  if (size == 0 || encoded == nullptr) {
    WebPFree(encoded);
    return err(std::string("Invalid dimensions"));
  }
  std::string out(reinterpret_cast<const char*>(encoded), size);
  WebPFree(encoded);
  // Without an orientation the encoder's plain file is enough; otherwise it is wrapped again with
  // an EXIF chunk.
  if (!orientation) return out;
  std::string exif = orientation_exif(*orientation);
  WebPMux* mux = WebPMuxNew();
  // The mux is told not to copy the image (the 0 below), so out must stay unchanged until the file
  // is assembled.
  WebPData image{reinterpret_cast<const std::uint8_t*>(out.data()), out.size()};
  WebPData chunk{reinterpret_cast<const std::uint8_t*>(exif.data()), exif.size()};
  WebPData assembled{nullptr, 0};
  bool ok = mux != nullptr && WebPMuxSetImage(mux, &image, 0) == WEBP_MUX_OK &&
            WebPMuxSetChunk(mux, "EXIF", &chunk, 1) == WEBP_MUX_OK && WebPMuxAssemble(mux, &assembled) == WEBP_MUX_OK;
  // The assembled file has memory of its own, so the mux can go before it is read; WebPDataClear
  // frees it later.
  if (mux != nullptr) WebPMuxDelete(mux);
  if (!ok) {
    WebPDataClear(&assembled);
    return err(std::string("Invalid dimensions"));
  }
  std::string with_exif(reinterpret_cast<const char*>(assembled.bytes), assembled.size);
  WebPDataClear(&assembled);
  return with_exif;
}

// Searches for the first tag whose name ends in "svg", which also takes a prefixed name such as
// "svg:svg", and writes a new root with only its sizing attributes and a grey rectangle. Nothing
// after that tag is read.
Placeholder svg_placeholder(std::string_view b) {
  if (!text::is_valid_utf8(b)) return err(std::string("an SVG that is not UTF-8"));
  base::xml::Tokenizer reader(b);
  for (;;) {
    base::xml::Event e = reader.next();
    if (e.kind == base::xml::EventKind::EndOfInput) return err(std::string("an SVG without a root element"));
    if (e.kind == base::xml::EventKind::Error) return err(base::xml::describe_error(e));
    if ((e.kind != base::xml::EventKind::StartTag && e.kind != base::xml::EventKind::EmptyTag) ||
        !e.name.ends_with("svg")) {
      continue;
    }
    std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\"";
    for (const base::xml::Attribute& a : base::xml::read_attributes(e.attributes)) {
      if (a.name != "width" && a.name != "height" && a.name != "viewBox" && a.name != "preserveAspectRatio") continue;
      out += fmt::format(" {}=\"", a.name);
      for (char c : a.value) {
        // The output always quotes with double quotes, while a value written in single quotes may
        // contain one.
        if (c == '"') {
          out += "&quot;";
        } else {
          out.push_back(c);
        }
      }
      out.push_back('"');
    }
    out += "><rect width=\"100%\" height=\"100%\" fill=\"#ccc\"/></svg>\n";
    return out;
  }
}

// ---- Damaged pictures ----
//
// Written from the kind and the size fields alone, as picture_kind and picture_size read them:
// a header without any picture data, which no decoder shows, as none shows the original. The
// size is kept only where the original has the header that holds it: elsewhere its size fields
// are bytes of whatever the file holds.

void put_be32(std::string& out, std::uint32_t v) {
  put16(out, v >> 16);
  put16(out, v & 0xFFFF);
}
void put_le16(std::string& out, std::uint32_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void put_le24(std::string& out, std::uint32_t v) {
  put_le16(out, v & 0xFFFF);
  out.push_back(static_cast<char>((v >> 16) & 0xFF));
}

// The whole number n within the range whose n × factor (in float, as picture_size reckons) is
// the resolution, or the nearest when none gives it exactly.
std::uint32_t density_for(float dpi, float factor, std::uint32_t largest) {
  // For 72 dpi and a factor of 0.0254 the quotient is about 2834.6, so the guess is 2835. That
  // reads back as about 72.009 and no neighbour gives 72 exactly, so 2835 is returned.
  const double guess = std::clamp(std::round(static_cast<double>(dpi) / factor), 0.0, static_cast<double>(largest));
  const auto near = static_cast<std::int64_t>(guess);
  // Rounding in float can put the exact number next to the guess, so two on either side are tried,
  // in 64 bits to keep the additions from wrapping.
  for (std::int64_t n = std::max<std::int64_t>(near - 2, 0); n <= std::min<std::int64_t>(near + 2, largest); ++n) {
    if (static_cast<float>(n) * factor == dpi) return static_cast<std::uint32_t>(n);
  }
  return static_cast<std::uint32_t>(near);
}

void png_chunk(std::string& out, std::string_view type, std::string_view data) {
  put_be32(out, static_cast<std::uint32_t>(data.size()));
  // The checksum covers type and data but not the length, so these two are joined first.
  const std::string typed = std::string(type) + std::string(data);
  out += typed;
  put_be32(out, base::zip::crc32(typed));
}

std::string damaged_png(std::string_view b, const std::optional<model::PictureSize>& size) {
  std::string out("\x89PNG\r\n\x1a\n", 8);
  // Without a real header only the signature is written. The length test also covers the reads of
  // bytes 24 and 25 below.
  if (!size || b.size() < 26 || b.substr(12, 4) != "IHDR") return out;
  std::string header;
  put_be32(header, size->width_px);
  put_be32(header, size->height_px);
  // Depth and colour type as they stand, which may be what is damaged.
  header.push_back(b[24]);
  header.push_back(b[25]);
  // Compression, filter and interlace methods, all 0.
  header.append(3, '\0');
  png_chunk(out, "IHDR", header);
  if (size->dpi) {
    std::string phys;
    const std::uint32_t per_metre = density_for(*size->dpi, 0.0254f, UINT32_MAX);
    // The same density for both axes, since only one resolution is known; the unit byte 1 below
    // means per metre.
    put_be32(phys, per_metre);
    put_be32(phys, per_metre);
    phys.push_back('\x01');
    png_chunk(out, "pHYs", phys);
  }
  png_chunk(out, "IEND", {});
  return out;
}

std::string damaged_jpeg(const std::optional<model::PictureSize>& size) {
  std::string out("\xFF\xD8", 2);
  if (!size) return out + "\xFF\xD9";
  if (size->dpi) {
    // Dots per inch where that gives the resolution exactly, else dots per centimetre.
    const float dpi = *size->dpi;
    // The density field has 16 bits. 72 dpi is written as 72 per inch; 71.12 is not whole and
    // becomes 28 per centimetre, as 28 × 2.54 = 71.12.
    const bool per_inch = dpi == std::round(dpi) && dpi <= 65535.0f;
    const std::uint32_t value = per_inch ? static_cast<std::uint32_t>(dpi) : density_for(dpi, 2.54f, 65535);
    std::string jfif("JFIF\0\x01\x01", 7);
    jfif.push_back(per_inch ? '\x01' : '\x02');
    put16(jfif, value);
    put16(jfif, value);
    jfif.append(2, '\0');
    write_jpeg_segment(out, 0xE0, jfif);
  }
  // A frame of no components, and no scan.
  std::string sof("\x08", 1);
  put16(sof, size->height_px);
  put16(sof, size->width_px);
  sof.push_back('\0');
  write_jpeg_segment(out, 0xC0, sof);
  return out + "\xFF\xD9";
}

std::string damaged_gif(std::string_view b, const std::optional<model::PictureSize>& size) {
  std::string out = "GIF89a";
  // An original of either version gets the newer signature; without one of them, the output ends
  // after its six bytes.
  if (!size || (!b.starts_with("GIF87a") && !b.starts_with("GIF89a"))) return out;
  put_le16(out, size->width_px);
  put_le16(out, size->height_px);
  // Flags, background and aspect ratio are 0, so no colour table follows and the trailer can come
  // next.
  out.append(3, '\0');
  return out + ";";
}

std::string damaged_webp(std::string_view b, const std::optional<model::PictureSize>& size) {
  std::string chunk;
  if (size && b.substr(12, 4) == "VP8 ") {
    chunk = "VP8 ";
    // The size field has 32 bits, written as a low half and two zero bytes. The 10 bytes are a
    // 3-byte frame tag, the 3-byte start code and two sides of 2 bytes.
    put_le16(chunk, 10);
    chunk.append(2, '\0');
    chunk += std::string("\0\0\0\x9D\x01\x2A", 6);
    put_le16(chunk, size->width_px);
    put_le16(chunk, size->height_px);
  } else if (size && b.substr(12, 4) == "VP8L") {
    chunk = "VP8L";
    put_le16(chunk, 5);
    chunk.append(2, '\0');
    chunk.push_back('\x2F');
    // Packed as webp_placeholder unpacks it, with the alpha bit left 0: 640×480 gives 639 + 479 ×
    // 16,384 = 7,848,575.
    const std::uint32_t bits = ((size->width_px - 1) & 0x3FFF) | (((size->height_px - 1) & 0x3FFF) << 14);
    put_le16(chunk, bits & 0xFFFF);
    put_le16(chunk, bits >> 16);
  } else if (size) {
    // Any other file with a known size gets an extended header: 4 bytes of flags and reserved
    // space, all zero, then the two sides less one.
    chunk = "VP8X";
    put_le16(chunk, 10);
    chunk.append(2, '\0');
    chunk.append(4, '\0');
    put_le24(chunk, size->width_px - 1);
    put_le24(chunk, size->height_px - 1);
  }
  std::string out = "RIFF";
  // The RIFF size counts "WEBP" and the chunk with its 8-byte header: 4 + 18 = 22 for the first
  // form above, and 4 when there is no chunk.
  put_le16(out, static_cast<std::uint32_t>(4 + chunk.size()));
  out.append(2, '\0');
  return out + "WEBP" + chunk;
}

std::string damaged_placeholder(std::string_view bytes) {
  const model::PictureKind kind = model::picture_kind(bytes);
  const std::optional<model::PictureSize> size = model::picture_size(bytes);
  if (kind.media_type == "image/png") return damaged_png(bytes, size);
  if (kind.media_type == "image/jpeg") return damaged_jpeg(size);
  if (kind.media_type == "image/gif") return damaged_gif(bytes, size);
  if (kind.media_type == "image/webp") return damaged_webp(bytes, size);
  // A start tag that is never closed; the size is dropped here.
  if (kind.media_type == "image/svg+xml") return "<svg";
  return fallback_placeholder(bytes, kind.refused_format);
}

}  // namespace

std::string copy_placeholder(std::string_view bytes) {
  auto placeholder = placeholder_picture(bytes);
  // The builder's error text is discarded; callers of this function always get bytes to put in the
  // picture's place.
  if (placeholder) return std::move(placeholder.value());
  return damaged_placeholder(bytes);
}

// Takes a block that begins at the TIFF header and searches its first directory only. It gives
// nothing when the block is too short, has no byte order mark, or holds no orientation from 1 to
// 8.
std::optional<std::uint16_t> exif_orientation(std::string_view block) {
  if (block.size() < 8) return std::nullopt;
  bool little = block.starts_with("II");
  if (!little && !block.starts_with("MM")) return std::nullopt;
  auto u16 = [&](std::size_t i) { return little ? le16(block, i) : be16(block, i); };
  auto u32 = [&](std::size_t i) { return little ? le32(block, i) : be32(block, i); };
  // The offset counts from the start of the block. It is held in 64 bits so that the additions
  // below cannot wrap.
  std::uint64_t dir = u32(4);
  if (dir + 2 > block.size()) return std::nullopt;
  std::uint32_t count = u16(static_cast<std::size_t>(dir));
  for (std::uint64_t i = 0; i < count; ++i) {
    std::uint64_t at = dir + 2 + i * 12;
    // The entry count comes from the file and may be too large, so the end of the block also ends
    // the search.
    if (at + 12 > block.size()) break;
    auto entry = static_cast<std::size_t>(at);
    if (u16(entry) != 0x0112) continue;
    // A short value sits in the first two bytes of the entry's value field, in either byte order.
    // The type and count fields are not looked at.
    std::uint32_t value = u16(entry + 8);
    if (value >= 1 && value <= 8) return static_cast<std::uint16_t>(value);
  }
  return std::nullopt;
}

std::string orientation_exif(std::uint16_t orientation) {
  // A big-endian TIFF header pointing to offset 8, then a directory with one entry: tag 0x0112,
  // type short, count 1.
  std::string out("MM\0\x2A\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01", 18);
  put16(out, orientation);
  // Two bytes fill up the value field and four say that no directory follows, making 26 bytes in
  // all. exif_orientation finds the value again at byte 18.
  out.append(6, '\0');
  return out;
}

// A kind that is not accepted counts as a success with zeroed bytes; an error means that the
// picture is of an accepted kind but could not be read or encoded.
Result<std::string, std::string> placeholder_picture(std::string_view bytes) {
  model::PictureKind kind = model::picture_kind(bytes);
  if (!kind.accepted) return fallback_placeholder(bytes, kind.refused_format);
  if (kind.media_type == "image/jpeg") return jpeg_placeholder(bytes);
  if (kind.media_type == "image/png") return png_placeholder(bytes);
  if (kind.media_type == "image/gif") return gif_placeholder(bytes);
  if (kind.media_type == "image/webp") return webp_placeholder(bytes);
  if (kind.media_type == "image/svg+xml") return svg_placeholder(bytes);
  // This name matches none of the formats tested there, so the result is zeros throughout.
  return fallback_placeholder(bytes, "an unknown");
}

}  // namespace marrowleaf::import
