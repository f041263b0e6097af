// Capped reads of regular files, opened without blocking so that a FIFO cannot hang the import.
#include "base/file_read.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace marrowleaf::base {

namespace {

// Opens a path once, makes its checks on the open descriptor, then reads until the end of the file
// or one byte past the limit. Checking the descriptor rather than the path means that the file
// checked is the file read, even if the path is replaced meanwhile. The extra byte tells a file of
// exactly the limit from a longer one: Refuse turns it into TooLarge, otherwise the bytes, up to
// limit + 1 of them, go to the caller. Fd closes the descriptor on every return.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

Err<FileReadError> io_error(IoError e) { return err(FileReadError{FileReadError::Kind::Io, std::move(e)}); }

}  // namespace

Result<std::string, FileReadError> read_regular_file(const std::string& path, std::size_t limit,
                                                     Oversize oversize) {
  // open takes a C string, so "a\0b" would silently open "a".
  if (path.find('\0') != std::string::npos) return io_error(IoError::from_errno(EINVAL));
  Fd file;
  file.fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (file.fd < 0) return io_error(IoError::from_errno(errno));
  struct stat st {};
  if (::fstat(file.fd, &st) != 0) return io_error(IoError::from_errno(errno));
  if (S_ISDIR(st.st_mode)) return io_error(IoError::from_errno(EISDIR));
  if (!S_ISREG(st.st_mode)) return io_error(IoError::own("it is not a regular file"));
  const bool refuse = oversize == Oversize::Refuse;
  if (refuse && static_cast<std::uint64_t>(st.st_size) > limit) {
    return err(FileReadError{FileReadError::Kind::TooLarge, {}, static_cast<std::uint64_t>(st.st_size)});
  }
  int flags = ::fcntl(file.fd, F_GETFL);
  // Only the open had to be non-blocking; if the flags cannot be changed, reading goes on all the
  // same.
  if (flags >= 0) ::fcntl(file.fd, F_SETFL, flags & ~O_NONBLOCK);
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(st.st_size), limit + 1)));
  char buffer[65536];
  while (bytes.size() <= limit) {
    std::size_t want = sizeof buffer;
    // With a limit of 10 the first read asks for 11 bytes, and a file of 20 bytes ends the loop
    // there.
    if (limit + 1 - bytes.size() < want) want = limit + 1 - bytes.size();
    ssize_t got = ::read(file.fd, buffer, want);
    if (got < 0) {
      if (errno == EINTR) continue;
      return io_error(IoError::from_errno(errno));
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  // The file can grow after the first fstat, so the bytes really read are checked as well.
  if (refuse && bytes.size() > limit) {
    struct stat now {};
    const std::uint64_t size = ::fstat(file.fd, &now) == 0 ? static_cast<std::uint64_t>(now.st_size) : bytes.size();
    return err(FileReadError{FileReadError::Kind::TooLarge, {}, size});
  }
  return bytes;
}

}  // namespace marrowleaf::base
