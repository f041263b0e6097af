// The Typst packages the world serves from memory, read from the embedded data under
// packages/<namespace>/<name>/<version>/: the text wrap and the drop capitals of the themes.
#pragma once

#include <string_view>
#include <vector>

namespace marrowleaf::typeset {

struct PackageFile {
  std::string_view path;  // inside the package, e.g. "typst.toml", "src/lib.typ"
  std::string_view text;
};

struct EmbeddedPackage {
  std::string_view id;  // "@marrowleaf/wrap:0.2.0"
  std::vector<PackageFile> files;
};

// The packages in table order, each with its files in order.
const std::vector<EmbeddedPackage>& embedded_packages();

}  // namespace marrowleaf::typeset
