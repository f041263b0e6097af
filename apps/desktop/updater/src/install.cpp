// Installing a checked tar package: unpacked with libarchive's disk writer into a fresh folder
// beside the installed one (same file system, so that renames swap them), then two renames.
#include "updater/install.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include <archive.h>
#include <archive_entry.h>

#include "tar_scan.h"

namespace marrowleaf::desktop::updater {

namespace {

namespace fs = std::filesystem;

// Replaces an installed program folder with the contents of a tar package. The package is scanned,
// unpacked into a temporary sibling folder and checked for the program, and only then is the old
// folder renamed aside and the new one renamed in. Until that last rename succeeds, a guard object
// removes the temporary folder on every return. Two further functions find the folder of the
// running program and replace the process with another program.
Failure fs_failure(std::string what, int code) {
  return Failure{FailureKind::FileSystem, what + ": " + std::strerror(code)};
}

// An empty fault function fails no step, which is the normal case.
bool fails(const InstallFault& fault, InstallStep step) { return fault && fault(step); }

struct WriterDeleter {
  void operator()(archive* a) const { archive_write_free(a); }
};

// Writes every entry of the (already scanned) package below `folder`.
Status<Failure> unpack(std::string_view package, const std::string& folder) {
  // A reader of its own starts at the first entry again, after the pass made by scan_tar.
  ArchiveReader reader(package);
  if (!reader.opened()) return err(Failure{FailureKind::Archive, reader.error()});
  std::unique_ptr<archive, WriterDeleter> writer(archive_write_disk_new());
  if (!writer) return err(Failure{FailureKind::Archive, "the unpacker could not start"});
  // Modes less the umask (no set-id bits), no owners; never through a link, never "..".
  archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                   ARCHIVE_EXTRACT_SECURE_NODOTDOT);
  archive_entry* entry = nullptr;
  for (;;) {
    const int status = archive_read_next_header(reader.get(), &entry);
    if (status == ARCHIVE_EOF) break;
    // Reading is stricter than writing: even a libarchive warning ends the unpacking here, while
    // the write calls below stop only at results worse than ARCHIVE_WARN.
    if (status != ARCHIVE_OK) return err(Failure{FailureKind::Archive, reader.error()});
    const auto name = clean_entry_name(archive_entry_pathname(entry));
    if (!name) return err(Failure{FailureKind::Archive, "an entry changed between reads"});
    // Names in the package are relative, so without this prefix the entry would land in the
    // process's working directory.
    archive_entry_set_pathname(entry, (folder + "/" + *name).c_str());
    // A hard link's target is also a name within the package and needs the same prefix to find the
    // file already unpacked.
    if (const char* link = archive_entry_hardlink(entry)) {
      const auto target = clean_entry_name(link);
      if (!target) return err(Failure{FailureKind::Archive, "an entry changed between reads"});
      archive_entry_set_hardlink(entry, (folder + "/" + *target).c_str());
    }
    if (archive_write_header(writer.get(), entry) < ARCHIVE_WARN) {
      const char* text = archive_error_string(writer.get());
      return err(Failure{FailureKind::Archive, text != nullptr ? text : "an entry could not be written"});
    }
    if (archive_entry_size(entry) > 0) {
      const void* block = nullptr;
      std::size_t size = 0;
      la_int64_t offset = 0;
      int r = ARCHIVE_OK;
      // Blocks carry their own offset, so gaps in a sparse file are kept. The loop also ends on
      // errors; only ARCHIVE_EOF means the file was read whole.
      while ((r = archive_read_data_block(reader.get(), &block, &size, &offset)) == ARCHIVE_OK) {
        if (archive_write_data_block(writer.get(), block, size, offset) < ARCHIVE_WARN) {
          const char* text = archive_error_string(writer.get());
          return err(Failure{FailureKind::Archive, text != nullptr ? text : "a file could not be written"});
        }
      }
      if (r != ARCHIVE_EOF) return err(Failure{FailureKind::Archive, reader.error()});
    }
    if (archive_write_finish_entry(writer.get()) < ARCHIVE_WARN) {
      const char* text = archive_error_string(writer.get());
      return err(Failure{FailureKind::Archive, text != nullptr ? text : "an entry could not be finished"});
    }
  }
  // Closing applies work libarchive has put off, such as folder times. The deleter would close
  // too, but would drop the error.
  if (archive_write_close(writer.get()) < ARCHIVE_WARN)
    return err(Failure{FailureKind::Archive, "the unpacked folder could not be finished"});
  return ok_unit();
}

// Removes the unpacked copy on every path that does not move it into place.
class TempFolder {
 public:
  explicit TempFolder(std::string path) : path_(std::move(path)) {}
  ~TempFolder() {
    // An empty path means the folder was released and there is nothing to remove.
    if (!path_.empty()) {
      std::error_code ignored;
      fs::remove_all(path_, ignored);
    }
  }
  const std::string& path() const { return path_; }
  void release() { path_.clear(); }

 private:
  std::string path_;
};

}  // namespace

// For the root /opt/marrowleaf, the package is unpacked in /opt/.marrowleaf.new-XXXXXX, with the
// X's replaced by mkdtemp, and the old folder ends up as /opt/marrowleaf.previous. Failures before
// the first rename leave the installed folder untouched.
Result<std::string, Failure> install_tar(std::string_view package, const std::string& root_path,
                                         const InstallFault& fault) {
  auto summary = scan_tar(package);
  if (!summary) return err(std::move(summary).error());
  if (!summary->has_program)
    return err(Failure{FailureKind::Archive, "the package holds no " + std::string(kProgramPath)});

  // The real folder, so that no link of its path is renamed in its place.
  std::array<char, PATH_MAX> buffer{};
  if (root_path.find('\0') != std::string::npos || ::realpath(root_path.c_str(), buffer.data()) == nullptr)
    return err(fs_failure("the installed folder", errno));
  const std::string root(buffer.data());
  struct stat root_stat {};
  if (::stat(root.c_str(), &root_stat) != 0) return err(fs_failure("the installed folder", errno));
  // "/" has no parent to unpack beside and cannot be renamed.
  if (!S_ISDIR(root_stat.st_mode) || root == "/")
    return err(Failure{FailureKind::NotInstallable, "the installed folder is not a folder"});
  const fs::path root_fs(root);
  const std::string parent = root_fs.parent_path().string();
  const std::string previous = root + ".previous";

  std::string pattern = parent + "/." + root_fs.filename().string() + ".new-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) return err(fs_failure("the unpacking folder", errno));
  TempFolder staging(pattern);
  if (fails(fault, InstallStep::Unpack)) return err(Failure{FailureKind::Archive, "unpacking failed (test)"});
  if (auto unpacked = unpack(package, staging.path()); !unpacked) return err(std::move(unpacked).error());
  struct stat program {};
  // lstat does not follow links, so a symbolic link at the program's path is refused.
  if (::lstat((staging.path() + "/" + std::string(kProgramPath)).c_str(), &program) != 0 || !S_ISREG(program.st_mode))
    return err(Failure{FailureKind::Archive, "the unpacked folder holds no program"});
  // mkdtemp makes the folder with mode 0700; without the old folder's mode, other users could no
  // longer enter the installation. The mask drops the file-type bits.
  if (::chmod(staging.path().c_str(), root_stat.st_mode & 07777) != 0)
    return err(fs_failure("the unpacked folder", errno));

  // The folder of the update before last goes; the running one becomes the previous one.
  std::error_code removed;
  // rename cannot replace a folder that has contents. A missing folder is no error here, and a
  // package that failed to unpack has already returned, leaving this folder alone.
  fs::remove_all(previous, removed);
  if (removed) return err(fs_failure("the previous folder", removed.value()));
  // A failure injected by a test sets no errno, so the zero lets it be reported as EIO instead of
  // a stale code.
  errno = 0;
  if (fails(fault, InstallStep::MoveOld) || ::rename(root.c_str(), previous.c_str()) != 0)
    return err(fs_failure("moving the installed folder aside", errno != 0 ? errno : EIO));
  errno = 0;
  if (fails(fault, InstallStep::MoveNew) || ::rename(staging.path().c_str(), root.c_str()) != 0) {
    // Saved before the restoring rename can overwrite errno.
    const int code = errno != 0 ? errno : EIO;
    // Between the two renames nothing exists at root. If this one fails as well, the old
    // installation is still under the previous name.
    if (fails(fault, InstallStep::Restore) || ::rename(previous.c_str(), root.c_str()) != 0)
      return err(Failure{FailureKind::Restore, "the new folder could not be moved in, nor the old one back"});
    return err(fs_failure("moving the new folder in", code));
  }
  // The staging path has become root, so the guard has nothing left to remove.
  staging.release();
  return root + "/" + std::string(kProgramPath);
}

std::optional<std::string> running_install_root() {
  std::array<char, PATH_MAX> buffer{};
  // readlink adds no terminating NUL, so the string below is built from the returned length.
  const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (n <= 0) return std::nullopt;
  const std::string program(buffer.data(), static_cast<std::size_t>(n));
  const std::string suffix = "/" + std::string(kProgramPath);
  // Requiring more than the suffix keeps the root from being empty:
  // /opt/marrowleaf/bin/marrowleaf-desktop gives /opt/marrowleaf, while /bin/marrowleaf-desktop
  // gives none.
  if (program.size() <= suffix.size() || !program.ends_with(suffix)) return std::nullopt;
  std::string root = program.substr(0, program.size() - suffix.size());
  // Only a folder of the program's own: never a shared prefix such as /usr or ~/.local.
  if (!fs::path(root).filename().string().starts_with("marrowleaf")) return std::nullopt;
  return root;
}

Failure exec_program(const std::vector<std::string>& argv) {
  if (argv.empty()) return Failure{FailureKind::FileSystem, "no program to start"};
  // The pointers borrow from argv, and execv does not write through them. It needs a null pointer
  // at the end and takes argv[0] as a path, without searching PATH.
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  ::execv(args[0], args.data());
  return fs_failure("starting " + argv[0], errno);
}

}  // namespace marrowleaf::desktop::updater
