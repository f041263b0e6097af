// The scan of a tar package shared by the check and the unpacking: the entries in archive
// order with their cleaned names, and the archive reader over bytes in memory.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "updater/install.h"

struct archive;

namespace marrowleaf::desktop::updater {

struct ScannedEntry {
  enum class Kind { File, Directory, SymLink, HardLink };
  std::string name;  // cleaned: no "./", no empty or "." parts; "" is the folder itself
  Kind kind = Kind::File;
  std::string link;  // SymLink: the target as written; HardLink: the cleaned target name
};

struct ScannedTar {
  std::vector<ScannedEntry> entries;
  std::set<std::string, std::less<>> links;  // names of the symbolic links
};

// None for an absolute name or one with a ".." part; "" for the folder itself.
std::optional<std::string> clean_entry_name(std::string_view name);

Result<ScannedTar, Failure> scan_entries(std::string_view package);

// A libarchive reader of tar (plain, gzip, xz, zstd) over the bytes, which must outlive it.
class ArchiveReader {
 public:
  explicit ArchiveReader(std::string_view package);
  ~ArchiveReader();
  ArchiveReader(const ArchiveReader&) = delete;
  ArchiveReader& operator=(const ArchiveReader&) = delete;

  bool opened() const { return opened_; }
  ::archive* get() const { return archive_; }
  std::string error() const;

 private:
  ::archive* archive_ = nullptr;
  bool opened_ = false;
};

}  // namespace marrowleaf::desktop::updater
