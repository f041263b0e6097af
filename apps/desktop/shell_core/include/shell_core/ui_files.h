// The interface files compiled into the program: each stored compressed under its absolute
// path, with the hashes of the scripts that the page's security policy allows.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace marrowleaf::shell {

struct UiFile {
  std::string_view path;    // absolute, "/" first
  std::string_view stored;  // Brotli-compressed bytes
  std::size_t size = 0;     // bytes served
};

struct PageHash {
  std::string_view page;  // the page's path
  std::string_view hash;  // "'sha256-…'" of its inline script
};

struct UiFiles {
  std::span<const UiFile> files;                // ascending by path
  std::span<const std::string_view> scripts;    // "'sha256-…'" of every script file, ascending
  std::span<const PageHash> pages;
};

// The file of exactly that path.
const UiFile* find_ui_file(const UiFiles& files, std::string_view path);

// The Brotli-decompressed bytes; none when they do not decompress to the recorded size.
std::optional<std::string> decompress(const UiFile& file);

}  // namespace marrowleaf::shell
