// Cover services.
#include "app_api/cover.h"

#include "app_api/pictures.h"
#include "book_text.h"
#include "model/picture.h"

namespace marrowleaf::app {
namespace {

// Null both when the book names no cover and when the named picture is not in the list, so callers
// treat the two alike.
const model::Asset* cover_asset(const OpenProject& p) {
  const auto& cover = p.book->metadata.cover;
  if (!cover) return nullptr;
  for (const auto& asset : *p.pictures)
    if (asset.id == *cover) return &asset;
  return nullptr;
}

// Meant for the refusal in set_cover, which has already let jpg and png pass; whatever is neither
// gif nor webp is named SVG.
std::string_view format_name(std::string_view extension) {
  if (extension == "gif") return "GIF";
  if (extension == "webp") return "WebP";
  return "SVG";
}

}  // namespace

// Tries cover.jpg, then cover-2.jpg, cover-3.jpg and so on. Case is ignored because set_assets
// refuses ids that differ only in case.
std::string cover_asset_id(const std::vector<model::Asset>& pictures, std::string_view extension) {
  std::string id = "cover." + std::string(extension);
  for (std::uint64_t n = 2; has_id_ignoring_case(pictures, id); ++n)
    id = "cover-" + std::to_string(n) + "." + std::string(extension);
  return id;
}

// Lists the old cover for removal only if nothing else in the book names it. The book must be
// passed as it was before the change, while its metadata still holds the cover. A cover also shown
// in one block is counted 2 times against 1 allowed, and stays.
std::vector<std::string> cover_removal_list(const model::Book& book, const std::vector<model::Asset>& pictures,
                                            const std::optional<std::string>& id) {
  if (!id) return {};
  const bool exists = std::any_of(pictures.begin(), pictures.end(), [&](const model::Asset& a) { return a.id == *id; });
  if (!exists) return {};
  const auto text = compact_book_text(book);
  // Without the text its uses cannot be counted, so the picture is kept.
  if (!text) return {};
  const std::size_t count = count_quoted(*text, *id);
  const std::size_t allowed = book.metadata.cover == id ? 1 : 0;
  if (count <= allowed) return {*id};
  return {};
}

Result<std::string, AppError> cover_image_bytes(const Workspace& workspace) {
  if (!workspace.project) return err(AppError{AppError::NoProject{}});
  const auto* asset = cover_asset(*workspace.project);
  if (asset == nullptr) return err(AppError{AppError::NoCover{}});
  return asset->bytes;
}

// Unlike cover_image_bytes, a book without a cover is no error here: the response just carries the
// revision and an empty cover.
Result<CoverResponse, AppError> cover_info(const Workspace& workspace) {
  if (!workspace.project) return err(AppError{AppError::NoProject{}});
  CoverResponse response;
  response.revision = workspace.project->revision;
  if (const auto* asset = cover_asset(*workspace.project))
    response.cover = CoverInfo{asset->id, asset->media_type, asset->width_px, asset->height_px, asset->bytes.size()};
  return response;
}

Result<EditResponse, AppError> set_cover(Workspace& workspace, const std::string& path) {
  if (!workspace.project) return err(AppError{AppError::NoProject{}});
  return guarded<EditResponse>([&]() -> Result<EditResponse, AppError> {
    const OpenProject& p = *workspace.project;
    auto bytes = read_picture_bytes(path, kCoverFileLimit, PictureLimit::Cover);
    if (!bytes) return err(std::move(bytes).error());
    const auto kind = model::picture_kind(*bytes);
    if (!kind.accepted) return err(AppError{AppError::CoverFormat{std::string(kind.refused_format)}});
    if (kind.extension != "jpg" && kind.extension != "png")
      return err(AppError{AppError::CoverFormat{std::string(format_name(kind.extension))}});
    // Chosen while the old cover is still in the list, so replacing cover.jpg gives cover-2.jpg
    // even if cover.jpg goes in the same step.
    std::string id = cover_asset_id(*p.pictures, kind.extension);
    model::Metadata metadata = p.book->metadata;
    const std::optional<std::string> old = metadata.cover;
    metadata.cover = id;
    BookChange::SetAssets assets;
    assets.remove = cover_removal_list(*p.book, *p.pictures, old);
    // The position is the length before the removal; set_assets cuts it back to the end if the old
    // cover goes.
    assets.add.emplace_back(p.pictures->size(), make_picture_asset(std::move(id), std::move(bytes).value()));
    std::vector<BookChange> changes;
    // Both changes form one step, so a single undo restores picture and metadata together. The
    // picture goes in before the metadata names it.
    changes.push_back(std::move(assets));
    changes.push_back(BookChange::SetMetadata{std::move(metadata)});
    return commit_changes(workspace, std::nullopt, std::move(changes));
  });
}

Result<EditResponse, AppError> remove_cover(Workspace& workspace) {
  if (!workspace.project) return err(AppError{AppError::NoProject{}});
  return guarded<EditResponse>([&]() -> Result<EditResponse, AppError> {
    const OpenProject& p = *workspace.project;
    model::Metadata metadata = p.book->metadata;
    const std::optional<std::string> old = std::move(metadata.cover);
    // Moving out of an optional leaves it full with an emptied string, so it has to be reset to
    // mean no cover.
    metadata.cover.reset();
    // Nothing to remove: answers with the current status and adds no undo step.
    if (!old) return EditResponse{{}, workspace_status(workspace)};
    BookChange::SetAssets assets;
    assets.remove = cover_removal_list(*p.book, *p.pictures, old);
    std::vector<BookChange> changes;
    // The metadata lets go of the picture before it is removed, the reverse of the order in
    // set_cover.
    changes.push_back(BookChange::SetMetadata{std::move(metadata)});
    changes.push_back(std::move(assets));
    return commit_changes(workspace, std::nullopt, std::move(changes));
  });
}

}  // namespace marrowleaf::app
