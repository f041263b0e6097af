// The pictures placed in the e-book: one archive name and manifest id per picture on first use,
// later uses answered with the same entry; and the corner style of an in-text figure.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/project.h"

namespace marrowleaf::epub {

struct EpubPicture {
  std::string manifest_id;  // "img{n}", or "cover-image"
  std::string href;         // "images/{stem}.{ext}" below the package folder
  std::string asset_id;
  std::string_view bytes;  // the project's bytes, unchanged; an SVG's as the e-book carries it
  std::shared_ptr<const std::string> rewritten;  // an SVG's bytes, which `bytes` views
  std::string_view media_type;
  std::string_view extension;
  bool cover = false;
};

class PictureRegistry {
 public:
  // The assets must outlive the registry.
  explicit PictureRegistry(const std::vector<model::Asset>& assets) : assets_(&assets) {}

  // The entry of the asset, registered on first use; none when the project lacks the asset or
  // its bytes are no picture the e-book can carry (an SVG that cannot be made safe among them).
  // The pointer is valid until the next registration.
  const EpubPicture* register_picture(std::string_view asset_id);
  // The entry when already registered (no registration).
  EpubPicture* find(std::string_view asset_id);

  const std::vector<EpubPicture>& pictures() const { return pictures_; }

 private:
  const std::vector<model::Asset>* assets_;
  std::vector<EpubPicture> pictures_;
};

// Whether the e-book export leaves the picture out because the print engine (`unreadable`)
// cannot read what the e-book would carry; the book's cover is always kept. An SVG is judged by
// its rewritten form, so that one the e-book makes readable (a remote reference left out) is
// kept; one that cannot be made safe is kept here, for the e-book's own finding to name it when
// the registry leaves it out.
bool ebook_drops_picture(const model::Book& book, const model::Asset& asset,
                         const std::function<bool(const model::Asset&)>& unreadable);

// Pixel size read from the picture's header; none for SVG or unreadable headers.
struct PixelSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};
std::optional<PixelSize> pixel_size(std::string_view bytes);

// The img element's style for the corners (0 square, 1 rounded, 2 oval; radius in percent of
// the shorter side); empty for none.
std::string corner_style(std::uint8_t corners, std::uint8_t radius, std::string_view bytes);

}  // namespace marrowleaf::epub
