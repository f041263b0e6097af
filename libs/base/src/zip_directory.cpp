// A minimal walk of the central directory (with ZIP64 records) that yields each entry's local
// header offset and the false UTF-8 claims of its names; everything else about the archive is
// read through libzip.
#include "zip_directory.h"

#include <algorithm>
#include <string>

#include "base/unicode.h"

namespace marrowleaf::base::zip {

namespace {

std::uint64_t le(const char* p, int bytes) {
  std::uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(p[i]);
  return v;
}

constexpr std::uint32_t kEnd = 0x06054b50;
constexpr std::uint32_t kEnd64Locator = 0x07064b50;
constexpr std::uint32_t kEnd64 = 0x06064b50;
constexpr std::uint32_t kCentral = 0x02014b50;

}  // namespace

std::optional<Directory> walk_directory(const ReadAt& read, std::uint64_t archive_size) {
  if (archive_size < 22) return std::nullopt;
  // The end record lies in the last 22 + 65535 bytes (its comment is at most 65535 long).
  const std::uint64_t tail_size = std::min<std::uint64_t>(archive_size, 22 + 65535);
  std::string tail(static_cast<std::size_t>(tail_size), '\0');
  if (!read(archive_size - tail_size, tail.size(), tail.data())) return std::nullopt;
  std::optional<std::size_t> end;
  for (std::size_t i = tail.size() - 22 + 1; i-- > 0;) {
    if (le(tail.data() + i, 4) == kEnd) {
      end = i;
      break;
    }
  }
  if (!end) return std::nullopt;
  const char* e = tail.data() + *end;
  std::uint64_t count = le(e + 10, 2);
  std::uint64_t cd_size = le(e + 12, 4);
  std::uint64_t cd_offset = le(e + 16, 4);
  const std::uint64_t end_at = archive_size - tail_size + *end;
  if (count == 0xFFFF || cd_offset == 0xFFFFFFFF || cd_size == 0xFFFFFFFF) {
    if (end_at < 20) return std::nullopt;
    char locator[20];
    if (!read(end_at - 20, 20, locator) || le(locator, 4) != kEnd64Locator) return std::nullopt;
    char record[56];
    if (!read(le(locator + 8, 8), 56, record) || le(record, 4) != kEnd64) return std::nullopt;
    count = le(record + 32, 8);
    cd_size = le(record + 40, 8);
    cd_offset = le(record + 48, 8);
  }
  if (cd_offset > archive_size || cd_size > archive_size - cd_offset) return std::nullopt;
  std::string cd(static_cast<std::size_t>(cd_size), '\0');
  if (!read(cd_offset, cd.size(), cd.data())) return std::nullopt;

  Directory directory;
  std::vector<std::uint64_t>& offsets = directory.local_offsets;
  std::size_t at = 0;
  while (offsets.size() < count) {
    if (cd.size() - at < 46 || le(cd.data() + at, 4) != kCentral) return std::nullopt;
    const char* c = cd.data() + at;
    const std::size_t name_len = le(c + 28, 2), extra_len = le(c + 30, 2), comment_len = le(c + 32, 2);
    if (cd.size() - at - 46 < name_len + extra_len + comment_len) return std::nullopt;
    std::uint64_t offset = le(c + 42, 4);
    if (offset == 0xFFFFFFFF) {
      // ZIP64 extra field: the 64-bit values present are those whose 32-bit field is full.
      const char* x = c + 46 + name_len;
      const char* x_end = x + extra_len;
      bool found = false;
      while (x_end - x >= 4) {
        const std::size_t id = le(x, 2), len = le(x + 2, 2);
        if (static_cast<std::size_t>(x_end - x - 4) < len) break;
        if (id == 0x0001) {
          std::size_t skip = 0;
          if (le(c + 24, 4) == 0xFFFFFFFF) skip += 8;
          if (le(c + 20, 4) == 0xFFFFFFFF) skip += 8;
          if (len >= skip + 8) {
            offset = le(x + 4 + skip, 8);
            found = true;
          }
          break;
        }
        x += 4 + len;
      }
      if (!found) return std::nullopt;
    }
    offsets.push_back(offset);
    if ((static_cast<unsigned char>(c[9]) & kUtf8FlagInUpperByte) != 0 &&
        !unicode::is_valid_utf8(std::string_view(c + 46, name_len))) {
      directory.false_utf8_flags.push_back(cd_offset + at + 9);
    }
    at += 46 + name_len + extra_len + comment_len;
  }
  return directory;
}

}  // namespace marrowleaf::base::zip
