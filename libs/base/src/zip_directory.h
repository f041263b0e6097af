// What the reader needs from an archive's central directory beside libzip: each entry's local
// header offset (libzip does not check a local header's signature, and the overlap test needs
// the offsets), the listing libzip must agree with, and the flag words that claim a UTF-8 name
// which is not UTF-8 (libzip refuses the whole archive for one of those, so the reader hides the
// claim from it and decodes the name itself).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace marrowleaf::base::zip {

// Reads `size` bytes at `offset` into `out`; false when they are not all there.
using ReadAt = std::function<bool(std::uint64_t offset, std::size_t size, char* out)>;

// One entry of the central directory, with the values libzip lists for it.
struct WalkedEntry {
  std::string raw_name;
  std::uint64_t size = 0;
  std::uint64_t compressed_size = 0;
  std::uint64_t local_offset = 0;
  std::uint32_t crc = 0;
  std::uint16_t method = 0;
};

struct Directory {
  std::vector<WalkedEntry> entries;  // in central-directory order
  // Archive offsets of the upper bytes of flag words whose UTF-8 bit is set on a name that is
  // not valid UTF-8.
  std::vector<std::uint64_t> false_utf8_flags;
};

enum class WalkFailure {
  Unreadable,  // no end record leads to a directory that reads
  Ambiguous,   // two end records lead to two different directories, or to more directory
               // than the archive holds
};

// The directory of the archive. Every end-record signature in the last 22 + 65,535 bytes is
// tried, as libzip tries them (a comment may hold the signature, even a whole false record);
// exactly one directory must read, so that the entries judged here are the ones libzip lists.
// A record's directory is read header by header, its first header alone first, and all records
// together read at most as many bytes of directory as the archive has.
Result<Directory, WalkFailure> walk_directory(const ReadAt& read, std::uint64_t archive_size);

inline constexpr std::uint8_t kUtf8FlagInUpperByte = 0x08;  // bit 11 of the flag word

inline constexpr std::uint32_t kLocalHeaderSignature = 0x04034b50;

}  // namespace marrowleaf::base::zip
