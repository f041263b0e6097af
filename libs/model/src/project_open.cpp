// Opening a project: the archive's entries under unique names, each opened and checked, the
// book, the project record and the pictures read within their limits and a total budget.
#include "model/project.h"

#include <fcntl.h>

#include <cerrno>
#include <set>

#include "base/atomic_file.h"
#include "model/picture.h"
#include "project_meta.h"
#include "project_open_internal.h"

namespace marrowleaf::model {

namespace {

namespace zip = base::zip;

ProjectError zip_error(zip::ZipError e) { return ProjectError{ProjectError::Zip{std::move(e)}}; }

// A name listed twice, if any. A project's writer lists every name once; an archive that holds
// two books or two versions of a picture is damaged, whichever of them a reader would take.
std::optional<std::string> repeated_name(const std::vector<zip::EntryInfo>& entries) {
  std::set<std::string_view> seen;
  for (const zip::EntryInfo& e : entries) {
    if (!seen.insert(e.name).second) return e.name;
  }
  return std::nullopt;
}

bool is_folder(std::string_view name) {
  return !name.empty() && (name.back() == '/' || name.back() == '\\');
}

class Opener {
 public:
  Opener(zip::Reader& reader, OpenLimits limits)
      : reader_(reader), limits_(limits), budget_left_(limits.budget) {}

  Result<ProjectFile, ProjectError> run() {
    std::optional<Book> book;
    std::optional<Meta> meta;
    std::vector<Asset> assets;
    if (auto name = repeated_name(reader_.entries())) {
      return err(zip_error(zip::ZipError::invalid("\"" + *name + "\" is in the archive twice")));
    }
    for (std::size_t position = 0; position < reader_.entries().size(); ++position) {
      const zip::EntryInfo& info = reader_.entries()[position];
      auto entry = reader_.open(position);
      if (!entry.ok()) return err(zip_error(std::move(entry).error()));
      if (is_folder(info.raw_name)) continue;
      const std::string& name = info.name;
      if (name == "book.json") {
        auto bytes = read(*entry, name, limits_.json);
        if (!bytes.ok()) return err(std::move(bytes).error());
        std::string text = utf8_lossy(std::move(bytes).value());
        auto read_book = book_from_json(text, book_tree_budget(text.size(), limits_.tree_fixed));
        if (!read_book.ok()) return err(std::move(read_book).error());
        book = std::move(read_book).value();
      } else if (name == "meta.json") {
        auto bytes = read(*entry, name, limits_.json);
        if (!bytes.ok()) return err(std::move(bytes).error());
        // A project record that does not read is no reason to refuse the project.
        auto record = read_meta(*bytes);
        if (record.ok()) meta = std::move(record).value();
      } else if (name.starts_with("assets/")) {
        const std::string id = name.substr(7);
        if (!is_valid_asset_id(id)) continue;
        auto bytes = read(*entry, name, limits_.picture);
        if (!bytes.ok()) return err(std::move(bytes).error());
        assets.push_back(make_asset(id, std::move(bytes).value()));
      }
    }
    if (meta && meta->format_version > kCurrentFormatVersion) {
      return err(ProjectError{ProjectError::TooNew{meta->format_version}});
    }
    if (!book) return err(ProjectError{ProjectError::NotAProject{}});
    if (!meta) {
      meta.emplace();
      meta->created_with = "unknown";
    }
    return ProjectFile{std::move(*book), std::move(assets), std::move(*meta)};
  }

 private:
  // Reads an entry within its own limit and what is left of the budget.
  Result<std::string, ProjectError> read(zip::Entry& entry, const std::string& name,
                                         std::uint64_t limit) {
    const bool budget_binds = budget_left_ < limit;
    auto bytes = entry.read_all(budget_binds ? budget_left_ : limit);
    if (!bytes.ok()) {
      zip::ZipError e = std::move(bytes).error();
      if (e.kind == zip::ZipError::Kind::TooLarge) {
        if (budget_binds) return err(ProjectError{ProjectError::TooLarge{std::string(kBudgetName), limits_.budget}});
        return err(ProjectError{ProjectError::TooLarge{name, limit}});
      }
      // Damaged data, a wrong checksum or a disk error while reading the entry.
      base::IoError io = e.kind == zip::ZipError::Kind::Io ? std::move(e.io) : base::IoError::own(e.text());
      return err(ProjectError{ProjectError::Io{std::move(io)}});
    }
    budget_left_ -= bytes->size();
    return std::move(bytes).value();
  }

  static Asset make_asset(std::string id, std::string bytes) {
    Asset asset;
    asset.id = std::move(id);
    const PictureKind kind = picture_kind(bytes);
    asset.media_type = kind.accepted ? std::string(kind.media_type) : "application/octet-stream";
    if (auto size = picture_size(bytes)) {
      asset.width_px = size->width_px;
      asset.height_px = size->height_px;
      asset.dpi = size->dpi;
    }
    asset.bytes = std::move(bytes);
    return asset;
  }

  zip::Reader& reader_;
  OpenLimits limits_;
  std::uint64_t budget_left_;
};

}  // namespace

Result<ProjectFile, ProjectError> open_project(const std::string& path) {
  return open_project_with(path, OpenLimits{});
}

Result<ProjectFile, ProjectError> open_project_with(const std::string& path, OpenLimits limits) {
  if (base::has_nul(path)) {
    return err(ProjectError{ProjectError::Io{base::IoError::own(std::string(base::kNulInPath))}});
  }
  // Non-blocking, so that a FIFO fails at once (the reader refuses all but regular files)
  // instead of waiting for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return err(ProjectError{ProjectError::Io{base::IoError::from_errno(errno)}});
  auto reader = zip::Reader::from_fd(fd);  // closes fd whatever happens
  if (!reader.ok()) return err(zip_error(std::move(reader).error()));
  return Opener(*reader, limits).run();
}

}  // namespace marrowleaf::model
