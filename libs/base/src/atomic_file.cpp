// Atomic file replacement over POSIX calls: temporary file beside the target, buffered writes,
// fsync, rename, folder fsync, and removal of the temporary file on every failure.
#include "base/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace marrowleaf::base {

namespace {

// Replaces a file so that its name refers either to the old content or to the complete new one.
// `replace_file` resolves symbolic links, creates a temporary file beside the real target, writes
// through an 8192-byte buffer and commits. `commit` flushes, syncs and closes the temporary file,
// renames it over the target and then syncs the folder. The shared state is `Impl`: its `fd` is -1
// once writing is over, and its `committed` flag decides whether cleanup still unlinks the
// temporary name. Creation comes first, then any number of writes, then one commit.
constexpr std::size_t kBufferSize = 8192;

// "/a/b.txt" gives "/a", "b.txt" gives "." and "/b" gives "/", so the result can always be opened
// as a folder.
std::string folder_of(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The kernel may take fewer bytes than offered, so the loop advances by what was taken until
// nothing is left.
Status<IoError> write_fully(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return err(IoError::from_errno(errno));
    }
    // Without this check, a write that takes nothing and reports no error would loop forever.
    if (n == 0) return err(IoError::own("failed to write whole buffer"));
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return ok_unit();
}

Status<IoError> sync_fd(int fd) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return err(IoError::from_errno(errno));
  }
  return ok_unit();
}

}  // namespace

// Follows the chain one link at a time and returns the first path that is not a link, including
// one that does not exist yet.
Result<std::string, IoError> link_destination(const std::string& path) {
  if (has_nul(path)) return err(IoError::own(std::string(kNulInPath)));
  std::string at = path;
  for (int links = 0;; ++links) {
    struct stat st;
    // Whatever cannot be looked at is the caller's to report when it opens the file.
    if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
    // Forty links are followed; a forty-first, as in a loop of links, gives ELOOP.
    if (links == 40) return err(IoError::from_errno(ELOOP));
    // The extra byte shows truncation: a target of the expected length leaves it unused, while a
    // full buffer means the text may have been cut. A reported size of 0 falls back to 255.
    std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    const ssize_t n = ::readlink(at.c_str(), target.data(), target.size());
    if (n < 0) return err(IoError::from_errno(errno));
    if (static_cast<std::size_t>(n) >= target.size()) return err(IoError::from_errno(ENAMETOOLONG));
    target.resize(static_cast<std::size_t>(n));
    // A relative target counts from the link's own folder: "/a/link" pointing to "../c" becomes
    // "/a/../c". For a link in "/" the folder is dropped, which avoids a leading "//".
    if (!target.starts_with('/')) {
      const std::string folder = folder_of(at);
      target = (folder == "/" ? "" : folder) + "/" + target;
    }
    at = std::move(target);
  }
}

bool has_nul(std::string_view path) { return path.find('\0') != std::string_view::npos; }

struct AtomicFile::Impl {
  std::string target;
  std::string temp;
  AtomicOptions options;
  int fd = -1;
  bool committed = false;
  std::vector<char> buffer;

  std::optional<IoError> fault(FaultPoint point) const {
    if (!options.fault) return std::nullopt;
    return options.fault(point);
  }

  // An empty buffer returns before the Write fault is asked for, so that fault arises only when
  // bytes are about to go out.
  Status<IoError> flush_buffer() {
    if (buffer.empty()) return ok_unit();
    if (auto e = fault(FaultPoint::Write)) return err(std::move(*e));
    auto s = write_fully(fd, buffer.data(), buffer.size());
    buffer.clear();
    return s;
  }

  // Can run twice, after a failed commit and again in the destructor, because `fd` is reset. After
  // the rename the temporary name is no longer this object's, so it is left alone.
  void discard() {
    if (fd >= 0) {
      ::close(fd);
      fd = -1;
    }
    if (!committed) ::unlink(temp.c_str());  // a failure here leaves a file the next save reuses
  }

  ~Impl() { discard(); }
};

AtomicFile::AtomicFile(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
AtomicFile::AtomicFile(AtomicFile&&) noexcept = default;
// Assigning over an object destroys the `Impl` it held, which removes that one's uncommitted
// temporary file.
AtomicFile& AtomicFile::operator=(AtomicFile&&) noexcept = default;
AtomicFile::~AtomicFile() = default;

Result<AtomicFile, IoError> AtomicFile::create(std::string target, std::string temp,
                                               AtomicOptions options) {
  if (has_nul(target) || has_nul(temp) || has_nul(options.mode_from)) {
    return err(IoError::own(std::string(kNulInPath)));
  }
  std::optional<mode_t> kept_mode;
  if (options.keep_mode) {
    // `mode_from` wins over the target when both are regular files. With neither, the mode stays
    // 0666 less the umask.
    for (const std::string* source : {&options.mode_from, &target}) {
      struct stat st;
      if (!source->empty() && ::stat(source->c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        kept_mode = st.st_mode & 0777;
        break;
      }
    }
  }
  // Removing first means a link planted at the temporary name is never written through, and a
  // leftover of an earlier crash (even one hard-linked elsewhere) is replaced, not truncated.
  // When it cannot be removed, the exclusive open below reports the failure.
  ::unlink(temp.c_str());
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return err(IoError::from_errno(errno));
  auto impl = std::make_unique<Impl>();
  impl->target = std::move(target);
  impl->temp = std::move(temp);
  impl->options = std::move(options);
  impl->fd = fd;
  impl->buffer.reserve(kBufferSize);
  // The `Impl` already owns the descriptor here, so a failure closes and unlinks the new file.
  // Unlike the mode given to open, this one is not reduced by the umask.
  if (kept_mode && ::fchmod(fd, *kept_mode) != 0) return err(IoError::from_errno(errno));
  return AtomicFile(std::move(impl));
}

Status<IoError> AtomicFile::write(std::string_view bytes) {
  Impl& f = *impl_;
  if (f.fd < 0) return err(IoError::from_errno(EBADF));
  if (f.buffer.size() + bytes.size() <= kBufferSize) {
    f.buffer.insert(f.buffer.end(), bytes.begin(), bytes.end());
    if (f.buffer.size() == kBufferSize) return f.flush_buffer();
    return ok_unit();
  }
  // Buffered bytes must go out first to keep the order. With 8000 bytes held and 300 arriving, the
  // 8000 are written and the 300 buffered; a piece of 8192 or more skips the buffer.
  if (auto s = f.flush_buffer(); !s.ok()) return s;
  if (bytes.size() < kBufferSize) {
    f.buffer.insert(f.buffer.end(), bytes.begin(), bytes.end());
    return ok_unit();
  }
  if (auto e = f.fault(FaultPoint::Write)) return err(std::move(*e));
  return write_fully(f.fd, bytes.data(), bytes.size());
}

Result<Committed, IoError> AtomicFile::commit() {
  Impl& f = *impl_;
  if (f.fd < 0) return err(IoError::from_errno(EBADF));
  auto fail = [&f](IoError e) -> Result<Committed, IoError> {
    f.discard();
    return err(std::move(e));
  };
  if (auto e = f.fault(FaultPoint::AfterWrite)) return fail(std::move(*e));
  if (auto s = f.flush_buffer(); !s.ok()) return fail(std::move(s).error());
  if (auto e = f.fault(FaultPoint::AfterFlush)) return fail(std::move(*e));
  // The data must reach the disk before the rename, or a crash could leave the target name on
  // incomplete content.
  if (auto s = sync_fd(f.fd); !s.ok()) return fail(std::move(s).error());
  if (auto e = f.fault(FaultPoint::AfterSync)) return fail(std::move(*e));
  const int fd = f.fd;
  // Cleared before the result of close is known, so that `discard` cannot close the same number
  // again.
  f.fd = -1;
  if (::close(fd) != 0 && errno != EINTR) return fail(IoError::from_errno(errno));
  if (auto e = f.fault(FaultPoint::BeforeRename)) return fail(std::move(*e));
  if (::rename(f.temp.c_str(), f.target.c_str()) != 0) return fail(IoError::from_errno(errno));
  // From here on the target is replaced, so a folder sync failure is reported inside a successful
  // result and not as an error.
  f.committed = true;

  Committed done;
  if (auto e = f.fault(FaultPoint::FolderSync)) {
    done.folder_sync_error = std::move(*e);
    return done;
  }
  const std::string folder = folder_of(f.target);
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) {
    done.folder_sync_error = IoError::from_errno(errno);
    return done;
  }
  auto synced = sync_fd(dir);
  ::close(dir);
  // File systems that cannot sync a folder say EINVAL; there is nothing more to do there.
  if (!synced.ok() && synced.error().code != EINVAL) done.folder_sync_error = synced.error();
  return done;
}

// A missing destination passes, since a new file may be created there; a folder or other special
// file is refused.
Result<std::string, IoError> file_to_replace(const std::string& path) {
  auto destination = link_destination(path);
  if (!destination.ok()) return destination;
  struct stat st;
  if (::lstat(destination->c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    return err(S_ISDIR(st.st_mode) ? IoError::from_errno(EISDIR) : IoError::own(std::string(kNotRegularFile)));
  }
  return destination;
}

Result<Committed, IoError> replace_file(const std::string& path, std::string_view bytes, AtomicOptions options) {
  auto destination = file_to_replace(path);
  if (!destination.ok()) return err(std::move(destination).error());
  const std::string& file = destination.value();
  // The temporary name is built from the resolved path, which keeps both names in one folder, as
  // rename cannot cross file systems.
  auto made = AtomicFile::create(file, file + ".saving", std::move(options));
  if (!made.ok()) return err(std::move(made).error());
  // Returning without a commit destroys `made`, and that removes the temporary file.
  if (auto written = made->write(bytes); !written.ok()) return err(std::move(written).error());
  return made->commit();
}

}  // namespace marrowleaf::base
