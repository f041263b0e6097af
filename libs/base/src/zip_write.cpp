// Writing ZIP archives byte by byte: local header, data, central directory, end record. Written
// here rather than through libzip so that nothing is added (extra fields, time stamps taken from
// the clock) and the same entries always give the same bytes.
#include "base/zip.h"

#include <zlib.h>

#include <climits>

#include "base/unicode.h"

namespace marrowleaf::base::zip {

namespace {

// Provides checksum, raw-deflate and size-measuring helpers, and a Writer that lays out an archive
// front to back without seeking. Entries come in through add, which computes the CRC and
// compresses, or through add_raw, which takes both ready-made. The two meet in put_entry, which
// sends header and data through emit and remembers the entry in central_. emit counts the accepted
// bytes in offset_, and those counts become the positions that finish writes into the central
// directory. finish has to come last: once it has succeeded, put_entry and finish return an error.
constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kEndSignature = 0x06054b50;
// Works out to 0x0314; the Unix half tells readers to take the file mode from the external
// attributes that finish writes.
constexpr std::uint16_t kMadeByUnix = (3 << 8) | 20;  // host system 3, format version 2.0
constexpr std::uint16_t kUtf8Flag = 1 << 11;
constexpr std::uint64_t kMax32 = 0xFFFFFFFFu;

// ZIP fields are little-endian whatever the host, so the low byte goes first: 0x0314 is written as
// 14 03.
void put16(std::string& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}

void put32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Versions are stored as ten times the number: 1.0 is enough for stored data, 2.0 is needed for
// deflate.
std::uint16_t needed_version(std::uint16_t method) { return method == 0 ? 10 : 20; }

// The UTF-8 flag only for names that need it and are UTF-8; readers refuse a flagged name
// that is not, and libzip also one that holds a control character.
std::uint16_t name_flags(std::string_view name) {
  bool wide = false;
  for (char c : name) {
    auto b = static_cast<unsigned char>(c);
    // One control byte drops the flag for the whole name, even if other bytes are above 127.
    if (b < 0x20 || b == 0x7F) return 0;
    wide = wide || b >= 0x80;
  }
  return wide && unicode::is_valid_utf8(name) ? kUtf8Flag : 0;
}

ZipError too_large_for_zip32() {
  return ZipError::unsupported("archive needs ZIP64, which this writer does not produce");
}

}  // namespace

std::uint32_t crc32(std::string_view data) {
  uLong crc = ::crc32(0L, Z_NULL, 0);
  const auto* p = reinterpret_cast<const Bytef*>(data.data());
  std::size_t left = data.size();
  while (left > 0) {
    // zlib takes lengths as uInt, which can be narrower than size_t, so longer data is fed in
    // pieces and the running CRC carried over.
    const uInt chunk = left > UINT_MAX ? UINT_MAX : static_cast<uInt>(left);
    crc = ::crc32(crc, p, chunk);
    p += chunk;
    left -= chunk;
  }
  return static_cast<std::uint32_t>(crc);
}

// Returns the raw stream, or an empty string on failure. Even empty input compresses to a few
// bytes, so an empty result can't be mistaken for success. The length reaches zlib as a uInt, so
// callers must keep it in that range; Writer::add checks this first.
std::string deflate(std::string_view data, int level) {
  z_stream z{};
  // Raw deflate (no zlib header), the default window and memory level.
  if (deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  std::string out;
  // With room for the worst case, the single Z_FINISH call below can end the stream; the string is
  // cut to the real length afterwards.
  out.resize(deflateBound(&z, static_cast<uLong>(data.size())));
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = ::deflate(&z, Z_FINISH);
  const std::size_t produced = out.size() - z.avail_out;
  deflateEnd(&z);
  if (rc != Z_STREAM_END) return {};
  out.resize(produced);
  return out;
}

// Measures a zlib-wrapped stream by inflating it into a buffer that is overwritten each round, so
// memory use stays fixed whatever the stream claims. Returns nullopt for a damaged or cut-off
// stream, and limit + 1 as soon as the output passes the limit.
std::optional<std::uint64_t> zlib_inflated_size(std::string_view data, std::uint64_t limit) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return std::nullopt;
  unsigned char sink[16384];
  std::uint64_t produced = 0;
  const auto* in = reinterpret_cast<const Bytef*>(data.data());
  std::size_t left = data.size();
  int rc = Z_OK;
  while (rc == Z_OK && produced <= limit) {
    if (z.avail_in == 0 && left > 0) {
      const uInt chunk = left > UINT_MAX ? UINT_MAX : static_cast<uInt>(left);
      z.next_in = const_cast<Bytef*>(in);
      z.avail_in = chunk;
      in += chunk;
      left -= chunk;
    }
    z.next_out = sink;
    z.avail_out = sizeof sink;
    rc = ::inflate(&z, Z_NO_FLUSH);
    produced += sizeof sink - z.avail_out;
    if (rc == Z_BUF_ERROR && z.avail_in == 0 && left == 0) break;  // the stream ends early
  }
  inflateEnd(&z);
  // Tested before rc, because the loop stops early here and the stream has not reached its end.
  // With limit 10 and a stream of 100 bytes, the first round produces 100 and the result is 11.
  if (produced > limit) return limit + 1;
  if (rc != Z_STREAM_END) return std::nullopt;
  return produced;
}

Status<IoError> StringOutput::write(std::string_view data) {
  bytes.append(data);
  return ok_unit();
}

Writer::Writer(Output& out) : out_(out) {}

Status<ZipError> Writer::emit(std::string_view bytes) {
  auto written = out_.write(bytes);
  if (!written.ok()) return err(ZipError::io_error(std::move(written).error()));
  // Advances only after the output took all the bytes, since later entries record their position
  // from it.
  offset_ += bytes.size();
  return ok_unit();
}

Status<ZipError> Writer::put_entry(std::string_view name, std::uint16_t method, std::uint32_t crc,
                                   std::uint64_t size, std::string_view compressed,
                                   const EntryOptions& options) {
  if (finished_) return err(ZipError::invalid("the archive is already finished"));
  if (name.size() > 0xFFFF) return err(ZipError::unsupported("entry name longer than 65535 bytes"));
  // Checked before anything is written, so a refused entry leaves the archive as it was. It also
  // makes the narrowing casts here and in finish lossless, including the 16-bit entry count.
  if (size > kMax32 || compressed.size() > kMax32 || offset_ > kMax32 ||
      central_.size() >= 0xFFFF) {
    return err(too_large_for_zip32());
  }
  const std::uint16_t flags = name_flags(name);
  std::string header;
  header.reserve(30 + name.size());
  put32(header, kLocalSignature);
  put16(header, needed_version(method));
  put16(header, flags);
  put16(header, method);
  put16(header, options.dos_time);
  put16(header, options.dos_date);
  put32(header, crc);
  put32(header, static_cast<std::uint32_t>(compressed.size()));
  put32(header, static_cast<std::uint32_t>(size));
  put16(header, static_cast<std::uint16_t>(name.size()));
  put16(header, 0);  // no extra field
  header.append(name);
  // Taken before the header goes out, because the directory must point at the header and not at
  // the data. After a stored 5-byte entry named "a" at 0, the next one starts at 30 + 1 + 5 = 36.
  const std::uint64_t at = offset_;
  if (auto s = emit(header); !s.ok()) return s;
  if (auto s = emit(compressed); !s.ok()) return s;
  // Recorded only once header and data are both out, so the directory never lists an entry whose
  // write failed.
  central_.push_back(Central{std::string(name), method, options.dos_time, options.dos_date, flags,
                             crc, options.unix_mode, compressed.size(), size, at});
  return ok_unit();
}

Status<ZipError> Writer::add(std::string_view name, std::string_view data, Method method,
                             const EntryOptions& options) {
  const std::uint32_t crc = crc32(data);
  if (method == Method::Stored) {
    return put_entry(name, 0, crc, data.size(), data, options);
  }
  // Has to come before deflate, which would otherwise cut the length down to 32 bits.
  if (data.size() > kMax32) return err(too_large_for_zip32());
  const std::string compressed = deflate(data, options.deflate_level);
  if (compressed.empty()) return err(ZipError::io_error(IoError::own("deflate failed")));
  return put_entry(name, 8, crc, data.size(), compressed, options);
}

// Size and CRC go into the headers as given; the data is not inflated to check them.
Status<ZipError> Writer::add_raw(const RawEntry& entry, const EntryOptions& options) {
  return put_entry(entry.name, entry.method, entry.crc, entry.size, entry.compressed, options);
}

Status<ZipError> Writer::finish() {
  if (finished_) return err(ZipError::invalid("the archive is already finished"));
  const std::uint64_t start = offset_;
  std::string directory;
  for (const Central& c : central_) {
    put32(directory, kCentralSignature);
    put16(directory, kMadeByUnix);
    put16(directory, needed_version(c.method));
    put16(directory, c.flags);
    put16(directory, c.method);
    put16(directory, c.time);
    put16(directory, c.date);
    put32(directory, c.crc);
    put32(directory, static_cast<std::uint32_t>(c.compressed_size));
    put32(directory, static_cast<std::uint32_t>(c.size));
    put16(directory, static_cast<std::uint16_t>(c.name.size()));
    put16(directory, 0);  // extra field
    put16(directory, 0);  // comment
    put16(directory, 0);  // disk number
    put16(directory, 0);  // internal attributes
    // The upper 16 bits hold the Unix mode: 0100644 (0x81A4) becomes 0x81A40000.
    put32(directory, c.mode << 16);
    put32(directory, static_cast<std::uint32_t>(c.offset));
    directory.append(c.name);
  }
  if (start > kMax32 || directory.size() > kMax32) return err(too_large_for_zip32());
  std::string end;
  put32(end, kEndSignature);
  put16(end, 0);  // this disk
  put16(end, 0);  // disk of the central directory
  put16(end, static_cast<std::uint16_t>(central_.size()));
  put16(end, static_cast<std::uint16_t>(central_.size()));
  put32(end, static_cast<std::uint32_t>(directory.size()));
  put32(end, static_cast<std::uint32_t>(start));
  put16(end, 0);  // no comment
  // Directory and end record go out in one emit, and finished_ is set only if that succeeds.
  directory.append(end);
  if (auto s = emit(directory); !s.ok()) return s;
  finished_ = true;
  return ok_unit();
}

}  // namespace marrowleaf::base::zip
