// The application's one log: a text file in the data directory's Logs folder (rotated once past
// 256 KiB) and the last lines of this run in memory. Any thread writes; nothing of a failed write
// ever reaches the writer. The log's lock is the innermost lock: it is held for no other.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/dispatch.h"

namespace marrowleaf::shell {

using desktop::LogLevel;

inline constexpr std::size_t kLogRing = 300;             // lines kept in memory
inline constexpr std::size_t kLogTailLines = 150;        // lines a tail answers at most
inline constexpr std::uint64_t kLogTailBytes = 65536;    // bytes of the file a tail reads at most
inline constexpr std::uint64_t kLogRotateAt = 262144;    // a file past this size is rotated
inline constexpr std::string_view kLogFile = "marrowleaf.log";
inline constexpr std::string_view kLogPrevious = "marrowleaf.log.1";

// "INFO", "WARN", "ERROR".
std::string_view log_level_word(LogLevel level);

// "{timestamp} {LEVEL} {message}", every CR and LF of the message a space.
std::string format_log_line(std::string_view timestamp, LogLevel level, std::string_view message);

class Log final : public desktop::Log {
 public:
  // The folder is `Logs` in the data directory; none without one (memory alone). Writes nothing.
  explicit Log(std::optional<std::string> data_dir);

  void write(LogLevel level, std::string_view message) override;
  // The newest lines, oldest first: from the file, else from this run's memory.
  std::vector<std::string> tail();

  const std::optional<std::string>& folder() const { return folder_; }

 private:
  void append_locked(const std::string& line);

  std::mutex mutex_;
  std::deque<std::string> ring_;
  std::optional<std::string> folder_;
  std::uint64_t size_ = 0;
};

// The shared log of the process.
std::shared_ptr<Log> open_log(std::optional<std::string> data_dir);
void write_log(Log& log, LogLevel level, std::string_view message);
std::vector<std::string> read_log_tail(Log& log);

// Levels of the platform libraries' own log records.
enum class PlatformLevel : std::uint8_t { Error, Critical, Warning, Message, Info, Debug };

// Whether a record of this domain (module words joined by "::") comes from one of the window's
// own components ("Gtk", "Gdk", "WebKit", "shell"), compared after cutting at "::" and then "_".
bool platform_domain_accepted(std::string_view domain);
// Writes an accepted record as "{domain}: {text}": an error at ERROR, a critical warning or a
// warning at WARN; true when written.
bool write_platform_record(Log& log, PlatformLevel level, std::string_view domain, std::string_view text);

// Installs the terminate handler that logs "panic at terminate:0" before the previous handler
// runs, and makes `log` the one that `panic_at` writes to. The first log installed stays.
void install_panic_hook(std::shared_ptr<Log> log);
// The log the panic hook writes to, if one is installed.
std::shared_ptr<Log> panic_log();
// Writes "panic at {file}:{line}" (never the message) to the installed log, then the message to
// standard error, and ends the process.
[[noreturn]] void panic_at(const char* file, int line, std::string_view message);
// Writes the panic line alone, for a failure that is caught and reported elsewhere.
void log_panic_location(const char* file, int line);

}  // namespace marrowleaf::shell

#define MLF_PANIC(message) ::marrowleaf::shell::panic_at(__FILE__, __LINE__, (message))
