// mlf-dev commands of the project file: picture recognition, writing a project archive from a
// book.json and picture files.
#include <iostream>

#include "base/number_format.h"
#include "base/zip.h"
#include "command.h"
#include "model/picture.h"
#include "model/project.h"

using namespace marrowleaf;
using namespace marrowleaf::dev;

namespace {

int picture(const Args& args) {
  if (args.size() != 1) return usage_error("picture");
  auto bytes = read_file(args[0]);
  if (!bytes) return kFailed;
  const model::PictureKind kind = model::picture_kind(*bytes);
  const auto size = model::picture_size(*bytes);
  std::cout << "kind: " << (kind.accepted ? kind.media_type : kind.refused_format) << "\n";
  std::cout << "width: " << (size ? std::to_string(size->width_px) : "none") << "\n";
  std::cout << "height: " << (size ? std::to_string(size->height_px) : "none") << "\n";
  std::cout << "dpi: " << (size && size->dpi ? base::format_f32(*size->dpi) : "none") << "\n";
  return kOk;
}

// Reads BOOK.json and every `--asset ID=PATH` into a project; prints the reason on failure.
std::optional<model::ProjectFile> load_project(const std::string& book_path,
                                               const std::vector<std::string>& assets) {
  auto text = read_file(book_path);
  if (!text) return std::nullopt;
  auto book = model::book_from_json(*text);
  if (!book.ok()) {
    fail(book.error().message());
    return std::nullopt;
  }
  model::ProjectFile project;
  project.book = std::move(book).value();
  project.meta.created_with = "Marrowleaf 0.2.0";
  for (const std::string& spec : assets) {
    const auto eq = spec.find('=');
    if (eq == std::string::npos) {
      fail("--asset wants ID=PATH, got " + spec);
      return std::nullopt;
    }
    auto bytes = read_file(spec.substr(eq + 1));
    if (!bytes) return std::nullopt;
    model::Asset asset;
    asset.id = spec.substr(0, eq);
    const auto kind = model::picture_kind(*bytes);
    asset.media_type = kind.accepted ? std::string(kind.media_type) : "application/octet-stream";
    if (auto size = model::picture_size(*bytes)) {
      asset.width_px = size->width_px;
      asset.height_px = size->height_px;
      asset.dpi = size->dpi;
    }
    asset.bytes = std::move(*bytes);
    project.assets.push_back(std::move(asset));
  }
  return project;
}

int project_write(const Args& args) {
  ArgReader reader(args);
  const auto assets = reader.options("asset");
  const auto modified = reader.option("modified");
  const auto rest = reader.positional();
  if (!rest || rest->size() != 2) return usage_error("project-write");
  auto project = load_project((*rest)[0], assets);
  if (!project) return kFailed;
  base::zip::StringOutput out;
  auto written =
      model::write_project_zip(*project, out, modified ? *modified : model::utc_timestamp());
  if (!written.ok()) return fail(written.error().message());
  return write_file((*rest)[1], out.bytes) ? kOk : kFailed;
}

MLF_DEV_COMMAND("picture", "FILE", "recognise a picture: kind, width, height, dpi", picture);
MLF_DEV_COMMAND("project-write", "BOOK.json OUT [--asset ID=PATH]... [--modified TIME]",
                "write a project archive with write_project_zip", project_write);

}  // namespace
