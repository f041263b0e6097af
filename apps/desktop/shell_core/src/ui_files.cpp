#include "shell_core/ui_files.h"

#include <brotli/decode.h>

#include <algorithm>

namespace marrowleaf::shell {

const UiFile* find_ui_file(const UiFiles& files, std::string_view path) {
  auto it = std::lower_bound(files.files.begin(), files.files.end(), path,
                             [](const UiFile& f, std::string_view p) { return f.path < p; });
  if (it == files.files.end() || it->path != path) return nullptr;
  return &*it;
}

std::optional<std::string> decompress(const UiFile& file) {
  // The size is recorded at build time, so the buffer is exact before any byte is decoded.
  std::string out(file.size, '\0');
  std::size_t size = out.size();
  auto result = BrotliDecoderDecompress(file.stored.size(), reinterpret_cast<const std::uint8_t*>(file.stored.data()),
                                        &size, reinterpret_cast<std::uint8_t*>(out.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || size != file.size) return std::nullopt;
  return out;
}

}  // namespace marrowleaf::shell
