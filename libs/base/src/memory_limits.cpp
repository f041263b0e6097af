// Reading the process's memory limits from the kernel's files: /proc/self/cgroup names the
// process's groups, /proc/self/mountinfo where their hierarchies are mounted, and each group's
// folder holds its limit.
#include "base/memory_limits.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <string_view>
#include <vector>

namespace marrowleaf::base {

namespace {

// The kernel's files are small; a line past this is not one of theirs.
constexpr std::size_t kLongestLine = 64 * 1024;

std::vector<std::string> lines_of(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.size() <= kLongestLine) lines.push_back(std::move(line));
  }
  return lines;
}

std::vector<std::string_view> split(std::string_view text, char at) {
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t cut = text.find(at);
    parts.push_back(text.substr(0, cut));
    if (cut == std::string_view::npos) return parts;
    text.remove_prefix(cut + 1);
  }
}

// mountinfo writes a space, tab, line feed and backslash in a path as three octal digits.
std::string unescape(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 3 < text.size()) {
      const std::string_view digits = text.substr(i + 1, 3);
      if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '7'; })) {
        out += static_cast<char>((digits[0] - '0') * 64 + (digits[1] - '0') * 8 + (digits[2] - '0'));
        i += 3;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

struct Mount {
  std::string root;   // the hierarchy's path that is mounted
  std::string point;  // where it is mounted
};

// The mounts of the unified hierarchy (v2) and of the v1 hierarchy with the memory controller.
struct Mounts {
  std::optional<Mount> unified;
  std::optional<Mount> memory;
};

Mounts cgroup_mounts(const std::string& mountinfo) {
  Mounts found;
  for (const std::string& line : lines_of(mountinfo)) {
    const std::vector<std::string_view> fields = split(line, ' ');
    // id, parent, device, root, mount point, options, optional fields, "-", type, source, super options
    const auto dash = std::find(fields.begin(), fields.end(), std::string_view("-"));
    if (fields.size() < 6 || dash == fields.end() || fields.end() - dash < 4) continue;
    const std::string_view type = dash[1];
    Mount mount{unescape(fields[3]), unescape(fields[4])};
    if (type == "cgroup2" && !found.unified) {
      found.unified = std::move(mount);
    } else if (type == "cgroup" && !found.memory) {
      const std::vector<std::string_view> options = split(dash[3], ',');
      if (std::find(options.begin(), options.end(), std::string_view("memory")) != options.end()) {
        found.memory = std::move(mount);
      }
    }
  }
  return found;
}

// A limit file: a number of bytes, or "max" (no limit).
std::optional<std::uint64_t> read_limit(const std::string& path) {
  std::ifstream in(path);
  std::string text;
  if (!std::getline(in, text)) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end == text.data()) return std::nullopt;
  return value;
}

// The smallest limit in the group's folder and in each folder above it, up to the mount point.
std::optional<std::uint64_t> smallest_limit(const Mount& mount, std::string_view group, std::string_view file) {
  std::string_view below = group;
  if (mount.root != "/") {
    // The mounted part of the hierarchy starts at its root; a group outside it (a namespace the
    // mount does not show) is looked for at the mount point alone.
    const bool inside = below.substr(0, mount.root.size()) == mount.root &&
                        (below.size() == mount.root.size() || below[mount.root.size()] == '/');
    below = inside ? below.substr(mount.root.size()) : std::string_view();
  }
  std::string folder = mount.point;
  while (!folder.empty() && folder.back() == '/') folder.pop_back();
  std::vector<std::string> folders{folder};
  for (const std::string_view part : split(below, '/')) {
    if (part.empty() || part == "." || part == "..") continue;
    folder += '/';
    folder += part;
    folders.push_back(folder);
  }
  std::optional<std::uint64_t> smallest;
  for (const std::string& f : folders) {
    const auto limit = read_limit(f + "/" + std::string(file));
    if (limit && (!smallest || *limit < *smallest)) smallest = limit;
  }
  return smallest;
}

std::optional<std::uint64_t> smaller(std::optional<std::uint64_t> a, std::optional<std::uint64_t> b) {
  if (!a) return b;
  if (!b) return a;
  return std::min(*a, *b);
}

}  // namespace

std::optional<std::uint64_t> cgroup_memory_limit(const MemoryLimitSources& sources) {
  const std::vector<std::string> groups = lines_of(sources.self_cgroup);
  if (groups.empty()) return std::nullopt;
  const Mounts mounts = cgroup_mounts(sources.mountinfo);
  std::optional<std::uint64_t> limit;
  for (const std::string& line : groups) {
    // "0::/path" in the unified hierarchy, "4:memory:/path" (or "4:cpu,memory:/path") in v1.
    const std::size_t first = line.find(':');
    const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos) continue;
    const std::string_view controllers = std::string_view(line).substr(first + 1, second - first - 1);
    const std::string_view path = std::string_view(line).substr(second + 1);
    if (controllers.empty() && line.compare(0, first, "0") == 0) {
      if (mounts.unified) limit = smaller(limit, smallest_limit(*mounts.unified, path, "memory.max"));
      continue;
    }
    const std::vector<std::string_view> names = split(controllers, ',');
    if (mounts.memory && std::find(names.begin(), names.end(), std::string_view("memory")) != names.end()) {
      limit = smaller(limit, smallest_limit(*mounts.memory, path, "memory.limit_in_bytes"));
    }
  }
  return limit;
}

MemoryLimits read_memory_limits(const MemoryLimitSources& sources) {
  MemoryLimits limits;
  const long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGESIZE);
  if (pages > 0 && size > 0) limits.machine = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(size);
  limits.cgroup = cgroup_memory_limit(sources);
  struct rlimit space {};
  if (getrlimit(RLIMIT_AS, &space) == 0 && space.rlim_cur != RLIM_INFINITY) {
    limits.address_space = static_cast<std::uint64_t>(space.rlim_cur);
  }
  return limits;
}

std::optional<std::uint64_t> usable_memory(const MemoryLimits& limits) {
  return smaller(smaller(limits.machine, limits.cgroup), limits.address_space);
}

}  // namespace marrowleaf::base
