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
  std::string_view bytes;  // as the e-book carries them (see `EbookPictures`)
  std::string_view media_type;
  std::string_view extension;
  bool cover = false;
};

// An SVG the e-book cannot carry, and the phrase that says why ("it is not UTF-8" and the like).
struct UnsafeSvg {
  std::string asset_id;
  std::string_view reason;
};

// One picture as the e-book carries it.
struct EbookAsset {
  const model::Asset* asset = nullptr;  // the project's picture: id and recorded size
  std::string_view bytes;               // its bytes, or its cleaned form
};

// The project's pictures as the e-book carries them, made once per export and shared by the
// builder and the e-book preflight: every SVG cleaned (once), those that cannot be made safe
// set aside with the reason, a PNG's colour profile beyond the budget left out; other pictures
// unchanged (and not copied: the project's pictures must outlive these).
struct EbookPictures {
  std::vector<EbookAsset> assets;  // in project order
  std::vector<UnsafeSvg> unsafe;   // in project order
  std::vector<std::shared_ptr<const std::string>> made;  // the bytes made here, which `assets` view

  const EbookAsset* find(std::string_view id) const;
};

// The e-book's pictures. With `unreadable` (the print engine's check), a picture the engine
// cannot read in the form the e-book would carry is left out, except the book's cover: an SVG
// is judged by its cleaned form, so one that reads once its outside references are gone stays.
EbookPictures ebook_pictures(const model::Book& book, const std::vector<model::Asset>& pictures,
                             const std::function<bool(const model::Asset&)>& unreadable = {});

class PictureRegistry {
 public:
  // The pictures must outlive the registry.
  explicit PictureRegistry(const EbookPictures& pictures) : pictures_(&pictures) {}
  // Over assets as the project holds them (which must outlive the registry), made into the
  // e-book's pictures here.
  explicit PictureRegistry(const std::vector<model::Asset>& assets);

  // The entry of the asset, registered on first use; none when the project lacks the asset or
  // its bytes are no picture the e-book can carry (an SVG that cannot be made safe among them).
  // The pointer is valid until the next registration.
  const EpubPicture* register_picture(std::string_view asset_id);
  // The entry when already registered (no registration).
  EpubPicture* find(std::string_view asset_id);

  const std::vector<EpubPicture>& pictures() const { return entries_; }

 private:
  std::shared_ptr<const EbookPictures> owned_;
  const EbookPictures* pictures_;
  std::vector<EpubPicture> entries_;
};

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
