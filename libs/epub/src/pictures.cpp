// Picture registry of the e-book, header pixel sizes and figure corner styles.
#include "epub/pictures.h"

#include <fmt/format.h>

#include <algorithm>

#include "base/unicode.h"
#include "model/picture.h"
#include "svg.h"

namespace marrowleaf::epub {

namespace {

// Accepts 1 to 255 bytes of ASCII letters, digits, '-', '.' and '_' with no leading dot. A slash,
// a space or a non-ASCII byte fails, and register_picture then falls back to the stem "image".
bool safe_stem(std::string_view stem) {
  if (stem.empty() || stem.size() >= 256 || stem.front() == '.') return false;
  return std::all_of(stem.begin(), stem.end(), [](char c) {
    return base::unicode::is_ascii_letter(static_cast<unsigned char>(c)) ||
           base::unicode::is_ascii_digit(static_cast<unsigned char>(c)) || c == '-' || c == '.' ||
           c == '_';
  });
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// These byte readers check no bounds, so the caller must have made sure that all bytes from `at`
// on exist. The casts to unsigned char matter where char is signed: 0x80 would otherwise be
// sign-extended and spoil the upper bits.
std::uint32_t be16(std::string_view b, std::size_t at) {
  return (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) << 8) |
         static_cast<unsigned char>(b[at + 1]);
}
std::uint32_t le16(std::string_view b, std::size_t at) {
  return (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8) |
         static_cast<unsigned char>(b[at]);
}
std::uint32_t le24(std::string_view b, std::size_t at) {
  return le16(b, at) | (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16);
}
std::uint32_t le32(std::string_view b, std::size_t at) {
  return le16(b, at) | (le16(b, at + 2) << 16);
}
std::uint32_t be32(std::string_view b, std::size_t at) { return (be16(b, at) << 16) | be16(b, at + 2); }

// Hops from segment to segment, starting behind the two-byte start marker, until a frame header
// gives the size. Each round needs four bytes: the marker pair and the segment length.
std::optional<PixelSize> jpeg_size(std::string_view b) {
  std::size_t pos = 2;
  while (pos + 4 <= b.size()) {
    const auto byte = static_cast<unsigned char>(b[pos]);
    if (byte != 0xFF) {
      ++pos;
      continue;
    }
    const auto marker = static_cast<unsigned char>(b[pos + 1]);
    // Fill bytes of 0xFF may stand before a marker, so stepping by one pairs the last of them with
    // the real marker code.
    if (marker == 0xFF) {
      ++pos;
      continue;
    }
    // C0 to CF are frame headers except C4, C8 and CC. Behind the marker come length (2),
    // precision (1), height (2) and width (2), hence height at +5 and width at +7.
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
      if (pos + 9 > b.size()) return std::nullopt;
      return PixelSize{be16(b, pos + 7), be16(b, pos + 5)};
    }
    // The length counts its own two bytes but not the marker: FF E0 00 10 at 2 leads to 2 + 2 + 16
    // = 20. Even a length of 0 advances by two, so the loop ends.
    pos = pos + 2 + be16(b, pos + 2);
  }
  return std::nullopt;
}

}  // namespace

// Picks the format by its signature and reads only the header. A header that is too short gives
// nullopt, but a stored size of zero is passed on, which is why corner_style tests for it.
std::optional<PixelSize> pixel_size(std::string_view b) {
  if (b.size() < 4) return std::nullopt;
  if (b.substr(0, 4) == "\x89PNG") {
    if (b.size() < 24) return std::nullopt;
    return PixelSize{be32(b, 16), be32(b, 20)};
  }
  if (b.substr(0, 4) == "GIF8") {
    if (b.size() < 10) return std::nullopt;
    return PixelSize{le16(b, 6), le16(b, 8)};
  }
  if (static_cast<unsigned char>(b[0]) == 0xFF && static_cast<unsigned char>(b[1]) == 0xD8) {
    if (b.size() < 6) return std::nullopt;
    return jpeg_size(b);
  }
  if (b.size() >= 16 && b.substr(0, 4) == "RIFF" && b.substr(8, 4) == "WEBP" &&
      b.substr(12, 3) == "VP8") {
    const char chunk = b[15];
    if (chunk == ' ' && b.size() >= 30) return PixelSize{le16(b, 26) & 0x3FFF, le16(b, 28) & 0x3FFF};
    if (chunk == 'L' && b.size() >= 25) {
      // Two 14-bit fields, each holding the size minus one: 200 by 100 is stored as 199 | 99 <<
      // 14.
      const std::uint32_t bits = le32(b, 21);
      return PixelSize{(bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1};
    }
    if (chunk == 'X' && b.size() >= 30) return PixelSize{le24(b, 24) + 1, le24(b, 27) + 1};
  }
  return std::nullopt;
}

std::string corner_style(std::uint8_t corners, std::uint8_t radius, std::string_view bytes) {
  if (corners != 1 && corners != 2) return {};
  const auto size = pixel_size(bytes);
  const bool known = size && size->width > 0 && size->height > 0;
  if (corners == 1) {
    if (!known) return fmt::format("border-radius: {}%", radius);
    const double shorter = std::min(size->width, size->height);
    // CSS takes the two percentages from the width and the height, so one value would give uneven
    // corners. For 400 by 200 and radius 10, h is 5% and v is 10%, both 20 pixels.
    const double h = shorter * radius / size->width;
    const double v = shorter * radius / size->height;
    return fmt::format("border-radius: {:.2f}% / {:.2f}%", h, v);
  }
  if (!known) return "border-radius: 50%";
  const double ratio = static_cast<double>(size->width) / size->height;
  // Shapes between 2:3 and 3:2 keep their own oval. A narrower one, such as 300 by 600 (0.5), is
  // cropped to 2:3, a wider one to 3:2.
  if (ratio < 2.0 / 3.0) return "border-radius: 50%; aspect-ratio: 2 / 3; object-fit: cover";
  if (ratio > 1.5) return "border-radius: 50%; aspect-ratio: 3 / 2; object-fit: cover";
  return "border-radius: 50%";
}

EpubPicture* PictureRegistry::find(std::string_view asset_id) {
  for (EpubPicture& p : entries_) {
    if (p.asset_id == asset_id) return &p;
  }
  return nullptr;
}

const EbookAsset* EbookPictures::find(std::string_view id) const {
  for (const EbookAsset& a : assets) {
    if (a.asset->id == id) return &a;
  }
  return nullptr;
}

// Each entry keeps a pointer into `pictures`, so that vector must outlive the result and stay
// unmoved. The cover is exempt from `unreadable`, which leaves it for the cover checks to report
// on.
EbookPictures ebook_pictures(const model::Book& book, const std::vector<model::Asset>& pictures,
                             const std::function<bool(const model::Asset&)>& unreadable) {
  EbookPictures out;
  out.assets.reserve(pictures.size());
  for (const model::Asset& asset : pictures) {
    const bool cover = book.metadata.cover && asset.id == *book.metadata.cover;
    if (model::picture_kind(asset.bytes).media_type != "image/svg+xml") {
      // A colour profile or compressed text beyond the budget is left out here too: reading
      // systems would inflate it.
      if (auto lean = model::png_without_costly_chunks(asset.bytes)) {
        model::Asset kept{asset.id, asset.media_type, std::move(*lean), asset.width_px, asset.height_px, asset.dpi};
        // The test sees the bytes the e-book would carry, and has to run before they are moved
        // away.
        if (!cover && unreadable && unreadable(kept)) continue;
        out.made.push_back(std::make_shared<const std::string>(std::move(kept.bytes)));
        out.assets.push_back({&asset, *out.made.back()});
      } else if (cover || !unreadable || !unreadable(asset)) {
        out.assets.push_back({&asset, asset.bytes});
      }
      continue;
    }
    auto svg = ebook_svg(asset.bytes);
    if (!svg) {
      // A refused SVG is listed only here, so find() returns null for it and the preflight looks
      // up the reason in this list.
      out.unsafe.push_back({asset.id, svg_refusal_text(svg.error())});
      continue;
    }
    const model::Asset cleaned{asset.id, asset.media_type, std::move(svg).value(), asset.width_px, asset.height_px,
                               asset.dpi};
    if (!cover && unreadable && unreadable(cleaned)) continue;
    out.made.push_back(std::make_shared<const std::string>(std::move(cleaned.bytes)));
    out.assets.push_back({&asset, *out.made.back()});
  }
  return out;
}

// The entries point into `assets`, which must outlive the registry.
PictureRegistry::PictureRegistry(const std::vector<model::Asset>& assets)
    : owned_(std::make_shared<const EbookPictures>(ebook_pictures(model::Book{}, assets))), pictures_(owned_.get()) {}

// Registering an id again returns its first entry. Null means that the picture is not carried or
// its kind is not accepted.
const EpubPicture* PictureRegistry::register_picture(std::string_view asset_id) {
  if (EpubPicture* known = find(asset_id)) return known;
  const EbookAsset* asset = pictures_->find(asset_id);
  if (asset == nullptr) return nullptr;
  const model::PictureKind kind = model::picture_kind(asset->bytes);
  if (!kind.accepted) return nullptr;
  std::string_view stem = asset_id;
  if (auto dot = stem.rfind('.'); dot != std::string_view::npos) stem = stem.substr(0, dot);
  if (!safe_stem(stem)) stem = "image";
  auto taken = [this](const std::string& href) {
    return std::any_of(entries_.begin(), entries_.end(),
                       [&](const EpubPicture& p) { return equal_ignoring_ascii_case(p.href, href); });
  };
  std::string href = fmt::format("images/{}.{}", stem, kind.extension);
  // For "Fig.png" and then "fig.png" the hrefs are images/Fig.png and images/fig-2.png, because
  // names differing only in case would collide on some file systems.
  for (unsigned n = 2; taken(href); ++n) href = fmt::format("images/{}-{}.{}", stem, n, kind.extension);
  EpubPicture picture;
  picture.manifest_id = fmt::format("img{}", entries_.size() + 1);
  picture.href = std::move(href);
  picture.asset_id = std::string(asset_id);
  picture.bytes = asset->bytes;
  picture.media_type = kind.media_type;
  picture.extension = kind.extension;
  entries_.push_back(std::move(picture));
  return &entries_.back();
}

}  // namespace marrowleaf::epub
