// What the reader needs from an archive's central directory beside libzip: each entry's local
// header offset (libzip does not check a local header's signature, so the reader does it), and
// the flag words that claim a UTF-8 name which is not UTF-8 (libzip refuses the whole archive
// for one of those, so the reader hides the claim from it and decodes the name itself).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace marrowleaf::base::zip {

// Reads `size` bytes at `offset` into `out`; false when they are not all there.
using ReadAt = std::function<bool(std::uint64_t offset, std::size_t size, char* out)>;

struct Directory {
  std::vector<std::uint64_t> local_offsets;  // in central-directory order
  // Archive offsets of the upper bytes of flag words whose UTF-8 bit is set on a name that is
  // not valid UTF-8.
  std::vector<std::uint64_t> false_utf8_flags;
};

// The directory walked here, or none when it cannot be (libzip then remains the only judge).
std::optional<Directory> walk_directory(const ReadAt& read, std::uint64_t archive_size);

inline constexpr std::uint8_t kUtf8FlagInUpperByte = 0x08;  // bit 11 of the flag word

inline constexpr std::uint32_t kLocalHeaderSignature = 0x04034b50;

}  // namespace marrowleaf::base::zip
