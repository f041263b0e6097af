// Encoding rendered pages as PNG with libpng, written into memory.
#include "typeset/png.h"

#include <png.h>

#include <vector>

namespace marrowleaf::typeset {

namespace {

// Encodes an RGBA image as PNG into a string: libpng hands over its output piece by piece, and
// this callback appends each piece to the string registered as its I/O pointer. The size check
// comes first, since the row pointers are computed from it.
void append(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::string*>(png_get_io_ptr(png));
  out->append(reinterpret_cast<const char*>(data), length);
}

// Memory needs no flushing, but a null pointer would make libpng use its default flush, which
// treats the I/O pointer as a FILE.
void no_flush(png_structp) {}

}  // namespace

Result<std::string, std::string> encode_png(const RgbaImage& image) {
  const std::size_t row = std::size_t{image.width} * 4;
  // The exact size keeps each row pointer inside the buffer: 2 by 3 pixels need 8 * 3 = 24 bytes.
  if (image.width == 0 || image.height == 0 || image.pixels.size() != row * image.height)
    return err(std::string("the picture has no pixels or a wrong size"));
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return err(std::string("out of memory"));
  png_infop info = png_create_info_struct(png);
  std::string out;
  std::vector<png_bytep> rows(image.height);
  for (std::uint32_t y = 0; y < image.height; ++y) {
    // The rows point into the image without a copy; the cast only meets libpng's non-const
    // parameter type.
    rows[y] = reinterpret_cast<png_bytep>(const_cast<char*>(image.pixels.data() + y * row));
  }
  // libpng reports failures by longjmp: nothing with a destructor is made after this point.
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return err(std::string("the PNG encoder failed"));
  }
  png_set_write_fn(png, &out, &append, &no_flush);
  png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Level 9 trades time for the smallest output; the pixels stay the same.
  png_set_compression_level(png, 9);
  png_write_info(png, info);
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

}  // namespace marrowleaf::typeset
