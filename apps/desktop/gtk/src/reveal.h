// Showing a file in the desktop's file manager without holding up the interface thread: the
// file manager's own interface on the session bus selects the file; where there is none, or it
// refuses, the file's folder is opened with the desktop's default application for folders.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <optional>
#include <string>

namespace marrowleaf::gtk {

struct RevealOptions {
  int bus_timeout_ms = 3000;            // how long the file manager may take to answer
  GAppLaunchContext* launch = nullptr;  // display and time for the folder's application; not taken
};

// Why the file could not be shown: the file itself (not there, or not to be looked at), or the
// desktop, which showed neither the file nor its folder. The text says more, in English.
struct RevealFailure {
  enum class Kind { FileMissing, FileRefused, FileUnreadable, NotShown };
  Kind kind = Kind::NotShown;
  std::string message;
};

// Nothing when the file was shown.
using RevealDone = std::function<void(std::optional<RevealFailure> failure)>;

// The error code the page reads for a failure: "not-found", "permission-denied", "read-failed",
// or "internal" when the desktop did not show it.
const char* reveal_failure_code(RevealFailure::Kind kind);

// Starts showing the file at the absolute `path` and returns at once; `done` runs later on the
// calling thread's main context, once. A file that is not there is never shown: the exported
// file may have been moved or deleted since.
void reveal_file(const std::string& path, const RevealOptions& options, RevealDone done);

}  // namespace marrowleaf::gtk
