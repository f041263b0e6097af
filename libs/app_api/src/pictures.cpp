// Picture services and the shared reading and naming of picture files.
#include "app_api/pictures.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "base/atomic_file.h"
#include "base/file_read.h"
#include "import/pictures.h"
#include "model/picture.h"

namespace marrowleaf::app {
namespace {

// The match is exact, including case. The result points into the given list, so it holds only
// while that list is unchanged; null means no such id.
const model::Asset* find_asset(const std::vector<model::Asset>& pictures, std::string_view id) {
  for (const auto& asset : pictures)
    if (asset.id == id) return &asset;
  return nullptr;
}

// The section is checked first because its block count is needed next. With 3 blocks, position 3
// is accepted when end_allowed is set (insert after the last) and refused otherwise (there is no
// block to replace); 4 is refused either way.
Status<AppError> check_position(const model::Book& book, BlockRef at, bool end_allowed) {
  if (at.section >= book.sections.size()) return err(AppError{AppError::InvalidOp{0, OpError::NoSection{at.section}}});
  const auto count = book.sections[at.section].blocks.size();
  if (at.block > count || (!end_allowed && at.block == count))
    return err(AppError{AppError::InvalidOp{0, OpError::NoBlock{at}}});
  return ok_unit();
}

// A path ending in a slash has an empty file name; that, "." and ".." give an empty string, since
// none of them names a file.
std::string picture_file_name(const std::string& path) {
  const std::filesystem::path p(path);
  const std::string name = p.filename().native();
  if (name.empty() || name == "." || name == "..") return {};
  return path_text(name);
}

}  // namespace

// Stricter than find_asset: "Map.png" and "map.png" clash here, so new ids differ by more than
// ASCII case.
bool has_id_ignoring_case(const std::vector<model::Asset>& pictures, std::string_view id) {
  return std::any_of(pictures.begin(), pictures.end(),
                     [&](const model::Asset& a) { return equal_ignoring_ascii_case(a.id, id); });
}

std::string free_picture_id(std::string_view file_name, std::string_view extension,
                            const std::vector<model::Asset>& pictures) {
  const std::string first = import::unique_image_name(file_name, extension, {});
  // Cuts the dot and the extension off the end, so the number can go between. If "map.png" is
  // taken, the stem is "map" and the next try is "map-2.png".
  const std::string stem = first.substr(0, first.size() - extension.size() - 1);
  std::string id = first;
  // Numbering starts at 2 because the plain name counts as the first. The list is finite, so a
  // free number is found.
  for (std::uint64_t n = 2; has_id_ignoring_case(pictures, id); ++n)
    id = stem + "-" + std::to_string(n) + "." + std::string(extension);
  return id;
}

Result<std::string, AppError> read_picture_bytes(const std::string& path, std::uint64_t limit, PictureLimit kind) {
  struct stat st {};
  // The NUL check comes first because c_str() would end at the NUL and stat would look at another
  // path. A directory gets its own error here, before the read of a regular file is tried.
  if (!base::has_nul(path) && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    return err(AppError{AppError::ReadImage{base::IoError::from_errno(EISDIR)}});
  if (base::has_nul(path)) return err(AppError{AppError::ReadImage{base::IoError::own(std::string(base::kNulInPath))}});
  auto read = base::read_regular_file(path, static_cast<std::size_t>(limit), base::Oversize::Refuse);
  if (!read) {
    const auto& e = read.error();
    // Only an oversized file depends on the kind of limit: a cover and an ordinary picture report
    // different errors, both with the file's size. Other failures carry the I/O error.
    if (e.kind == base::FileReadError::Kind::TooLarge) {
      if (kind == PictureLimit::Cover) return err(AppError{AppError::CoverTooLarge{e.file_size}});
      return err(AppError{AppError::ImageTooLarge{e.file_size}});
    }
    return err(AppError{AppError::ReadImage{e.io}});
  }
  return std::move(read).value();
}

// Accepts any bytes: an unrecognised format becomes application/octet-stream, and when no size can
// be read the size fields keep their defaults. Callers that must refuse a format check it
// beforehand, as read_picture_file does.
model::Asset make_picture_asset(std::string id, std::string bytes) {
  model::Asset asset;
  asset.id = std::move(id);
  const auto kind = model::picture_kind(bytes);
  asset.media_type = kind.accepted ? std::string(kind.media_type) : "application/octet-stream";
  if (auto size = model::picture_size(bytes)) {
    asset.width_px = size->width_px;
    asset.height_px = size->height_px;
    asset.dpi = size->dpi;
  }
  // Moved last, because the format and the size are both read from these bytes above.
  asset.bytes = std::move(bytes);
  return asset;
}

Result<model::Asset, AppError> read_picture_file(const std::string& path, const std::vector<model::Asset>& pictures) {
  auto bytes = read_picture_bytes(path, kPictureFileLimit, PictureLimit::Picture);
  if (!bytes) return err(std::move(bytes).error());
  // The content decides the format, not the file name. The id also takes its extension from here,
  // so PNG data in a file called "map.jpg" gets the extension for PNG.
  const auto kind = model::picture_kind(*bytes);
  if (!kind.accepted) return err(AppError{AppError::ImageFormat{std::string(kind.refused_format)}});
  std::string id = free_picture_id(picture_file_name(path), kind.extension, pictures);
  return make_picture_asset(std::move(id), std::move(bytes).value());
}

BookChange add_asset_change(model::Asset asset, std::uint64_t position) {
  BookChange::SetAssets change;
  change.add.emplace_back(position, std::move(asset));
  return change;
}

Result<AssetInfo, AppError> get_asset_info(const Workspace& workspace, std::string_view id) {
  if (!workspace.project) return err(AppError{AppError::NoProject{}});
  const auto* asset = find_asset(*workspace.project->pictures, id);
  if (asset == nullptr) return err(AppError{AppError::NoSuchImage{std::string(id)}});
  return asset_info(*asset);
}

// Returns a copy of the stored bytes, unlike get_asset_info, which gives only the description.
Result<std::string, AppError> get_asset_image(const Workspace& workspace, std::string_view id) {
  if (!workspace.project) return err(AppError{AppError::NoProject{}});
  const auto* asset = find_asset(*workspace.project->pictures, id);
  if (asset == nullptr) return err(AppError{AppError::NoSuchImage{std::string(id)}});
  return asset->bytes;
}

Result<ImageResponse, AppError> insert_image(Workspace& workspace, BlockRef at, const std::string& path) {
  if (!workspace.project) return err(AppError{AppError::NoProject{}});
  return guarded<ImageResponse>([&]() -> Result<ImageResponse, AppError> {
    const OpenProject& p = *workspace.project;
    // The position is checked before the file is read, so a wrong one costs no disk access. The
    // end is allowed because inserting there appends.
    if (auto s = check_position(*p.book, at, true); !s) return err(std::move(s).error());
    auto asset = read_picture_file(path, *p.pictures);
    if (!asset) return err(std::move(asset).error());
    // The info and the id are taken while the asset is still whole; it is moved into the change
    // below.
    AssetInfo info = asset_info(*asset);
    model::Block::Image image;
    image.asset = asset->id;
    std::vector<BookChange> changes;
    // The picture and the block that names it go into one commit, picture first. The list's
    // current size as position puts it at the end.
    changes.push_back(add_asset_change(std::move(asset).value(), p.pictures->size()));
    // The closing 0 is the number of blocks removed: the new block goes in before the one at this
    // position.
    changes.push_back(BookChange::SpliceBlocks{{model::Block{std::move(image)}}, at.section, at.block, 0});
    auto done = commit_changes_as_op(workspace, std::nullopt, std::move(changes));
    if (!done) return err(std::move(done).error());
    return ImageResponse{std::move(done->status), std::move(done->changes), std::move(info)};
  });
}

Result<ImageResponse, AppError> replace_image(Workspace& workspace, BlockRef at, const std::string& path) {
  if (!workspace.project) return err(AppError{AppError::NoProject{}});
  return guarded<ImageResponse>([&]() -> Result<ImageResponse, AppError> {
    const OpenProject& p = *workspace.project;
    if (auto s = check_position(*p.book, at, false); !s) return err(std::move(s).error());
    // Works on a copy, so the block's other content, such as its caption, is kept and the book
    // changes only through the commit.
    model::Block block = p.book->sections[at.section].blocks[at.block];
    auto* image = block.get_if<model::Block::Image>();
    if (image == nullptr) return err(AppError{AppError::InvalidOp{0, OpError::NotImage{at}}});
    auto asset = read_picture_file(path, *p.pictures);
    if (!asset) return err(std::move(asset).error());
    AssetInfo info = asset_info(*asset);
    // The pointer leads into the copied block, so this has to come before the block is moved into
    // the change.
    image->asset = asset->id;
    std::vector<BookChange> changes;
    changes.push_back(add_asset_change(std::move(asset).value(), p.pictures->size()));
    // Removes one block and puts the altered copy in its place. The changes take no picture out of
    // the list; snapshot leaves out those that the book text no longer quotes.
    changes.push_back(BookChange::SpliceBlocks{{std::move(block)}, at.section, at.block, 1});
    auto done = commit_changes_as_op(workspace, std::nullopt, std::move(changes));
    if (!done) return err(std::move(done).error());
    return ImageResponse{std::move(done->status), std::move(done->changes), std::move(info)};
  });
}

}  // namespace marrowleaf::app
