// What the shell core needs of the window system: events to the page, the window "main" found
// by label, and the requests that any thread may make of it through the event loop.
#pragma once

#include <string_view>

namespace marrowleaf::shell {

inline constexpr std::string_view kMainWindow = "main";

class ShellHost {
 public:
  virtual ~ShellHost() = default;
  // Sends an event with a JSON payload to every web view; false when none can take it.
  virtual bool emit(std::string_view event, std::string_view payload_json) = 0;
  // Whether a web-view window of that label exists.
  virtual bool find_window(std::string_view label) = 0;
  virtual bool unminimize(std::string_view label) = 0;
  // Input focus; the window system gives it only to a visible window that is not minimised.
  virtual bool focus(std::string_view label) = 0;
  // Destroys the window without a close request; false when the event loop takes no requests.
  virtual bool destroy(std::string_view label) = 0;
  // Ends this process and starts the program again (after an update).
  virtual void restart() = 0;
};

}  // namespace marrowleaf::shell
