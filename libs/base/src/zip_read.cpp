// Reading ZIP archives through libzip: the central directory in order, entries opened with the
// checks callers rely on (local header, encryption, method), and capped reads. libzip's error
// kinds are turned into this module's fixed descriptions here.
#include "base/zip.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <ctime>
#include <cerrno>

#include "base/atomic_file.h"
#include "zip_directory.h"
#include "zip_names.h"

namespace marrowleaf::base::zip {

namespace {

IoError system_error(const zip_error_t* e) {
  if (zip_error_system_type(e) == ZIP_ET_SYS && zip_error_code_system(e) != 0) {
    return IoError::from_errno(zip_error_code_system(e));
  }
  return IoError::own(zip_error_strerror(const_cast<zip_error_t*>(e)));
}

// libzip's own short description of an error code, without the system part.
std::string libzip_text(int code) {
  zip_error_t e;
  zip_error_init_with_code(&e, code);
  std::string text = zip_error_strerror(&e);
  zip_error_fini(&e);
  return text;
}

// Errors of opening the archive and reading its directory.
ZipError archive_error(const zip_error_t* e) {
  const int code = zip_error_code_zip(e);
  switch (code) {
    case ZIP_ER_NOZIP: return ZipError::invalid("Could not find EOCD");
    case ZIP_ER_MULTIDISK: return ZipError::unsupported("Support for multi-disk files is not implemented");
    case ZIP_ER_READ:
    case ZIP_ER_SEEK:
    case ZIP_ER_TELL:
    case ZIP_ER_OPEN: return ZipError::io_error(system_error(e));
    case ZIP_ER_MEMORY: return ZipError::io_error(IoError::own("out of memory"));
    default: return ZipError::invalid(libzip_text(code));
  }
}

// Errors of opening one entry.
ZipError entry_open_error(const zip_error_t* e, std::uint16_t method) {
  const int code = zip_error_code_zip(e);
  switch (code) {
    case ZIP_ER_NOZIP: return ZipError::invalid("Invalid local file header");
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_ENCRNOTSUPP: return ZipError::unsupported("Password required to decrypt file");
    case ZIP_ER_WRONGPASSWD: return ZipError{ZipError::Kind::InvalidPassword, {}, {}, 0, 0};
    case ZIP_ER_COMPNOTSUPP: {
      ZipError z{ZipError::Kind::UnsupportedMethod, {}, {}, method, 0};
      return z;
    }
    case ZIP_ER_READ:
    case ZIP_ER_SEEK:
    case ZIP_ER_TELL: return ZipError::io_error(system_error(e));
    case ZIP_ER_EOF: return ZipError::invalid("Invalid local file header");
    default: return ZipError::invalid(libzip_text(code));
  }
}

// Errors while reading an entry's data.
ZipError entry_read_error(const zip_error_t* e) {
  const int code = zip_error_code_zip(e);
  switch (code) {
    case ZIP_ER_CRC: return ZipError{ZipError::Kind::Data, "Invalid checksum", {}, 0, 0};
    case ZIP_ER_ZLIB:
    case ZIP_ER_COMPRESSED_DATA:
      return ZipError{ZipError::Kind::Data, "corrupt deflate stream", {}, 0, 0};
    case ZIP_ER_EOF:
    case ZIP_ER_INCONS:
      return ZipError{ZipError::Kind::Data, "entry data does not match the directory", {}, 0, 0};
    case ZIP_ER_READ:
    case ZIP_ER_SEEK: return ZipError::io_error(system_error(e));
    default: return ZipError{ZipError::Kind::Data, libzip_text(code), {}, 0, 0};
  }
}

constexpr const char* kAmbiguousDirectory = "the central directory is ambiguous";
constexpr const char* kUnreadableDirectory = "the central directory cannot be read";

struct FileCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};
using FilePtr = std::unique_ptr<zip_file_t, FileCloser>;

// Reads from an open libzip file until its end, taking at most one byte more than the smaller
// of the limit and the declared size: past the limit is TooLarge, past the declared size is
// damage (libzip itself does not compare). The buffer starts no larger than the bytes the
// archive really holds, whatever size the directory declares.
Result<std::string, ZipError> read_capped(zip_file_t* file, std::uint64_t declared,
                                          std::uint64_t limit, std::uint64_t archive_size) {
  const std::uint64_t bound = std::min(declared, limit);
  const std::uint64_t cap = bound == UINT64_MAX ? bound : bound + 1;
  std::string out;
  const std::uint64_t first = std::min(cap, archive_size);
  out.resize(static_cast<std::size_t>(std::max<std::uint64_t>(first, 64)));
  std::size_t used = 0;
  for (;;) {
    if (used == out.size()) {
      if (used >= cap) break;
      const std::uint64_t grown = std::min<std::uint64_t>(cap, std::uint64_t{out.size()} * 2);
      out.resize(static_cast<std::size_t>(grown));
    }
    const std::uint64_t room = std::min<std::uint64_t>(out.size() - used, cap - used);
    const zip_int64_t n = zip_fread(file, out.data() + used, room);
    if (n < 0) return err(entry_read_error(zip_file_get_error(file)));
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
    if (used >= cap) break;
  }
  if (used > limit) {
    ZipError z{ZipError::Kind::TooLarge, {}, {}, 0, limit};
    return err(std::move(z));
  }
  if (used > declared) {
    return err(ZipError{ZipError::Kind::Data, "more data than the directory declares", {}, 0, 0});
  }
  out.resize(used);
  return out;
}

// The archive's bytes as libzip reads them: from a file descriptor (read ahead through 8,192
// bytes) or from memory, with the UTF-8 bit cleared in the flag words that claim it falsely, so
// that libzip lists such a name instead of refusing the archive.
struct Source {
  int fd = -1;  // owned; -1 when reading from `bytes`
  std::string_view bytes;
  std::uint64_t size = 0;
  std::uint64_t pos = 0;
  std::vector<std::uint64_t> patches;  // ascending archive offsets of flag bytes to mend
  std::string buffer;
  std::uint64_t buffer_at = 0;
  zip_error_t error;

  Source() { zip_error_init(&error); }
  ~Source() {
    zip_error_fini(&error);
    if (fd >= 0) close(fd);
  }
  Source(const Source&) = delete;
  Source& operator=(const Source&) = delete;

  // pread until `size` bytes or the end of the file; -1 with errno on failure.
  static zip_int64_t pread_all(int fd, char* out, std::uint64_t size, std::uint64_t offset) {
    std::uint64_t done = 0;
    while (done < size) {
      const ssize_t n = ::pread(fd, out + done, static_cast<std::size_t>(size - done),
                                static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return -1;
      if (n == 0) break;
      done += static_cast<std::uint64_t>(n);
    }
    return static_cast<zip_int64_t>(done);
  }

  zip_int64_t read(char* out, std::uint64_t wanted) {
    const std::uint64_t start = pos;
    wanted = std::min(wanted, size - std::min(pos, size));
    std::uint64_t done = 0;
    if (fd < 0) {
      std::copy_n(bytes.data() + pos, wanted, out);
      done = wanted;
    }
    while (done < wanted) {
      const std::uint64_t at = start + done;
      if (at >= buffer_at && at < buffer_at + buffer.size()) {
        const std::uint64_t n = std::min<std::uint64_t>(wanted - done, buffer_at + buffer.size() - at);
        std::copy_n(buffer.data() + (at - buffer_at), n, out + done);
        done += n;
        continue;
      }
      if (wanted - done >= kBufferSize) {
        const zip_int64_t n = pread_all(fd, out + done, wanted - done, at);
        if (n < 0) return fail_read();
        done += static_cast<std::uint64_t>(n);
        break;
      }
      buffer.resize(kBufferSize);
      const zip_int64_t n = pread_all(fd, buffer.data(), kBufferSize, at);
      if (n < 0) {
        buffer.clear();
        return fail_read();
      }
      buffer.resize(static_cast<std::size_t>(n));
      buffer_at = at;
      if (n == 0) break;
    }
    for (auto it = std::lower_bound(patches.begin(), patches.end(), start);
         it != patches.end() && *it < start + done; ++it) {
      out[*it - start] = static_cast<char>(static_cast<unsigned char>(out[*it - start]) &
                                           ~kUtf8FlagInUpperByte);
    }
    pos = start + done;
    return static_cast<zip_int64_t>(done);
  }

  // The bytes at an offset as they are, for the directory walk.
  bool read_at(std::uint64_t offset, std::size_t n, char* out) const {
    if (offset > size || n > size - offset) return false;
    if (fd < 0) {
      std::copy_n(bytes.data() + offset, n, out);
      return true;
    }
    return pread_all(fd, out, n, offset) == static_cast<zip_int64_t>(n);
  }

  zip_int64_t fail_read() {
    zip_error_set(&error, ZIP_ER_READ, errno);
    return -1;
  }

  static constexpr std::uint64_t kBufferSize = 8192;
};

zip_int64_t source_callback(void* state, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
  auto* s = static_cast<Source*>(state);
  switch (cmd) {
    case ZIP_SOURCE_OPEN: s->pos = 0; return 0;
    case ZIP_SOURCE_READ: return s->read(static_cast<char*>(data), len);
    case ZIP_SOURCE_CLOSE: return 0;
    case ZIP_SOURCE_STAT: {
      if (len < sizeof(zip_stat_t)) {
        zip_error_set(&s->error, ZIP_ER_INVAL, 0);
        return -1;
      }
      auto* st = static_cast<zip_stat_t*>(data);
      zip_stat_init(st);
      st->size = s->size;
      st->valid |= ZIP_STAT_SIZE;
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR: return zip_error_to_data(&s->error, data, len);
    case ZIP_SOURCE_FREE: delete s; return 0;
    case ZIP_SOURCE_SEEK: {
      const zip_int64_t at = zip_source_seek_compute_offset(s->pos, s->size, data, len, &s->error);
      if (at < 0) return -1;
      s->pos = static_cast<std::uint64_t>(at);
      return 0;
    }
    case ZIP_SOURCE_TELL: return static_cast<zip_int64_t>(s->pos);
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                            ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                            ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_SUPPORTS,
                                            -1);
    default: zip_error_set(&s->error, ZIP_ER_OPNOTSUPP, 0); return -1;
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------

struct Entry::Impl {
  FilePtr file;
  std::uint64_t declared = 0;
  std::uint64_t archive_size = 0;
};

Entry::Entry(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Entry::Entry(Entry&&) noexcept = default;
Entry& Entry::operator=(Entry&&) noexcept = default;
Entry::~Entry() = default;

Result<std::string, ZipError> Entry::read_all(std::uint64_t limit) {
  return read_capped(impl_->file.get(), impl_->declared, limit, impl_->archive_size);
}

// ---------------------------------------------------------------------------------------------

struct Reader::Impl {
  zip_t* archive = nullptr;
  std::uint64_t archive_size = 0;
  std::vector<EntryInfo> entries;
  int fd = -1;            // a second descriptor of the file, for the local header checks
  std::string_view bytes; // or the bytes themselves
  std::vector<std::uint64_t> local_offsets;  // one an entry, from the directory walk

  ~Impl() {
    if (archive != nullptr) zip_discard(archive);
    if (fd >= 0) close(fd);
  }

  bool read_at(std::uint64_t offset, std::size_t size, char* out) const {
    if (offset > archive_size || size > archive_size - offset) return false;
    if (fd < 0) {
      std::copy_n(bytes.data() + offset, size, out);
      return true;
    }
    while (size > 0) {
      const ssize_t n = pread(fd, out, size, static_cast<off_t>(offset));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      out += n;
      size -= static_cast<std::size_t>(n);
      offset += static_cast<std::uint64_t>(n);
    }
    return true;
  }

  // Where the entry's local header ends (its data begins), or nothing when the header is not
  // there or lacks its signature.
  std::optional<std::uint64_t> local_header_end(std::size_t position) const {
    const std::uint64_t at = local_offsets[position];
    char header[30];
    if (!read_at(at, sizeof header, header)) return std::nullopt;
    auto le = [&header](int from, int bytes) {
      std::uint32_t v = 0;
      for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(header[from + i]);
      return v;
    };
    if (le(0, 4) != kLocalHeaderSignature) return std::nullopt;
    return at + sizeof header + le(26, 2) + le(28, 2);
  }

  // libzip reads past a local header without looking at its signature, and takes a name or
  // extra field that runs past the end of the archive for a fault of the data.
  bool local_header_ok(std::size_t position) const {
    auto end = local_header_end(position);
    return end && *end <= archive_size;
  }

  // Whether the stretches of two entries (local header and data) overlap. Sound archives never
  // share bytes between entries; one stream listed under many names would multiply what a
  // small file unpacks to.
  bool entries_overlap() const {
    struct Span {
      std::uint64_t start, end;
    };
    std::vector<Span> spans;
    spans.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
      // An entry without its local header fails when it is opened.
      auto data = local_header_end(i);
      if (!data) continue;
      const std::uint64_t end = entries[i].compressed_size > UINT64_MAX - *data ? UINT64_MAX
                                                                                : *data + entries[i].compressed_size;
      spans.push_back({local_offsets[i], end});
    }
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.start < b.start; });
    for (std::size_t i = 1; i < spans.size(); ++i) {
      if (spans[i - 1].end > spans[i].start) return true;
    }
    return false;
  }

  FilePtr open_raw(std::size_t position, zip_flags_t flags, ZipError* error) {
    const EntryInfo& info = entries[position];
    zip_file_t* f = zip_fopen_index(archive, info.index, flags);
    if (f == nullptr) {
      *error = entry_open_error(zip_get_error(archive), info.method);
      zip_error_clear(archive);
    }
    return FilePtr(f);
  }
};

namespace {

// libzip turns the stored MS-DOS time into local time; turning it back gives the stored fields.
void set_dos_time(EntryInfo& info, time_t mtime) {
  struct tm t {};
  if (localtime_r(&mtime, &t) == nullptr || t.tm_year < 80 || t.tm_year > 207) return;
  info.dos_time = static_cast<std::uint16_t>((t.tm_hour << 11) | (t.tm_min << 5) | (t.tm_sec / 2));
  info.dos_date = static_cast<std::uint16_t>(((t.tm_year - 80) << 9) | ((t.tm_mon + 1) << 5) | t.tm_mday);
}

Result<std::vector<EntryInfo>, ZipError> list_entries(zip_t* archive) {
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  std::vector<EntryInfo> list;
  if (count <= 0) return list;
  list.reserve(static_cast<std::size_t>(count));
  for (zip_int64_t i = 0; i < count; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive, index, ZIP_FL_ENC_RAW, &st) != 0) {
      return err(archive_error(zip_get_error(archive)));
    }
    EntryInfo info;
    info.index = index;
    if (st.valid & ZIP_STAT_NAME) info.raw_name = st.name;
    info.name = decode_name(info.raw_name);
    if (st.valid & ZIP_STAT_SIZE) info.size = st.size;
    if (st.valid & ZIP_STAT_COMP_SIZE) info.compressed_size = st.comp_size;
    if (st.valid & ZIP_STAT_COMP_METHOD) info.method = st.comp_method;
    if (st.valid & ZIP_STAT_ENCRYPTION_METHOD) info.encrypted = st.encryption_method != ZIP_EM_NONE;
    if (st.valid & ZIP_STAT_CRC) info.crc = st.crc;
    if (st.valid & ZIP_STAT_MTIME) set_dos_time(info, st.mtime);
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) == 0) {
      info.made_by_system = system;
      info.external_attributes = attributes;
    }
    list.push_back(std::move(info));
  }
  return list;
}

}  // namespace

struct Reader::Opened {
  zip_t* archive;
  std::vector<EntryInfo> entries;
};

// Opens the archive over a source (which it takes over) and lists its directory.
Result<Reader::Opened, ZipError> Reader::open_source(void* libzip_source) {
  auto* source = static_cast<zip_source_t*>(libzip_source);
  zip_error_t error;
  zip_error_init(&error);
  zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
  if (archive == nullptr) {
    ZipError z = archive_error(&error);
    zip_error_fini(&error);
    zip_source_free(source);
    return err(std::move(z));
  }
  zip_error_fini(&error);
  auto list = list_entries(archive);
  if (!list.ok()) {
    zip_discard(archive);
    return err(std::move(list).error());
  }
  return Opened{archive, std::move(list).value()};
}

Reader::Reader(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Reader::Reader(Reader&&) noexcept = default;
Reader& Reader::operator=(Reader&&) noexcept = default;
Reader::~Reader() = default;

Result<Reader, ZipError> Reader::adopt(Result<Opened, ZipError> opened, std::uint64_t size,
                                       int fd, std::string_view bytes,
                                       std::vector<std::uint64_t> local_offsets) {
  if (!opened.ok()) {
    if (fd >= 0) close(fd);
    return err(std::move(opened).error());
  }
  auto impl = std::make_unique<Impl>();
  impl->archive = opened->archive;
  impl->archive_size = size;
  impl->entries = std::move(opened->entries);
  impl->fd = fd;
  impl->bytes = bytes;
  impl->local_offsets = std::move(local_offsets);
  if (impl->entries_overlap()) return err(ZipError::invalid("the data of two entries overlap"));
  return Reader(std::move(impl));
}

namespace {

// Whether libzip lists the entries the walk read: a directory read otherwise than libzip reads
// it would judge entries that are not the ones opened.
bool lists_the_same(const std::vector<EntryInfo>& listed, const std::vector<WalkedEntry>& walked) {
  if (listed.size() != walked.size()) return false;
  for (std::size_t i = 0; i < listed.size(); ++i) {
    const EntryInfo& l = listed[i];
    const WalkedEntry& w = walked[i];
    // libzip hands the name over as a C string.
    const std::string_view name = std::string_view(w.raw_name).substr(0, w.raw_name.find('\0'));
    if (l.raw_name != name || l.size != w.size || l.compressed_size != w.compressed_size || l.crc != w.crc ||
        l.method != w.method) {
      return false;
    }
  }
  return true;
}

}  // namespace

// Walks the directory over the source (which it takes over), then opens libzip over it. The
// archive is refused unless both read the one same directory: an end record planted in a comment
// would otherwise show the checks other entries than libzip opens (or none at all).
Result<Reader, ZipError> Reader::over(void* source_state, int fd, std::string_view bytes) {
  auto* state = static_cast<Source*>(source_state);
  const std::uint64_t size = state->size;
  auto directory = walk_directory(
      [state](std::uint64_t offset, std::size_t n, char* out) { return state->read_at(offset, n, out); },
      size);
  if (!directory.ok() && directory.error() == WalkFailure::Ambiguous) {
    delete state;
    if (fd >= 0) close(fd);
    return err(ZipError::invalid(std::string(kAmbiguousDirectory)));
  }
  if (directory.ok()) state->patches = std::move(directory->false_utf8_flags);
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_function_create(source_callback, state, &error);
  if (source == nullptr) {
    ZipError z = archive_error(&error);
    zip_error_fini(&error);
    delete state;
    if (fd >= 0) close(fd);
    return err(std::move(z));
  }
  zip_error_fini(&error);
  auto opened = open_source(source);
  std::vector<std::uint64_t> local_offsets;
  if (opened.ok()) {
    // What libzip reads although the walk cannot is refused, as is a listing of other entries.
    const char* refusal = nullptr;
    if (!directory.ok()) refusal = kUnreadableDirectory;
    else if (!lists_the_same(opened->entries, directory->entries)) refusal = kAmbiguousDirectory;
    if (refusal != nullptr) {
      zip_discard(opened->archive);
      if (fd >= 0) close(fd);
      return err(ZipError::invalid(refusal));
    }
    for (const WalkedEntry& entry : directory->entries) local_offsets.push_back(entry.local_offset);
  }
  return adopt(std::move(opened), size, fd, bytes, std::move(local_offsets));
}

Result<Reader, ZipError> Reader::from_bytes(std::string_view bytes) {
  // libzip takes an empty input for an empty archive; it has no end record, so it is none.
  if (bytes.empty()) return err(ZipError::invalid("Could not find EOCD"));
  auto* state = new Source;
  state->bytes = bytes;
  state->size = bytes.size();
  return over(state, -1, bytes);
}

Result<Reader, ZipError> Reader::from_fd(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) {
    const int e = errno;
    close(fd);
    return err(ZipError::io_error(IoError::from_errno(e)));
  }
  if (S_ISDIR(st.st_mode)) {
    close(fd);
    return err(ZipError::io_error(IoError::from_errno(EISDIR)));
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    return err(ZipError::io_error(IoError::own("not a regular file")));
  }
  if (st.st_size == 0) {
    close(fd);
    return err(ZipError::invalid("Could not find EOCD"));
  }
  const int second = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (second < 0) {
    const int e = errno;
    close(fd);
    return err(ZipError::io_error(IoError::from_errno(e)));
  }
  auto* state = new Source;
  state->fd = fd;
  state->size = static_cast<std::uint64_t>(st.st_size);
  return over(state, second, {});
}

Result<Reader, ZipError> Reader::from_file(const std::string& path) {
  if (has_nul(path)) return err(ZipError::io_error(IoError::own(std::string(kNulInPath))));
  // Non-blocking, so that a FIFO fails at once (the reader refuses all but regular files)
  // instead of waiting for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return err(ZipError::io_error(IoError::from_errno(errno)));
  return from_fd(fd);
}

const std::vector<EntryInfo>& Reader::entries() const { return impl_->entries; }

std::optional<std::size_t> Reader::find(std::string_view raw_name) const {
  const auto& list = impl_->entries;
  for (std::size_t i = list.size(); i-- > 0;) {
    if (list[i].raw_name == raw_name) return i;
  }
  return std::nullopt;
}

Result<Entry, ZipError> Reader::open(std::size_t position) {
  if (position >= impl_->entries.size()) {
    return err(ZipError{ZipError::Kind::FileNotFound, {}, {}, 0, 0});
  }
  const EntryInfo& info = impl_->entries[position];
  if (!impl_->local_header_ok(position)) return err(ZipError::invalid("Invalid local file header"));
  const bool method_ok = info.method == 0 || info.method == 8;
  ZipError error;
  if (info.encrypted || !method_ok) {
    // The local header is read first, as for any entry; libzip would otherwise refuse the
    // encryption or the method before it reads the header.
    FilePtr raw = impl_->open_raw(position, ZIP_FL_ENCRYPTED, &error);
    if (!raw) return err(std::move(error));
    if (info.encrypted) return err(ZipError::unsupported("Password required to decrypt file"));
    return err(ZipError{ZipError::Kind::UnsupportedMethod, {}, {}, info.method, 0});
  }
  FilePtr file = impl_->open_raw(position, 0, &error);
  if (!file) return err(std::move(error));
  auto impl = std::make_unique<Entry::Impl>();
  impl->file = std::move(file);
  impl->declared = info.size;
  impl->archive_size = impl_->archive_size;
  return Entry(std::move(impl));
}

Result<std::string, ZipError> Reader::read(std::size_t position, std::uint64_t limit) {
  auto entry = open(position);
  if (!entry.ok()) return err(std::move(entry).error());
  return entry->read_all(limit);
}

Result<RawEntry, ZipError> Reader::read_raw(std::size_t position, std::uint64_t limit) {
  if (position >= impl_->entries.size()) {
    return err(ZipError{ZipError::Kind::FileNotFound, {}, {}, 0, 0});
  }
  const EntryInfo& info = impl_->entries[position];
  if (!impl_->local_header_ok(position)) return err(ZipError::invalid("Invalid local file header"));
  if (info.encrypted) return err(ZipError::unsupported("Password required to decrypt file"));
  ZipError error;
  FilePtr file = impl_->open_raw(position, ZIP_FL_COMPRESSED, &error);
  if (!file) return err(std::move(error));
  auto bytes = read_capped(file.get(), info.compressed_size, limit, impl_->archive_size);
  if (!bytes.ok()) return err(std::move(bytes).error());
  RawEntry raw;
  raw.name = info.raw_name;
  raw.method = info.method;
  raw.crc = info.crc;
  raw.size = info.size;
  raw.compressed = std::move(bytes).value();
  if (raw.compressed.size() != info.compressed_size) {
    return err(ZipError{ZipError::Kind::Data, "entry data does not match the directory", {}, 0, 0});
  }
  return raw;
}

}  // namespace marrowleaf::base::zip
