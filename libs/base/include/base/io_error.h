// An input or output error: the operating system's error number, or a fixed text for a fault
// that this system raises itself. Shared by the ZIP module, atomic file writing and their users.
#pragma once

#include <string>

namespace marrowleaf::base {

struct IoError {
  int code = 0;         // errno; 0 when the error is ours and `message` says it
  std::string message;  // used when code is 0

  static IoError from_errno(int code);
  static IoError own(std::string message);

  // "{description} (os error {code})" for a system error, else the message unchanged.
  std::string text() const;
  bool operator==(const IoError&) const = default;
};

}  // namespace marrowleaf::base
