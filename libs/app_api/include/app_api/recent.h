// The recent projects, recent.json in the data directory: newest first, at most ten, read
// leniently and rewritten whole at each recording.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "app_api/error.h"
#include "base/result.h"

namespace marrowleaf::app {

inline constexpr std::size_t kRecentLimit = 10;
// Titles are stored cut to this many characters, so that ten entries fit the file's limit.
inline constexpr std::size_t kRecentTitleLimit = 500;

struct Entry {
  std::string path;
  std::string title;
  std::string opened_at;  // RFC 3339 UTC; empty when the time could not be written

  bool operator==(const Entry&) const = default;
};

// One element of the list the interface shows.
struct RecentItem {
  std::string path;
  std::string file_name;  // the path's last component; empty when it is not a normal name
  std::string title;
  std::string opened_at;
  bool unsaved = false;   // an autosave copy beside the project exists

  bool operator==(const RecentItem&) const = default;
};

std::vector<Entry> load_recent(const std::string& folder);
// The entries whose files are regular files now.
std::vector<RecentItem> list_recent(const std::string& folder);
// Records the project as just opened or saved (now, in UTC).
Status<AppError> record_recent(const std::string& folder, const std::string& path,
                               const std::string& title);
// Puts the entry first; drops the same path, the same file reached through links, vanished
// files, and what passes ten entries. A path that is not UTF-8 is silently not recorded.
Status<AppError> add_recent_entry(const std::string& folder, const std::string& path,
                                  const std::string& title, const std::string& opened_at);
// Writes the entries in their order (titles cut, and the oldest left out while the file would
// pass its size limit); an empty list is the cleared list.
Status<AppError> save_recent(const std::string& folder, const std::vector<Entry>& entries);

}  // namespace marrowleaf::app
