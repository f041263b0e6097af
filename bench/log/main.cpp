// bench-log: 100,000 lines through write_log (timestamp, ring, rotation check, one open, write
// and close per line) beside a loop that opens, appends the same line and closes, in the same
// run and folder. The log should stay within 1.3×.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "shell_core/log.h"
#include "timing.h"

namespace fs = std::filesystem;
using namespace marrowleaf;

int main() {
  const fs::path dir = fs::temp_directory_path() / ("bench-log-" + std::to_string(::getpid()));
  fs::create_directories(dir / "Logs");
  constexpr int kLines = 100000;
  const std::string message = "command preview_render failed: page-not-cached";
  const std::string line = "2025-03-07T09:04:05Z WARN " + message + "\n";
  const std::string plain = (dir / "plain.log").string();
  const double loop = bench::best_seconds(3, [&] {
    for (int i = 0; i < kLines; ++i) {
      int fd = ::open(plain.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
      if (fd < 0) return;
      if (::write(fd, line.data(), line.size()) < 0) break;
      ::close(fd);
    }
    ::truncate(plain.c_str(), 0);
  });
  const double log = bench::best_seconds(3, [&] {
    auto l = shell::open_log(dir.string());
    for (int i = 0; i < kLines; ++i) shell::write_log(*l, shell::LogLevel::Warn, message);
  });
  std::printf("%d lines (rotating past 256 KiB)\nopen-append-close %8.3f s\nwrite_log         %8.3f s  (%.2fx; at most 1.3x)\n",
              kLines, loop, log, log / loop);
  fs::remove_all(dir);
  return 0;
}
