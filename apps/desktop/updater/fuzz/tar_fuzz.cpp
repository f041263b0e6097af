// Fuzz target: tar packages. The scan never crashes; a package it passes that holds the program
// is installed into a scratch root, and nothing may appear beside that root but the previous
// folder.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "updater/install.h"

using namespace marrowleaf::desktop::updater;
namespace fs = std::filesystem;

namespace {

const std::string& scratch() {
  static const std::string path = [] {
    std::string pattern = fs::temp_directory_path().string() + "/mlf-tar-fuzz-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern;
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view package(reinterpret_cast<const char*>(data), size);
  const auto summary = scan_tar(package);
  if (!summary || !summary->has_program || summary->entries > 64) return 0;
  const std::string root = scratch() + "/marrowleaf";
  std::error_code ec;
  fs::remove_all(scratch(), ec);
  fs::create_directories(root + "/bin", ec);
  (void)install_tar(package, root);
  for (const auto& entry : fs::directory_iterator(scratch(), ec)) {
    const auto name = entry.path().filename().string();
    if (name != "marrowleaf" && name != "marrowleaf.previous") std::abort();
  }
  return 0;
}
