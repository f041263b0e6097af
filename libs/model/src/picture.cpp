// Picture recognition: signatures in a fixed order, then the SVG test on the first 1024 bytes;
// sizes from the header fields of each raster format, without decoding anything; PNG colour
// profiles and compressed texts kept within a budget, inflated only as far as the budget into a
// buffer thrown away.
#include "model/picture.h"

#include <utility>
#include <vector>

#include "base/zip.h"

namespace marrowleaf::model {

namespace {

constexpr PictureKind accepted(std::string_view media_type, std::string_view extension) {
  return PictureKind{true, media_type, extension, {}};
}
constexpr PictureKind refused(std::string_view format) { return PictureKind{false, {}, {}, format}; }

constexpr PictureKind kJpeg = accepted("image/jpeg", "jpg");
constexpr PictureKind kPng = accepted("image/png", "png");
constexpr PictureKind kGif = accepted("image/gif", "gif");
constexpr PictureKind kWebp = accepted("image/webp", "webp");
constexpr PictureKind kSvg = accepted("image/svg+xml", "svg");

unsigned byte(std::string_view b, std::size_t i) { return static_cast<unsigned char>(b[i]); }

bool starts(std::string_view b, std::size_t at, std::string_view sig) {
  return b.size() >= at + sig.size() && b.substr(at, sig.size()) == sig;
}

std::uint32_t be16(std::string_view b, std::size_t i) { return (byte(b, i) << 8) | byte(b, i + 1); }
std::uint32_t le16(std::string_view b, std::size_t i) { return byte(b, i) | (byte(b, i + 1) << 8); }
std::uint32_t le24(std::string_view b, std::size_t i) { return le16(b, i) | (byte(b, i + 2) << 16); }
std::uint32_t be32(std::string_view b, std::size_t i) { return (be16(b, i) << 16) | be16(b, i + 2); }
std::uint32_t le32(std::string_view b, std::size_t i) { return le16(b, i) | (le16(b, i + 2) << 16); }

// "<svg" within the first 1024 bytes. Reading them as UTF-8 with replacement first would not
// change the outcome: a replaced sequence never swallows an ASCII byte.
PictureKind svg_or_unknown(std::string_view b) {
  if (b.substr(0, 1024).find("<svg") != std::string_view::npos) return kSvg;
  return refused("an unknown");
}

std::optional<PictureSize> png_size(std::string_view b) {
  if (b.size() < 24) return std::nullopt;
  PictureSize size{be32(b, 16), be32(b, 20), std::nullopt};
  std::size_t at = 8;
  while (at <= b.size() && b.size() - at >= 8) {
    const std::uint32_t length = be32(b, at);
    const std::string_view type = b.substr(at + 4, 4);
    if (type == "IDAT" || type == "IEND") break;
    if (type == "pHYs" && at + 16 < b.size() && byte(b, at + 16) == 1) {
      size.dpi = static_cast<float>(be32(b, at + 8)) * 0.0254f;
      break;
    }
    const std::uint64_t next = std::uint64_t{at} + 12 + length;
    if (next > SIZE_MAX) return std::nullopt;
    at = static_cast<std::size_t>(next);
  }
  return size;
}

// The zlib stream of a compressed header chunk (a colour profile, a compressed text), or none
// when the chunk does not say it holds one: a keyword ended by NUL, then for an iTXt chunk its
// compression flag, then the compression method, which must be deflate (0).
std::optional<std::string_view> compressed_stream(std::string_view type, std::string_view data) {
  const std::size_t nul = data.find('\0');
  if (nul == std::string_view::npos) return std::nullopt;
  std::size_t at = nul + 1;
  if (type == "iTXt") {
    if (at + 2 > data.size() || data[at] != '\1') return std::nullopt;
    ++at;
  }
  if (at >= data.size() || data[at] != '\0') return std::nullopt;
  const std::string_view rest = data.substr(at + 1);
  if (type != "iTXt") return rest;
  // The language tag and the translated keyword stand before the text.
  const std::size_t tag_end = rest.find('\0');
  const std::size_t keyword_end = tag_end == std::string_view::npos ? tag_end : rest.find('\0', tag_end + 1);
  if (keyword_end == std::string_view::npos) return std::nullopt;
  return rest.substr(keyword_end + 1);
}

bool is_uncompressed_text(std::string_view type, std::string_view data) {
  const std::size_t nul = data.find('\0');
  return type == "iTXt" && nul != std::string_view::npos && nul + 1 < data.size() && data[nul + 1] == '\0';
}

bool is_start_of_frame(unsigned marker) {
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

std::optional<PictureSize> jpeg_size(std::string_view b) {
  const std::size_t n = b.size();
  std::optional<float> density;
  std::size_t at = 2;
  for (;;) {
    if (at >= n || byte(b, at) != 0xFF) return std::nullopt;
    while (at < n && byte(b, at) == 0xFF) ++at;  // fill bytes
    if (at >= n) return std::nullopt;
    const std::size_t ff = at - 1;  // the FF right before the marker
    const unsigned marker = byte(b, at);
    if (n < ff + 4) return std::nullopt;
    const std::uint32_t length = be16(b, ff + 2);
    if (length < 2) return std::nullopt;
    if (marker == 0xE0 && starts(b, ff + 4, std::string_view("JFIF\0", 5))) {
      if (n < ff + 14) return std::nullopt;
      const unsigned units = byte(b, ff + 11);
      const auto value = static_cast<float>(be16(b, ff + 12));
      if (units == 1) density = value;
      else if (units == 2) density = value * 2.54f;
      else density.reset();
    } else if (is_start_of_frame(marker)) {
      if (n < ff + 9) return std::nullopt;
      PictureSize size{be16(b, ff + 7), be16(b, ff + 5), std::nullopt};
      if (density && *density > 1.0f) size.dpi = density;
      return size;
    }
    at = ff + 2 + length;
  }
}

std::optional<PictureSize> webp_size(std::string_view b) {
  if (b.size() < 16 || b.substr(12, 3) != "VP8") return std::nullopt;
  switch (b[15]) {
    case ' ':
      if (b.size() < 30) return std::nullopt;
      return PictureSize{le16(b, 26) & 0x3FFF, le16(b, 28) & 0x3FFF, std::nullopt};
    case 'L': {
      if (b.size() < 25) return std::nullopt;
      const std::uint32_t bits = le32(b, 21);
      return PictureSize{(bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1, std::nullopt};
    }
    case 'X':
      if (b.size() < 30) return std::nullopt;
      return PictureSize{le24(b, 24) + 1, le24(b, 27) + 1, std::nullopt};
    default: return std::nullopt;
  }
}

}  // namespace

bool within_pixel_budget(std::uint32_t width, std::uint32_t height) {
  return width <= kPixelBudget.max_side && height <= kPixelBudget.max_side &&
         std::uint64_t{width} * height <= kPixelBudget.max_pixels;
}

bool PictureKind::is_compressed_raster() const {
  return accepted && media_type != kSvg.media_type;
}

PictureKind picture_kind(std::string_view b) {
  const std::size_t n = b.size();
  if (n >= 4) {
    if (starts(b, 0, "GIF8")) return kGif;
    if (starts(b, 0, "\x89PNG")) return kPng;
    if (starts(b, 0, "\xFF\xD8\xFF")) return kJpeg;
    if (n >= 12 && starts(b, 0, "RIFF") && starts(b, 8, "WEBP")) return kWebp;
    if (starts(b, 0, "\xD7\xCD\xC6\x9A")) return refused("WMF");
    const unsigned b0 = byte(b, 0), b1 = byte(b, 1), b2 = byte(b, 2), b3 = byte(b, 3);
    if (b0 == 1 && b1 == 0 && b2 == 0 && b3 == 0 && n >= 44 && starts(b, 40, " EMF")) {
      return refused("EMF");
    }
    if ((b0 == 1 || b0 == 2) && b1 == 0 && b2 == 9 && b3 == 0) return refused("WMF");
    if (starts(b, 0, std::string_view("II*\0", 4)) || starts(b, 0, std::string_view("MM\0*", 4))) {
      return refused("TIFF");
    }
    if (starts(b, 0, "BM")) return refused("BMP");
  } else if (n == 3) {
    if (starts(b, 0, "\xFF\xD8\xFF")) return kJpeg;
    if (starts(b, 0, "BM")) return refused("BMP");
  } else if (n == 2) {
    if (starts(b, 0, "BM")) return refused("BMP");
  }
  return svg_or_unknown(b);
}

std::optional<PictureSize> picture_size(std::string_view b) {
  const PictureKind kind = picture_kind(b);
  if (kind == kGif) {
    if (b.size() < 10) return std::nullopt;
    return PictureSize{le16(b, 6), le16(b, 8), std::nullopt};
  }
  if (kind == kPng) return png_size(b);
  if (kind == kJpeg) return jpeg_size(b);
  if (kind == kWebp) return webp_size(b);
  return std::nullopt;
}

std::optional<std::string> png_without_costly_chunks(std::string_view b) {
  constexpr std::string_view kSignature = "\x89PNG\r\n\x1a\n";
  if (!starts(b, 0, kSignature)) return std::nullopt;
  std::vector<std::pair<std::size_t, std::size_t>> dropped;  // chunk start, chunk end
  bool profile = false;  // one profile has been judged: any other is left out unread
  // What the chunks kept may still inflate to, and how much more inflating may take to find
  // out (many chunks that each inflate past the budget would take long): past that, the rest
  // are left out unread.
  std::uint64_t kept_room = kProfileBudget, work_room = 2 * kProfileBudget;
  std::size_t at = kSignature.size();
  while (at + 12 <= b.size()) {
    const std::uint64_t length = be32(b, at);
    const std::string_view type = b.substr(at + 4, 4);
    if (length > b.size() - at - 12) break;  // a damaged chunk: the decoders judge the rest
    const std::size_t end = at + 12 + static_cast<std::size_t>(length);
    const std::string_view data = b.substr(at + 8, static_cast<std::size_t>(length));
    if ((type == "iCCP" || type == "zTXt" || type == "iTXt") && !is_uncompressed_text(type, data)) {
      // Kept only when zlib reads the stream whole within the room left: one it refuses from
      // its header, or that breaks off, another reader might still inflate without end.
      const auto stream = compressed_stream(type, data);
      bool keep = false;
      if (stream && !(type == "iCCP" && profile) && work_room > 0) {
        const std::uint64_t limit = std::min(kept_room, work_room);
        const auto size = base::zip::zlib_inflated_size(*stream, limit);
        work_room -= std::min(work_room, size.value_or(limit) + 1);
        keep = size && *size <= limit;
        if (keep) kept_room -= *size;
      }
      if (!keep) dropped.emplace_back(at, end);
      profile = profile || type == "iCCP";
    }
    if (type == "IEND") break;
    at = end;
  }
  if (dropped.empty()) return std::nullopt;
  std::string out;
  std::size_t from = 0;
  for (const auto& [start, end] : dropped) {
    out.append(b.substr(from, start - from));
    from = end;
  }
  out.append(b.substr(from));
  return out;
}

}  // namespace marrowleaf::model
