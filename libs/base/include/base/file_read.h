// Reading a whole file that must be a regular file, capped in size: a folder, FIFO or device
// fails at once instead of blocking, and a file past the cap is refused before it is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/io_error.h"
#include "base/result.h"

namespace marrowleaf::base {

struct FileReadError {
  enum class Kind { Io, TooLarge };
  Kind kind = Kind::Io;
  IoError io;
  std::uint64_t file_size = 0;  // TooLarge: the size the file system reports for the open file
};

// What a file past the limit gives: TooLarge before anything is read, or its first limit + 1
// bytes (so that the caller can tell it apart from a file of exactly the limit).
enum class Oversize { Refuse, Truncate };

// At most limit + 1 bytes are read.
Result<std::string, FileReadError> read_regular_file(const std::string& path, std::size_t limit,
                                                     Oversize oversize);

}  // namespace marrowleaf::base
