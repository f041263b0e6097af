// The one ZIP module of the system: project files, Word documents, EPUB files and anonymised
// copies all read and write archives through it. Reading goes through libzip; writing is our
// own, so that every byte of a written archive is fixed (entry order, times, attributes).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/io_error.h"
#include "base/result.h"

namespace marrowleaf::base::zip {

enum class Method : std::uint16_t { Stored = 0, Deflate = 8 };

struct ZipError {
  enum class Kind {
    Io,                 // "i/o error: {io}"
    Invalid,            // "invalid Zip archive: {detail}"
    Unsupported,        // "unsupported Zip archive: {detail}"
    FileNotFound,       // "specified file not found in archive"
    InvalidPassword,    // "provided password is incorrect"
    UnsupportedMethod,  // "compression method not supported: {method}"
    Data,               // an entry's data is damaged: the detail alone ("Invalid checksum")
    TooLarge,           // an entry holds more than the limit the caller set
  };
  Kind kind = Kind::Invalid;
  std::string detail;
  IoError io;
  std::uint16_t method = 0;
  std::uint64_t limit = 0;

  static ZipError io_error(IoError e);
  static ZipError invalid(std::string detail);
  static ZipError unsupported(std::string detail);

  std::string text() const;
};

// One entry of the central directory.
struct EntryInfo {
  std::uint64_t index = 0;       // position in the central directory
  std::string raw_name;          // the name's bytes as stored
  std::string name;              // as UTF-8: the raw name when it is valid UTF-8, else from CP437
  std::uint64_t size = 0;        // declared uncompressed size
  std::uint64_t compressed_size = 0;
  std::uint16_t method = 0;
  bool encrypted = false;
  std::uint32_t crc = 0;
  std::uint32_t external_attributes = 0;
  std::uint8_t made_by_system = 0;
  // Modification time in MS-DOS form; 1980-01-01 00:00:00 when the entry has no valid one.
  std::uint16_t dos_time = 0x0000;
  std::uint16_t dos_date = 0x0021;
};

// An entry's compressed data with what is needed to write it unchanged into another archive.
struct RawEntry {
  std::string name;
  std::uint16_t method = 0;
  std::uint32_t crc = 0;
  std::uint64_t size = 0;
  std::string compressed;
};

class Reader;

// An opened entry: its local header has been checked, it is not encrypted and its method is
// stored or deflate. Valid while the reader that opened it lives.
class Entry {
 public:
  Entry(Entry&&) noexcept;
  Entry& operator=(Entry&&) noexcept;
  ~Entry();

  // Reads the decompressed data to its end, taking at most one byte more than the smaller of
  // `limit` and the declared size: more than `limit` fails with TooLarge, more than declared
  // with Data. The CRC-32 is compared at the end (Data "Invalid checksum").
  Result<std::string, ZipError> read_all(std::uint64_t limit);

 private:
  friend class Reader;
  struct Impl;
  explicit Entry(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

class Reader {
 public:
  // The bytes must outlive the reader; they are not copied.
  static Result<Reader, ZipError> from_bytes(std::string_view bytes);
  static Result<Reader, ZipError> from_bytes(std::string&&) = delete;  // would dangle
  // Takes over an open file descriptor (closed with the reader, also on failure).
  static Result<Reader, ZipError> from_fd(int fd);
  // Opens the file read-only (a path holding a NUL byte fails before any system call).
  static Result<Reader, ZipError> from_file(const std::string& path);

  Reader(Reader&&) noexcept;
  Reader& operator=(Reader&&) noexcept;
  ~Reader();

  // Entries in central-directory order, duplicates included.
  const std::vector<EntryInfo>& entries() const;
  // Position of the last entry with this exact (raw) name.
  std::optional<std::size_t> find(std::string_view raw_name) const;

  Result<Entry, ZipError> open(std::size_t position);
  // Shorthand: open and read_all.
  Result<std::string, ZipError> read(std::size_t position, std::uint64_t limit);
  // The entry's compressed bytes, unchanged (at most `limit` of them).
  Result<RawEntry, ZipError> read_raw(std::size_t position, std::uint64_t limit);

 private:
  struct Impl;
  struct Opened;
  explicit Reader(std::unique_ptr<Impl> impl);
  static Result<Opened, ZipError> open_source(void* libzip_source);
  static Result<Reader, ZipError> adopt(Result<Opened, ZipError> opened, std::uint64_t size,
                                        int fd, std::string_view bytes,
                                        std::vector<std::uint64_t> local_offsets);
  static Result<Reader, ZipError> over(void* source_state, int fd, std::string_view bytes);
  std::unique_ptr<Impl> impl_;
};

// Where a writer puts the archive's bytes.
class Output {
 public:
  virtual ~Output() = default;
  virtual Status<IoError> write(std::string_view bytes) = 0;
};

// An output that collects the archive in memory.
class StringOutput : public Output {
 public:
  Status<IoError> write(std::string_view bytes) override;
  std::string bytes;
};

struct EntryOptions {
  std::uint16_t dos_time = 0x0000;  // 00:00:00
  std::uint16_t dos_date = 0x0021;  // 1980-01-01
  std::uint32_t unix_mode = 0100644;
  int deflate_level = 6;  // zlib's levels 1 (fastest) to 9
};

// Writes entries in the order added: no extra fields, no comments, made on Unix, sizes and
// CRC-32 in the local headers (no data descriptors), deflate at level 6 unless an entry says
// otherwise. No ZIP64: an entry or archive past its 32-bit fields is refused.
class Writer {
 public:
  explicit Writer(Output& out);
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  // Output failures are Kind::Io.
  Status<ZipError> add(std::string_view name, std::string_view data, Method method,
                       const EntryOptions& options = {});
  // Copies compressed data as it is.
  Status<ZipError> add_raw(const RawEntry& entry, const EntryOptions& options = {});
  // Central directory and end record.
  Status<ZipError> finish();

  std::uint64_t offset() const { return offset_; }

 private:
  struct Central {
    std::string name;
    std::uint16_t method, time, date, flags;
    std::uint32_t crc, mode;
    std::uint64_t compressed_size, size, offset;
  };
  Status<ZipError> put_entry(std::string_view name, std::uint16_t method, std::uint32_t crc,
                             std::uint64_t size, std::string_view compressed,
                             const EntryOptions& options);
  Status<ZipError> emit(std::string_view bytes);

  Output& out_;
  std::uint64_t offset_ = 0;
  std::vector<Central> central_;
  bool finished_ = false;
};

// CRC-32 (zlib's), and raw deflate (at level 6 unless told).
std::uint32_t crc32(std::string_view data);
std::string deflate(std::string_view data, int level = 6);

// What a zlib stream (with its header) inflates to, found by inflating it into a small buffer
// that is thrown away; the inflation stops once it has passed `limit`, so it costs no more than
// that. `limit` + 1 when it inflates to more; none when the stream is damaged or ends early.
std::optional<std::uint64_t> zlib_inflated_size(std::string_view data, std::uint64_t limit);

}  // namespace marrowleaf::base::zip
