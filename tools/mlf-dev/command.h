// The developer tool's subcommands. Each area of the system registers its own commands from a
// file of its own in this folder (MLF_DEV_COMMAND), so that adding one touches no shared file.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marrowleaf::dev {

using Args = std::vector<std::string>;

struct Command {
  std::string_view name;
  std::string_view usage;    // arguments after the name, e.g. "FILE [--pdf OUT]"
  std::string_view summary;  // one line for `mlf-dev help`
  int (*run)(const Args& args);
};

struct Registrar {
  explicit Registrar(const Command& command);
};

const std::vector<Command>& commands();

// Exit statuses: 0 done, 1 failed (message on stderr), 2 bad usage.
inline constexpr int kOk = 0;
inline constexpr int kFailed = 1;
inline constexpr int kUsage = 2;

// Prints "usage: mlf-dev NAME USAGE" on stderr and returns kUsage.
int usage_error(std::string_view name);
// Prints the message on stderr and returns kFailed.
int fail(std::string_view message);
// Reads a whole file; on failure prints "cannot read PATH: reason" and returns nullopt.
std::optional<std::string> read_file(const std::string& path);
// Replaces a whole file atomically (through PATH.saving beside it; through a link, the file it
// names); a target that is not a regular file is refused. On failure prints "cannot write PATH:
// reason", leaves an existing file as it was and returns false.
bool write_file(const std::string& path, std::string_view bytes);

// Small argument helper: `--name value` options and positional arguments.
class ArgReader {
 public:
  explicit ArgReader(const Args& args) : args_(args) {}
  // Removes and returns the value of `--name VALUE` (the last one if repeated).
  std::optional<std::string> option(std::string_view name);
  // Removes and returns every value of a repeated `--name VALUE`.
  std::vector<std::string> options(std::string_view name);
  // Removes a flag `--name`; true if it was there.
  bool flag(std::string_view name);
  // What is left, in order; fails (nullopt) if something left starts with "--".
  std::optional<std::vector<std::string>> positional() const;
  bool bad() const { return bad_; }

 private:
  std::vector<std::string> args_;
  bool bad_ = false;
};

}  // namespace marrowleaf::dev

#define MLF_DEV_CONCAT_(a, b) a##b
#define MLF_DEV_CONCAT(a, b) MLF_DEV_CONCAT_(a, b)
// MLF_DEV_COMMAND("name", "usage", "summary", function)
// (numbered by __COUNTER__: several command files may share one translation unit)
#define MLF_DEV_COMMAND(name, usage, summary, fn) \
  static const ::marrowleaf::dev::Registrar MLF_DEV_CONCAT(mlf_dev_registrar_, __COUNTER__)( \
      ::marrowleaf::dev::Command{name, usage, summary, fn})
