// The table of the packages held in memory, over the embedded data files.
#include "packages.h"

#include <string>

#include "embedded.h"

namespace marrowleaf::typeset {
namespace {

// Turns a fixed table of packages into a list with file texts, looking each file up in the
// embedded data by its folder and inner path. The list is built on the first call and later calls
// get the same one.
struct PackageEntry {
  std::string_view id;
  std::string_view folder;
  std::vector<std::string_view> files;
};

const PackageEntry kPackages[] = {
    {"@marrowleaf/wrap:0.2.0", "packages/marrowleaf/wrap/0.2.0", {"typst.toml", "src/lib.typ"}},
    {"@marrowleaf/dropcap:0.1.0", "packages/marrowleaf/dropcap/0.1.0", {"typst.toml", "src/lib.typ"}},
};

}  // namespace

const std::vector<EmbeddedPackage>& embedded_packages() {
  static const std::vector<EmbeddedPackage> packages = [] {
    std::vector<EmbeddedPackage> out;
    for (const auto& entry : kPackages) {
      EmbeddedPackage package{entry.id, {}};
      for (auto path : entry.files) {
        const std::string full = std::string(entry.folder) + "/" + std::string(path);
        // A path with no embedded file is skipped, so a package can hold fewer files than its row
        // names. The stored path stays the inner one, "src/lib.typ", without the folder.
        if (const auto* file = embedded_file(full)) package.files.push_back({path, file->text()});
      }
      out.push_back(std::move(package));
    }
    return out;
  }();
  return packages;
}

}  // namespace marrowleaf::typeset
