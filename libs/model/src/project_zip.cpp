// The project container's writer: meta.json, book.json and the pictures, in this order, with
// fixed entry times and modes so that an unchanged project always gives the same bytes.
#include "model/project.h"

#include <set>

#include "model/picture.h"

namespace marrowleaf::model {

namespace {

namespace zip = base::zip;

ProjectError from_zip(zip::ZipError e) {
  // Our writer fails only when the stream does, or when an archive would need ZIP64.
  if (e.kind == zip::ZipError::Kind::Io) return ProjectError{ProjectError::Io{std::move(e.io)}};
  return ProjectError{ProjectError::Zip{std::move(e)}};
}

}  // namespace

bool is_valid_asset_id(std::string_view id) {
  if (id.empty() || id.size() > 255 || id.front() == '.') return false;
  for (char c : id) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '.' || c == '_';
    if (!ok) return false;
  }
  return true;
}

std::string meta_to_json(const Meta& meta, std::string_view modified) {
  json::StringSink sink(128);
  {
    json::Writer w(sink, /*pretty=*/true);
    w.begin_object();
    w.key("format_version");
    w.number(kCurrentFormatVersion);
    w.key("created_with");
    w.string(meta.created_with);
    w.key("modified");
    w.string(modified);
    for (const auto& [key, value] : meta.extra) {
      w.key(key);
      w.value(value);
    }
    w.end_object();
  }
  return sink.take();
}

Status<ProjectError> write_project_zip(const ProjectFile& project, zip::Output& out,
                                       std::string_view modified) {
  std::set<std::string_view> seen;
  for (const Asset& asset : project.assets) {
    if (!is_valid_asset_id(asset.id)) return err(ProjectError{ProjectError::InvalidAssetId{asset.id}});
    if (!seen.insert(asset.id).second) {
      return err(ProjectError{ProjectError::DuplicateAsset{asset.id}});
    }
  }

  // Nothing is written that the reader would refuse: the limits are checked before the
  // first byte goes out.
  std::uint64_t total = 0;
  for (const Asset& asset : project.assets) {
    if (asset.bytes.size() > kPictureLimit) {
      return err(ProjectError{ProjectError::TooLarge{"assets/" + asset.id, kPictureLimit}});
    }
    total += asset.bytes.size();
  }
  const std::string meta = meta_to_json(project.meta, modified);
  auto book = book_to_json(project.book);
  if (!book.ok()) return err(std::move(book).error());
  if (meta.size() > kJsonEntryLimit) {
    return err(ProjectError{ProjectError::TooLarge{"meta.json", kJsonEntryLimit}});
  }
  if (book->size() > kJsonEntryLimit) {
    return err(ProjectError{ProjectError::TooLarge{"book.json", kJsonEntryLimit}});
  }
  total += meta.size() + book->size();
  if (total > kOpenBudget) {
    return err(ProjectError{ProjectError::TooLarge{std::string(kBudgetName), kOpenBudget}});
  }

  zip::Writer writer(out);
  if (auto s = writer.add("meta.json", meta, zip::Method::Deflate); !s.ok()) {
    return err(from_zip(std::move(s).error()));
  }
  if (auto s = writer.add("book.json", *book, zip::Method::Deflate); !s.ok()) {
    return err(from_zip(std::move(s).error()));
  }
  for (const Asset& asset : project.assets) {
    // The method follows the bytes, not the media type the asset claims.
    const auto method = picture_kind(asset.bytes).is_compressed_raster() ? zip::Method::Stored
                                                                          : zip::Method::Deflate;
    if (auto s = writer.add("assets/" + asset.id, asset.bytes, method); !s.ok()) {
      return err(from_zip(std::move(s).error()));
    }
  }
  if (auto s = writer.finish(); !s.ok()) return err(from_zip(std::move(s).error()));
  return ok_unit();
}

}  // namespace marrowleaf::model
