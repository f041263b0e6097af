// Texts of input and output errors, independent of the locale (the C library's English texts).
#include "base/io_error.h"

#include <cstring>
#include <utility>

#include <fmt/format.h>

namespace marrowleaf::base {

IoError IoError::from_errno(int code) { return IoError{code, {}}; }

IoError IoError::own(std::string message) { return IoError{0, std::move(message)}; }

std::string IoError::text() const {
  if (code == 0) return message;
  // strerrordesc_np gives the English text whatever the process locale is.
  const char* description = strerrordesc_np(code);
  if (description == nullptr) return fmt::format("Unknown error {} (os error {})", code, code);
  return fmt::format("{} (os error {})", description, code);
}

}  // namespace marrowleaf::base
