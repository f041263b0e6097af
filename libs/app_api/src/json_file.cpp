// Reading and writing the data directory's JSON files.
#include "app_api/json_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "base/atomic_file.h"

namespace marrowleaf::app {

namespace {

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Up to limit + 1 bytes of a regular file; none on any failure or for anything else.
std::optional<std::string> read_capped(const std::string& path, std::size_t limit) {
  if (base::has_nul(path)) return std::nullopt;
  // Non-blocking, so that a FIFO at this name cannot hold the caller; it is refused below.
  Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (fd.get() < 0) return std::nullopt;
  struct stat st;
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  std::string bytes;
  char buffer[8192];
  while (bytes.size() <= limit) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  return bytes;
}

}  // namespace

std::optional<model::json::Document> read_json_file(const std::string& path) {
  auto bytes = read_capped(path, kJsonFileLimit);
  if (!bytes || bytes->size() > kJsonFileLimit) return std::nullopt;
  // The parser allows only JSON white space (space, tab, line feed, carriage return) after
  // the value.
  auto document = model::json::parse_document(*bytes);
  if (!document.ok() || document->root.kind != model::json::Kind::Object) return std::nullopt;
  return std::move(document).value();
}

Status<base::IoError> write_json_atomically(const std::string& given, std::string_view bytes) {
  // A file kept as a link (a shared settings folder) is written where the link points; what is
  // no regular file is refused.
  auto destination = base::file_to_replace(given);
  if (!destination.ok()) return err(std::move(destination).error());
  const std::string& path = destination.value();
  const std::string temp = path + "." + std::to_string(::getpid()) + ".saving";
  base::AtomicOptions options;
  options.keep_mode = false;
  auto file = base::AtomicFile::create(path, temp, std::move(options));
  if (!file.ok()) {
    if (!base::has_nul(temp)) ::unlink(temp.c_str());
    return err(std::move(file).error());
  }
  if (auto written = file->write(bytes); !written.ok()) return written;  // the drop deletes it
  auto done = file->commit();
  if (!done.ok()) return err(std::move(done).error());
  return ok_unit();  // renamed: a failed folder sync does not undo the new content
}

Status<base::IoError> create_folder(const std::string& folder) {
  if (base::has_nul(folder)) return err(base::IoError::own(std::string(base::kNulInPath)));
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return err(base::IoError::from_errno(ec.value()));
  return ok_unit();
}

}  // namespace marrowleaf::app
