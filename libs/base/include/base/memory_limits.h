// The memory the process may use: the machine's, and the limits set on the process itself (its
// control groups and its address space), which in a container or a limited session are smaller.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace marrowleaf::base {

// Where the control groups are read from; a test points these at files of its own.
struct MemoryLimitSources {
  std::string self_cgroup = "/proc/self/cgroup";   // the process's groups, one "id:controllers:path" a line
  std::string mountinfo = "/proc/self/mountinfo";  // where the group hierarchies are mounted
};

struct MemoryLimits {
  std::optional<std::uint64_t> machine;        // the machine's physical memory
  std::optional<std::uint64_t> cgroup;         // the smallest limit of the process's control groups
  std::optional<std::uint64_t> address_space;  // RLIMIT_AS
};

// The smallest memory limit over the process's control group and every group above it, where
// the limit of a group applies to all below it: `memory.max` of the unified hierarchy (v2),
// `memory.limit_in_bytes` of the memory controller's (v1). None when no group sets one, or
// nothing can be read.
std::optional<std::uint64_t> cgroup_memory_limit(const MemoryLimitSources& sources = {});

// The machine's memory, the control groups' limit and the process's address-space limit.
MemoryLimits read_memory_limits(const MemoryLimitSources& sources = {});

// The smallest of the limits known; none when none is.
std::optional<std::uint64_t> usable_memory(const MemoryLimits& limits);

}  // namespace marrowleaf::base
