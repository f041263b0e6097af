// Atomic replacement of a file: the bytes go to a temporary file beside the target, which is
// flushed, synced and renamed over the target, and the folder is synced after the rename.
// Until commit() succeeds the target is untouched; a file dropped uncommitted is deleted.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/io_error.h"
#include "base/result.h"

namespace marrowleaf::base {

// Moments of the write at which a test can make it fail.
enum class FaultPoint {
  Write,        // before each write to the file descriptor
  AfterWrite,   // everything handed over, before the buffer is flushed
  AfterFlush,   // before the sync
  AfterSync,    // before the file is closed
  BeforeRename, // closed, before the rename
  FolderSync,   // renamed, before the folder is synced
};

// Returns an error to make the step fail as if the system had reported it.
using FaultHook = std::function<std::optional<IoError>(FaultPoint)>;

struct AtomicOptions {
  bool keep_mode = true;  // a replaced regular file keeps its permission bits
  // With keep_mode: a file whose permission bits are taken before the target's, when it is a
  // regular file (so that a copy of a private file stays private).
  std::string mode_from;
  FaultHook fault;
};

// What a commit leaves besides success: the rename succeeded, so the file is in place, but
// syncing the folder failed and the rename may not survive a power loss.
struct Committed {
  std::optional<IoError> folder_sync_error;
};

class AtomicFile {
 public:
  // Creates `temp` for writing, never through a symbolic link: whatever is at that name is
  // removed first and the file is made anew (O_EXCL, O_NOFOLLOW), mode 0666 less the umask,
  // or the permission bits of the target (or options.mode_from) when keep_mode is set and that
  // is a regular file.
  // A path holding a NUL byte fails before any system call.
  static Result<AtomicFile, IoError> create(std::string target, std::string temp,
                                            AtomicOptions options = {});

  AtomicFile(AtomicFile&&) noexcept;
  AtomicFile& operator=(AtomicFile&&) noexcept;
  ~AtomicFile();  // an uncommitted file is closed and deleted

  // Buffered through 8,192 bytes; larger pieces go straight to the file.
  Status<IoError> write(std::string_view bytes);
  // Flush, sync (repeated when interrupted), close, rename over the target, sync the folder.
  // On failure before the rename the temporary file is deleted and the target untouched.
  Result<Committed, IoError> commit();

 private:
  struct Impl;
  explicit AtomicFile(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// The file a write to `path` should replace: `path` itself unless it is a symbolic link, else
// the end of its chain of links (relative targets taken from the link's folder; a dangling link
// gives the path it names). Replacing that file keeps the links. Fails with ELOOP past 40 links.
Result<std::string, IoError> link_destination(const std::string& path);

// The one rule of every write to a path the author chose (exports, saves, autosave copies): the
// link_destination of `path`, refused when something exists there that is not a regular file (a
// folder with EISDIR, anything else, such as a pipe or a device, with kNotRegularFile), before
// anything is written: renaming a file over a device or a pipe would replace it, and writing to
// one would wait for its reader. Only the name is looked at, never opened.
Result<std::string, IoError> file_to_replace(const std::string& path);
inline constexpr std::string_view kNotRegularFile = "not a regular file";

// Replaces the file that file_to_replace(path) names with `bytes`, through a temporary file
// beside it (its name followed by ".saving"); the links stay (a dangling link gets the file it
// names).
Result<Committed, IoError> replace_file(const std::string& path, std::string_view bytes,
                                        AtomicOptions options = {});

// True when the path holds a NUL byte, which no system call can take.
bool has_nul(std::string_view path);
inline constexpr std::string_view kNulInPath = "file name contained an unexpected NUL byte";

}  // namespace marrowleaf::base
