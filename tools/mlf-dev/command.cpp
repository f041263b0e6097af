// Registry and shared helpers of the developer tool's subcommands.
#include "command.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

#include "base/atomic_file.h"

namespace marrowleaf::dev {

namespace {
// Keeps the list of subcommands that registrars fill before main runs, and gives them shared
// helpers for messages, whole-file access and argument parsing. ArgReader works by removal:
// option, options and flag take out what they recognise, and positional then judges what is left,
// so it has to be called last.
std::vector<Command>& registry() {
  // Built on first use, because registrars in different translation units run in no fixed order.
  static std::vector<Command> all;
  return all;
}
}  // namespace

// The copied Command still views the caller's text, which has to last as long as the registry;
// string literals do.
Registrar::Registrar(const Command& command) { registry().push_back(command); }

const std::vector<Command>& commands() {
  auto& all = registry();
  std::sort(all.begin(), all.end(), [](const Command& a, const Command& b) { return a.name < b.name; });
  return all;
}

int usage_error(std::string_view name) {
  for (const auto& c : registry()) {
    if (c.name == name) {
      std::cerr << "usage: mlf-dev " << c.name << (c.usage.empty() ? "" : " ") << c.usage << "\n";
      return kUsage;
    }
  }
  std::cerr << "usage: mlf-dev " << name << "\n";
  return kUsage;
}

int fail(std::string_view message) {
  std::cerr << message << "\n";
  return kFailed;
}

std::optional<std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::cerr << "cannot read " << path << ": " << std::strerror(errno) << "\n";
    return std::nullopt;
  }
  std::ostringstream out;
  // An empty file sets failbit on out, not on in, so it yields an empty string and no error.
  out << in.rdbuf();
  if (in.bad()) {
    std::cerr << "cannot read " << path << "\n";
    return std::nullopt;
  }
  return std::move(out).str();
}

namespace {

bool write_failed(const std::string& path, const std::string& reason) {
  std::cerr << "cannot write " << path << ": " << reason << "\n";
  return false;
}

}  // namespace

bool write_file(const std::string& path, std::string_view bytes) {
  // Through a link the file it names is replaced and the link stays; a folder, pipe or device
  // is refused at once.
  if (auto done = base::replace_file(path, bytes); !done.ok()) return write_failed(path, done.error().text());
  return true;
}

std::optional<std::string> ArgReader::option(std::string_view name) {
  auto values = options(name);
  if (values.empty()) return std::nullopt;
  return values.back();
}

// Asked for "out", the list --out a x --out b gives a and b and leaves x. The word after the name
// is taken as its value even if it starts with "--".
std::vector<std::string> ArgReader::options(std::string_view name) {
  std::vector<std::string> values;
  std::vector<std::string> rest;
  for (std::size_t i = 0; i < args_.size(); ++i) {
    // The size test comes first because substr(2) throws on a one-character argument.
    if (args_[i].size() > 2 && std::string_view(args_[i]).substr(2) == name && args_[i].rfind("--", 0) == 0) {
      if (i + 1 >= args_.size()) {
        bad_ = true;
        continue;
      }
      values.push_back(args_[++i]);
    } else {
      rest.push_back(args_[i]);
    }
  }
  args_ = std::move(rest);
  return values;
}

// Removes the first match only; a repeated flag stays behind and makes positional() fail.
bool ArgReader::flag(std::string_view name) {
  auto it = std::find_if(args_.begin(), args_.end(), [&](const std::string& a) {
    return a.rfind("--", 0) == 0 && std::string_view(a).substr(2) == name;
  });
  if (it == args_.end()) return false;
  args_.erase(it);
  return true;
}

std::optional<std::vector<std::string>> ArgReader::positional() const {
  if (bad_) return std::nullopt;
  for (const auto& a : args_) {
    // A bare "--" or a single-dash word such as -1 passes as positional.
    if (a.rfind("--", 0) == 0 && a.size() > 2) return std::nullopt;
  }
  return args_;
}

}  // namespace marrowleaf::dev
