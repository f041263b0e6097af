// Showing a file in the desktop's file manager without holding up the interface thread: the
// file manager's own interface on the session bus selects the file; where there is none, or it
// refuses, the file's folder is opened with the desktop's default application for folders.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <string>

namespace marrowleaf::gtk {

struct RevealOptions {
  int bus_timeout_ms = 3000;            // how long the file manager may take to answer
  GAppLaunchContext* launch = nullptr;  // display and time for the folder's application; not taken
};

// Why the file could not be shown; empty when it was.
using RevealDone = std::function<void(std::string error)>;

// Starts showing the file at the absolute `path` and returns at once; `done` runs later on the
// calling thread's main context, once. A file that is not there is never shown: the exported
// file may have been moved or deleted since.
void reveal_file(const std::string& path, const RevealOptions& options, RevealDone done);

}  // namespace marrowleaf::gtk
