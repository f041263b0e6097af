// Checking a tar package before anything of it is written: names, links and entry kinds. The
// rules are lexical, over the archive alone; the unpacked folder is fresh, so nothing on disk
// can change what a name means, except links of the archive itself, which the rules cover.
#include "tar_scan.h"

#include <set>

#include <archive.h>
#include <archive_entry.h>

namespace marrowleaf::desktop::updater {

namespace {

Failure refused(std::string detail) { return Failure{FailureKind::Archive, std::move(detail)}; }

std::vector<std::string_view> split(std::string_view path) {
  std::vector<std::string_view> parts;
  while (!path.empty()) {
    const auto end = path.find('/');
    parts.push_back(path.substr(0, end));
    if (end == std::string_view::npos) break;
    path.remove_prefix(end + 1);
  }
  return parts;
}

std::string join(const std::vector<std::string_view>& parts, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) out += '/';
    out += parts[i];
  }
  return out;
}

// Where a symbolic link at `name` leads, lexically, as components below the folder; none when
// it leads out. The accumulated path after every component but the last must not be a link
// (a ".." after a link would be taken from the link's target, not from its name).
std::optional<std::string> link_inside(std::string_view name, std::string_view target,
                                       const std::set<std::string, std::less<>>& links) {
  if (target.empty() || target.front() == '/') return std::nullopt;
  auto parts = split(name);
  parts.pop_back();
  const auto steps = split(target);
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const auto step = steps[i];
    if (step.empty() || step == ".") continue;
    if (step == "..") {
      if (parts.empty()) return std::nullopt;
      parts.pop_back();
    } else {
      parts.push_back(step);
    }
    if (i + 1 < steps.size() && links.contains(join(parts, parts.size()))) return std::nullopt;
  }
  return join(parts, parts.size());
}

}  // namespace

std::optional<std::string> clean_entry_name(std::string_view name) {
  if (name.empty() || name.front() == '/') return std::nullopt;
  std::vector<std::string_view> kept;
  for (const auto part : split(name)) {
    if (part.empty() || part == ".") continue;
    if (part == "..") return std::nullopt;
    kept.push_back(part);
  }
  return join(kept, kept.size());
}

ArchiveReader::ArchiveReader(std::string_view package) : archive_(archive_read_new()) {
  if (archive_ == nullptr) return;
  archive_read_support_format_tar(archive_);
  archive_read_support_filter_gzip(archive_);
  archive_read_support_filter_xz(archive_);
  archive_read_support_filter_zstd(archive_);
  opened_ = archive_read_open_memory(archive_, package.data(), package.size()) == ARCHIVE_OK;
}

ArchiveReader::~ArchiveReader() {
  if (archive_ != nullptr) archive_read_free(archive_);
}

std::string ArchiveReader::error() const {
  const char* text = archive_ == nullptr ? nullptr : archive_error_string(archive_);
  return text != nullptr ? std::string(text) : std::string("not a tar package");
}

Result<ScannedTar, Failure> scan_entries(std::string_view package) {
  ArchiveReader reader(package);
  if (!reader.opened()) return err(refused(reader.error()));
  ScannedTar out;
  std::set<std::string, std::less<>> files;  // regular files and hard links, so far
  std::set<std::string, std::less<>> seen;
  archive_entry* entry = nullptr;
  for (;;) {
    const int status = archive_read_next_header(reader.get(), &entry);
    if (status == ARCHIVE_EOF) break;
    if (status != ARCHIVE_OK) return err(refused(reader.error()));
    const char* raw = archive_entry_pathname(entry);
    if (raw == nullptr) return err(refused("an entry without a readable name"));
    auto name = clean_entry_name(raw);
    if (!name) return err(refused(std::string("an absolute name or \"..\": ") + raw));
    ScannedEntry e;
    e.name = *name;
    const char* hardlink = archive_entry_hardlink(entry);
    const auto type = archive_entry_filetype(entry);
    if (hardlink != nullptr) {
      auto target = clean_entry_name(hardlink);
      if (!target || !files.contains(*target))
        return err(refused("a hard link to no earlier file: " + e.name));
      e.kind = ScannedEntry::Kind::HardLink;
      e.link = *target;
    } else if (type == AE_IFREG) {
      e.kind = ScannedEntry::Kind::File;
    } else if (type == AE_IFDIR) {
      e.kind = ScannedEntry::Kind::Directory;
    } else if (type == AE_IFLNK) {
      const char* target = archive_entry_symlink(entry);
      e.kind = ScannedEntry::Kind::SymLink;
      e.link = target != nullptr ? target : "";
    } else {
      return err(refused("a special file: " + e.name));
    }
    if (e.name.empty() && e.kind != ScannedEntry::Kind::Directory)
      return err(refused("an entry that names the folder itself"));
    if (e.kind == ScannedEntry::Kind::File || e.kind == ScannedEntry::Kind::HardLink) files.insert(e.name);
    if (e.kind == ScannedEntry::Kind::SymLink) {
      files.erase(e.name);
      out.links.insert(e.name);
    }
    // A name given twice where one of them is a link would swap a link for a file or back.
    if (!seen.insert(e.name).second && out.links.contains(e.name))
      return err(refused("a link given twice or replaced: " + e.name));
    out.entries.push_back(std::move(e));
  }

  for (const auto& e : out.entries) {
    // Nothing is written through a link of the archive.
    const auto parts = split(e.name);
    for (std::size_t n = 1; n < parts.size(); ++n) {
      if (out.links.contains(join(parts, n))) return err(refused("an entry under a link: " + e.name));
    }
    if (e.kind == ScannedEntry::Kind::SymLink && !link_inside(e.name, e.link, out.links))
      return err(refused("a link leading out of the folder: " + e.name));
  }
  return out;
}

Result<TarSummary, Failure> scan_tar(std::string_view package) {
  auto scanned = scan_entries(package);
  if (!scanned) return err(std::move(scanned).error());
  TarSummary summary;
  summary.entries = scanned->entries.size();
  for (const auto& e : scanned->entries) {
    if (e.name == kProgramPath && e.kind != ScannedEntry::Kind::SymLink && e.kind != ScannedEntry::Kind::Directory)
      summary.has_program = true;
  }
  // A later entry may have replaced the program by a link.
  if (scanned->links.contains(kProgramPath)) summary.has_program = false;
  return summary;
}

}  // namespace marrowleaf::desktop::updater
