// The local header offsets of an archive's entries, read from its central directory. libzip
// does not check a local header's signature, so the reader does it with these offsets.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace marrowleaf::base::zip {

// Reads `size` bytes at `offset` into `out`; false when they are not all there.
using ReadAt = std::function<bool(std::uint64_t offset, std::size_t size, char* out)>;

// Offsets in central-directory order, or none when the directory cannot be walked here (libzip
// then remains the only judge).
std::optional<std::vector<std::uint64_t>> local_header_offsets(const ReadAt& read,
                                                               std::uint64_t archive_size);

inline constexpr std::uint32_t kLocalHeaderSignature = 0x04034b50;

}  // namespace marrowleaf::base::zip
