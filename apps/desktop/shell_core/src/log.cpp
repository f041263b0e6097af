/*
 * Keeps the program's log as a ring of recent lines in memory and, when there is a data directory,
 * also as a file that is rotated by size. Log::write puts each line into both under one mutex, and
 * Log::tail reads the file back, turning to the ring when the file yields nothing. A file that
 * cannot be written is passed over without an error to the caller. Toolkit messages and fatal
 * errors end up in the same log, the latter only once install_panic_hook has registered one.
 */
#include "shell_core/log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>

#include "base/rfc3339.h"
#include "base/unicode.h"

namespace marrowleaf::shell {

namespace {

std::string now_stamp() {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
  // Lines come in bursts: the text of the current second is made once per thread.
  thread_local std::int64_t last = -1;
  // Being per thread, the cached text needs no lock; Log::write makes the stamp before it takes
  // the mutex. Two threads may therefore store their lines in a slightly different order than
  // their stamps.
  thread_local std::string text;
  if (seconds != last) {
    auto made = base::rfc3339_utc(seconds, 0);
    text = made ? *made : std::string("0000-00-00T00:00:00Z");
    last = seconds;
  }
  return text;
}

// Valid text comes back unchanged, other bytes are decoded and encoded anew. The tail needs this
// because its read can start in the middle of a character.
std::string valid_text(const std::string& bytes) {
  if (base::unicode::is_valid_utf8(bytes)) return bytes;
  std::string out;
  out.reserve(bytes.size());
  for (base::unicode::Utf8Char c : base::unicode::Utf8Chars(bytes)) base::unicode::append_utf8(out, c.code_point);
  return out;
}

// One call may take only part of the bytes, so the loop goes on from where it stopped; an
// interrupted call is repeated.
bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// The file's bytes from `from` to its end, read from an open descriptor; none on any failure.
std::optional<std::string> read_from(int fd, std::uint64_t from, std::uint64_t length) {
  if (::lseek(fd, static_cast<off_t>(from), SEEK_SET) < 0) return std::nullopt;
  std::string out(static_cast<std::size_t>(length - from), '\0');
  std::size_t got = 0;
  while (got < out.size()) {
    ssize_t n = ::read(fd, out.data() + got, out.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    // The file became shorter after its length was taken; the resize below then keeps just the
    // bytes that were read.
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  out.resize(got);
  return out;
}

// A final newline adds no empty line, but empty lines in between are kept: "a\r\n\nb\n" gives "a",
// "" and "b".
std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      lines.emplace_back(text.substr(start));
      break;
    }
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    start = end + 1;
  }
  return lines;
}

std::vector<std::string> last_of(std::vector<std::string> lines) {
  if (lines.size() > kLogTailLines) lines.erase(lines.begin(), lines.end() - kLogTailLines);
  return lines;
}

}  // namespace

std::string_view log_level_word(LogLevel level) {
  switch (level) {
    case LogLevel::Info: return "INFO";
    case LogLevel::Warn: return "WARN";
    case LogLevel::Error: return "ERROR";
  }
  return "INFO";
}

std::string format_log_line(std::string_view timestamp, LogLevel level, std::string_view message) {
  std::string line;
  const std::string_view word = log_level_word(level);
  line.reserve(timestamp.size() + word.size() + message.size() + 2);
  line.append(timestamp);
  line += ' ';
  line.append(word);
  line += ' ';
  // Line breaks become spaces so that one message stays one line in the file, which the tail
  // depends on. Each is replaced singly, so "a\r\nb" gets two spaces.
  for (char c : message) line += (c == '\r' || c == '\n') ? ' ' : c;
  return line;
}

// Without a data directory the folder stays unset and the log lives in memory only. The size of an
// existing file is taken over, so rotation counts what earlier runs wrote.
Log::Log(std::optional<std::string> data_dir) {
  if (!data_dir) return;
  folder_ = *data_dir + "/Logs";
  struct stat st {};
  const std::string file = *folder_ + "/" + std::string(kLogFile);
  if (::stat(file.c_str(), &st) == 0) size_ = static_cast<std::uint64_t>(st.st_size);
}

void Log::write(LogLevel level, std::string_view message) {
  const std::string line = format_log_line(now_stamp(), level, message);
  std::lock_guard lock(mutex_);
  if (ring_.size() >= kLogRing) ring_.pop_front();
  ring_.push_back(line);
  if (folder_) append_locked(line);
}

void Log::append_locked(const std::string& line) {
  const std::string file = *folder_ + "/" + std::string(kLogFile);
  std::uint64_t count = size_;
  int flags = O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC;
  // Checked before writing, so the line that would pass the limit becomes the first of the new
  // file.
  if (size_ + line.size() > kLogRotateAt) {
    const std::string previous = *folder_ + "/" + std::string(kLogPrevious);
    // A rename that fails would leave the full file growing for ever: start it afresh instead.
    if (::rename(file.c_str(), previous.c_str()) != 0) flags |= O_TRUNC;
    count = 0;
  }
  int fd = ::open(file.c_str(), flags, 0666);
  if (fd < 0 && errno == ENOENT) {
    // The folder is made by the first line, and made again when it was removed meanwhile.
    std::error_code ec;
    std::filesystem::create_directories(*folder_, ec);
    if (ec) return;
    fd = ::open(file.c_str(), flags, 0666);
  }
  if (fd < 0) return;
  std::string out = line;
  out += '\n';
  // The size moves on only after the whole line was written.
  if (write_all(fd, out.data(), out.size())) size_ = count + out.size();
  ::close(fd);
}

std::vector<std::string> Log::tail() {
  std::lock_guard lock(mutex_);
  if (folder_) {
    const std::string file = *folder_ + "/" + std::string(kLogFile);
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      struct stat st {};
      std::optional<std::string> bytes;
      std::uint64_t length = 0;
      if (::fstat(fd, &st) == 0) {
        length = static_cast<std::uint64_t>(st.st_size);
        // Reads only the end of a long file: with a limit of 300 bytes, a length of 1000 starts
        // the read at 700.
        bytes = read_from(fd, length > kLogTailBytes ? length - kLogTailBytes : 0, length);
      }
      ::close(fd);
      if (bytes) {
        std::string text = valid_text(*bytes);
        std::vector<std::string> lines;
        // Text without a newline holds no finished line and is not used; the ring answers instead.
        if (text.find('\n') != std::string::npos) {
          lines = split_lines(text);
          // The read may have started inside a line.
          if (length > kLogTailBytes && !lines.empty()) lines.erase(lines.begin());
        }
        // The file comes first because it can hold lines from earlier runs, which the ring cannot.
        if (!lines.empty()) return last_of(std::move(lines));
      }
    }
  }
  std::vector<std::string> lines(ring_.begin(), ring_.end());
  return last_of(std::move(lines));
}

std::shared_ptr<Log> open_log(std::optional<std::string> data_dir) {
  return std::make_shared<Log>(std::move(data_dir));
}

void write_log(Log& log, LogLevel level, std::string_view message) { log.write(level, message); }

std::vector<std::string> read_log_tail(Log& log) { return log.tail(); }

// Cuts the domain at "::" and then at the first "_", so "Gtk::x" and "Gtk_x" both count as "Gtk".
// What remains must match a whole name: "GtkSource" is refused.
bool platform_domain_accepted(std::string_view domain) {
  std::string_view name = domain.substr(0, domain.find("::"));
  name = name.substr(0, name.find('_'));
  return name == "Gtk" || name == "Gdk" || name == "WebKit" || name == "shell";
}

bool write_platform_record(Log& log, PlatformLevel level, std::string_view domain, std::string_view text) {
  if (!platform_domain_accepted(domain)) return false;
  LogLevel written;
  switch (level) {
    case PlatformLevel::Error: written = LogLevel::Error; break;
    // A toolkit's critical warning is its report of a misuse it recovered from (a check that
    // failed and returned), not a failure of the program: a warning.
    case PlatformLevel::Critical:
    case PlatformLevel::Warning: written = LogLevel::Warn; break;
    // Lower levels are not recorded, and false tells the caller so.
    default: return false;
  }
  std::string message(domain);
  message += ": ";
  message += text;
  log.write(written, message);
  return true;
}

namespace {

std::mutex g_panic_mutex;
std::shared_ptr<Log> g_panic_log;
std::terminate_handler g_previous_terminate = nullptr;

// The log line comes first because the previous handler is not expected to return. The abort
// covers the case that there is none or that it does return.
void on_terminate() {
  log_panic_location("terminate", 0);
  if (g_previous_terminate) g_previous_terminate();
  std::abort();
}

}  // namespace

// The first log stays for the life of the process. Leaving early also keeps set_terminate from
// running twice, which would make on_terminate its own previous handler and have it call itself
// without end.
void install_panic_hook(std::shared_ptr<Log> log) {
  std::lock_guard lock(g_panic_mutex);
  if (g_panic_log) return;
  g_panic_log = std::move(log);
  g_previous_terminate = std::set_terminate(on_terminate);
}

// Gives out a shared copy, so the mutex is free again before anything is written to the log.
std::shared_ptr<Log> panic_log() {
  std::lock_guard lock(g_panic_mutex);
  return g_panic_log;
}

void log_panic_location(const char* file, int line) {
  if (auto log = panic_log()) {
    log->write(LogLevel::Error, "panic at " + std::string(file) + ":" + std::to_string(line));
  }
}

// The log gets the place only, while the message goes to standard error. _Exit runs no destructors
// or exit handlers, so on_exit's export wait and autosave flush do not happen here.
void panic_at(const char* file, int line, std::string_view message) {
  log_panic_location(file, line);
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
  std::_Exit(101);
}

}  // namespace marrowleaf::shell
