// Lookup of embedded data files: an index by path, built once.
#include "embedded.h"

#include <unordered_map>

namespace marrowleaf::embed {
extern const EmbeddedFile mlf_typeset_files[];
extern const std::size_t mlf_typeset_file_count;
}  // namespace marrowleaf::embed

namespace marrowleaf::typeset {

const embed::EmbeddedFile* embedded_file(std::string_view path) {
  static const auto index = [] {
    std::unordered_map<std::string_view, const embed::EmbeddedFile*> map;
    for (std::size_t i = 0; i < embed::mlf_typeset_file_count; ++i) {
      map.emplace(embed::mlf_typeset_files[i].path, &embed::mlf_typeset_files[i]);
    }
    return map;
  }();
  auto it = index.find(path);
  return it == index.end() ? nullptr : it->second;
}

}  // namespace marrowleaf::typeset
