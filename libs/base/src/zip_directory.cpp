// A walk of the central directory (with ZIP64 records) that yields each entry's local header
// offset, the values libzip lists and the false UTF-8 claims of its names; everything else about
// the archive is read through libzip. An end record is judged as libzip judges one, so that any
// directory libzip may take is one the walk reads too.
#include "zip_directory.h"

#include <algorithm>
#include <optional>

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
constexpr std::size_t kEndSize = 22, kLocatorSize = 20, kEnd64Size = 56, kCentralSize = 46;
constexpr std::uint64_t kMaxComment = 65535;

// Where an end record says the directory is.
struct Extent {
  std::uint64_t offset = 0, size = 0, count = 0;
  bool zip64 = false;
  bool operator==(const Extent&) const = default;
};

// The extent an end record at `at` gives, or none when libzip would not take it: another disk,
// a comment longer than what follows, a ZIP64 record that does not read, a directory that runs
// into the end records.
std::optional<Extent> extent_at(const ReadAt& read, std::uint64_t archive_size, std::uint64_t at) {
  char e[kEndSize];
  if (!read(at, sizeof e, e) || le(e, 4) != kEnd) return std::nullopt;
  if (le(e + 4, 4) != 0 || le(e + 8, 2) != le(e + 10, 2)) return std::nullopt;
  if (le(e + 20, 2) > archive_size - at - kEndSize) return std::nullopt;
  Extent x{le(e + 16, 4), le(e + 12, 4), le(e + 10, 2), false};
  std::uint64_t records_at = at;
  char locator[kLocatorSize];
  if (at >= kLocatorSize && read(at - kLocatorSize, sizeof locator, locator) && le(locator, 4) == kEnd64Locator) {
    // libzip takes the ZIP64 record whenever its locator stands before the end record.
    const std::uint64_t at64 = le(locator + 8, 8);
    char r[kEnd64Size];
    if (at64 > at - kLocatorSize || kEnd64Size > at - kLocatorSize - at64) return std::nullopt;
    if (!read(at64, sizeof r, r) || le(r, 4) != kEnd64 || le(r + 24, 8) != le(r + 32, 8)) return std::nullopt;
    x = Extent{le(r + 48, 8), le(r + 40, 8), le(r + 32, 8), true};
    if (x.count > x.size / kCentralSize) return std::nullopt;
    records_at = at64;
  }
  if (x.offset > records_at || x.size > records_at - x.offset) return std::nullopt;
  return x;
}

// The bytes of one candidate's directory, read window by window from its start as its headers
// are walked, each window charged to the walk's budget: a candidate costs the headers it really
// has (and one window past them), not the size its end record claims.
class DirectoryBytes {
 public:
  DirectoryBytes(const ReadAt& read, const Extent& x, std::uint64_t& budget)
      : read_(read), offset_(x.offset), size_(x.size), budget_(budget) {}

  // The n bytes at `at` (counted from the directory's start), or null when they run past the
  // directory's end, cannot be read, or would spend more than the budget holds.
  const char* get(std::uint64_t at, std::size_t n) {
    if (at > size_ || n > size_ - at) return nullptr;
    if (at >= from_ && at + n <= from_ + window_.size()) return window_.data() + (at - from_);
    // What the window holds from `at` on stays; the rest of the next window is read after it.
    if (at >= from_ && at < from_ + window_.size()) {
      window_.erase(0, static_cast<std::size_t>(at - from_));
    } else {
      window_.clear();
    }
    from_ = at;
    const std::uint64_t want = std::min<std::uint64_t>(size_ - at, std::max<std::uint64_t>(n, next_));
    const std::size_t held = window_.size();
    const std::uint64_t more = want - held;
    if (more > budget_) {
      budget_ = 0;
      spent_ = true;
      return nullptr;
    }
    budget_ -= more;
    window_.resize(static_cast<std::size_t>(want));
    if (!read_(offset_ + at + held, static_cast<std::size_t>(more), window_.data() + held)) return nullptr;
    next_ = std::min(next_ * 2, kLargestWindow);
    return window_.data();
  }

  std::uint64_t size() const { return size_; }
  // Whether a read was refused because the budget could not pay for it.
  bool spent() const { return spent_; }

 private:
  static constexpr std::uint64_t kLargestWindow = 1 << 20;

  const ReadAt& read_;
  std::uint64_t offset_, size_;
  std::uint64_t& budget_;
  std::string window_;
  std::uint64_t from_ = 0;    // the window's place in the directory
  std::uint64_t next_ = 4096;  // the least the next window reads
  bool spent_ = false;
};

// A candidate's first central header: its signature, and its name, extra field and comment
// within the extent. Read alone, before anything more of the extent: a false record mostly
// names bytes that are no directory at all.
bool first_header_sound(const ReadAt& read, const Extent& x) {
  if (x.size == 0) return true;  // an empty directory has no header to check
  char c[kCentralSize];
  if (x.size < kCentralSize || !read(x.offset, sizeof c, c) || le(c, 4) != kCentral) return false;
  return le(c + 28, 2) + le(c + 30, 2) + le(c + 32, 2) <= x.size - kCentralSize;
}

enum class EntriesFailure { Unreadable, Spent };

// The entries of the directory an extent gives, read as libzip reads them: header by header up
// to exactly its end, the count taken modulo 65,536 without ZIP64 (as a ZIP writer that avoids
// ZIP64 may write it). It stops at the first header that does not read.
Result<Directory, EntriesFailure> entries_at(const ReadAt& read, const Extent& x, std::uint64_t& budget) {
  DirectoryBytes cd(read, x, budget);
  auto fail = [&cd]() { return err(cd.spent() ? EntriesFailure::Spent : EntriesFailure::Unreadable); };
  Directory directory;
  std::uint64_t count = x.count;
  std::uint64_t at = 0;
  while (at < cd.size()) {
    if (directory.entries.size() == count) {
      if (x.zip64 || cd.size() - at < kCentralSize) break;
      count += 0x10000;
    }
    const char* c = cd.get(at, kCentralSize);
    if (c == nullptr || le(c, 4) != kCentral) return fail();
    const std::size_t name_len = le(c + 28, 2), extra_len = le(c + 30, 2), comment_len = le(c + 32, 2);
    WalkedEntry entry{{}, le(c + 24, 4), le(c + 20, 4), le(c + 42, 4), static_cast<std::uint32_t>(le(c + 16, 4)),
                      static_cast<std::uint16_t>(le(c + 10, 2))};
    const bool utf8_flag = (static_cast<unsigned char>(c[9]) & kUtf8FlagInUpperByte) != 0;
    // The header and its name, extra field and comment, now in one window.
    c = cd.get(at, kCentralSize + name_len + extra_len + comment_len);
    if (c == nullptr) return fail();
    entry.raw_name.assign(c + kCentralSize, name_len);
    // The ZIP64 extra field holds, in this order, the 64-bit values whose 32-bit field is full.
    for (const char *x64 = c + kCentralSize + name_len, *x_end = x64 + extra_len; x_end - x64 >= 4;) {
      const std::size_t id = le(x64, 2), len = le(x64 + 2, 2);
      if (static_cast<std::size_t>(x_end - x64 - 4) < len) break;
      if (id == 0x0001) {
        const char* value = x64 + 4;
        for (std::uint64_t* field : {&entry.size, &entry.compressed_size, &entry.local_offset}) {
          if (*field != 0xFFFFFFFF) continue;
          if (value + 8 > x64 + 4 + len) return err(EntriesFailure::Unreadable);
          *field = le(value, 8);
          value += 8;
        }
        break;
      }
      x64 += 4 + len;
    }
    if (utf8_flag && !unicode::is_valid_utf8(entry.raw_name)) directory.false_utf8_flags.push_back(x.offset + at + 9);
    directory.entries.push_back(std::move(entry));
    at += kCentralSize + name_len + extra_len + comment_len;
  }
  if (directory.entries.size() != count || at != cd.size()) return err(EntriesFailure::Unreadable);
  return directory;
}

}  // namespace

Result<Directory, WalkFailure> walk_directory(const ReadAt& read, std::uint64_t archive_size) {
  if (archive_size < kEndSize) return err(WalkFailure::Unreadable);
  // Every end record lies in the last 22 + 65,535 bytes (its comment is at most 65,535 long).
  const std::uint64_t tail_size = std::min<std::uint64_t>(archive_size, kEndSize + kMaxComment);
  const std::uint64_t tail_at = archive_size - tail_size;
  std::string tail(static_cast<std::size_t>(tail_size), '\0');
  if (!read(tail_at, tail.size(), tail.data())) return err(WalkFailure::Unreadable);
  // All candidates together read no more directory than the archive holds: one sound directory
  // fits, and false records that lead to long runs of sound headers (another directory's, or
  // the true one's from its middle) cannot make the walk read the archive once per record.
  std::uint64_t budget = archive_size;
  std::optional<Extent> found;
  std::optional<Directory> directory;
  for (std::size_t i = 0; i + kEndSize <= tail.size(); ++i) {
    if (le(tail.data() + i, 4) != kEnd) continue;
    const auto x = extent_at(read, archive_size, tail_at + i);
    // A copy of the same record (a comment may quote it) leads to the same directory.
    if (!x || (found && *x == *found) || !first_header_sound(read, *x)) continue;
    auto entries = entries_at(read, *x, budget);
    if (!entries) {
      // Whether the rest would read is not known: the one directory cannot be told.
      if (entries.error() == EntriesFailure::Spent) return err(WalkFailure::Ambiguous);
      continue;
    }
    if (found) return err(WalkFailure::Ambiguous);
    found = x;
    directory = std::move(entries).value();
  }
  if (!directory) return err(WalkFailure::Unreadable);
  return std::move(*directory);
}

}  // namespace marrowleaf::base::zip
