// Installing a program folder from a tar package (plain or compressed): every entry is checked
// before anything is written, the folder is unpacked beside the installed one and swapped in by
// two renames, the old folder kept as "<root>.previous" and put back when the swap fails.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "updater/failure.h"

namespace marrowleaf::desktop::updater {

// The program inside an installed folder.
inline constexpr std::string_view kProgramPath = "bin/marrowleaf-desktop";

struct TarSummary {
  std::uint64_t entries = 0;
  bool has_program = false;  // a regular file at kProgramPath
};

// Reads every entry and refuses (Archive) absolute names, names with "..", symbolic links that
// are absolute or lead out of the folder, hard links to anything but an earlier file, entries
// under a symbolic link, and special files (devices, FIFOs, sockets). Writes nothing.
Result<TarSummary, Failure> scan_tar(std::string_view package);

// Steps of the installation at which a test can make it fail.
enum class InstallStep : std::uint8_t { Unpack, MoveOld, MoveNew, Restore };
using InstallFault = std::function<bool(InstallStep)>;  // true: the step fails

// Installs the package over the folder `root` (which must exist) and answers the path of the
// new program. The package must pass scan_tar and hold kProgramPath. On any failure the folder
// is as it was (or Restore when putting it back failed too) and the unpacked copy is removed.
Result<std::string, Failure> install_tar(std::string_view package, const std::string& root,
                                         const InstallFault& fault = {});

// The installed folder of the running program: the folder above "bin" when the program is
// <root>/bin/marrowleaf-desktop; none for a program elsewhere or under a system prefix.
std::optional<std::string> running_install_root();

// Replaces the process with `argv[0]` and its arguments; returns only when that failed.
Failure exec_program(const std::vector<std::string>& argv);

}  // namespace marrowleaf::desktop::updater
