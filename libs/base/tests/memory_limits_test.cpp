// The process's memory limits read from control-group files made for each case: the unified
// hierarchy and v1's memory controller, limits set on the group or on a group above it, no limit,
// a mount that shows only part of the hierarchy, and no files at all; the smallest limit wins.
#include "base/memory_limits.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace marrowleaf::base {
namespace {

// Checks how a process's memory limit is found from the group list and the mount table, and how
// several limits combine into one. Each case writes imitation files into a scratch folder with put
// and mount, and sources hands their paths to the code under test, so the machine's own groups
// play no part. The mount lines point back into that folder, which is where the limit files are
// then looked for. The last test needs no files and passes limits in directly.
constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;

class MemoryLimitsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::string(MLF_BINARY_DIR) + "/limits-XXXXXX";
    ASSERT_NE(mkdtemp(dir_.data()), nullptr);
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

  // A file below the scratch folder, with the folders it needs.
  void put(const std::string& relative, const std::string& text) {
    std::string path = dir_;
    std::size_t at = 0;
    // Makes each parent folder in turn: for "fs/box.slice/memory.max" first fs, then fs/box.slice.
    // A folder that already exists makes mkdir fail, which is harmless here.
    while ((at = relative.find('/', at + 1)) != std::string::npos) {
      mkdir((dir_ + "/" + relative.substr(0, at)).c_str(), 0700);
    }
    path += "/" + relative;
    std::ofstream(path, std::ios::binary) << text;
  }
  MemoryLimitSources sources() const { return {dir_ + "/self_cgroup", dir_ + "/mountinfo"}; }
  // A mountinfo line: `root` of the hierarchy mounted at `point` (below the scratch folder).
  std::string mount(const std::string& root, const std::string& point, const std::string& type,
                    const std::string& options) const {
    // The root says which part of the hierarchy is visible at the mount point. The type is
    // repeated as the mount source, and the options at the end are where v1 names its controllers.
    return "30 24 0:26 " + root + " " + dir_ + "/" + point + " rw,nosuid shared:4 - " + type + " " + type + " " +
           options + "\n";
  }

  std::string dir_;
};

TEST_F(MemoryLimitsTest, TheSmallestLimitOfTheGroupAndTheGroupsAboveIt) {
  struct Case {
    const char* what;
    std::string self;
    std::string mounts;
    std::vector<std::pair<std::string, std::string>> files;
    // nullopt means that no limit was found, which differs from a limit of 0.
    std::optional<std::uint64_t> limit;
  };
  const std::string unified = mount("/", "fs", "cgroup2", "rw,nsdelegate");
  const std::string v1 = mount("/", "mem", "cgroup", "rw,memory");
  // Some cases hold decoys. The cpu hierarchy has a limit of 1 byte, which would win if it were
  // read, and the ext4 mount has a memory.max that must not count. With root /docker/abc mounted
  // at fs, group /docker/abc is fs itself, so its limit is in fs/memory.max. In the mount table a
  // space is written as \040, while the folder on disk is "my fs".
  const Case cases[] = {
      {"v2: a limit above the group holds for it", "0::/box.slice/app\n", unified,
       {{"fs/box.slice/memory.max", "4294967296\n"}, {"fs/box.slice/app/memory.max", "max\n"}}, 4 * kGiB},
      {"v2: the group's own, smaller limit", "0::/box.slice/app\n", unified,
       {{"fs/box.slice/memory.max", "8589934592\n"}, {"fs/box.slice/app/memory.max", "1073741824\n"}}, kGiB},
      {"v2: no limit anywhere", "0::/box.slice/app\n", unified,
       {{"fs/box.slice/memory.max", "max\n"}, {"fs/box.slice/app/memory.max", "max\n"}}, std::nullopt},
      {"v2 in a namespace: the group is the mount's root", "0::/\n", unified, {{"fs/memory.max", "3221225472\n"}},
       3 * kGiB},
      {"v2: only the container's part of the hierarchy is mounted", "0::/docker/abc\n",
       mount("/docker/abc", "fs", "cgroup2", "rw"), {{"fs/memory.max", "2147483648\n"}}, 2 * kGiB},
      {"v2: a group outside the mounted part is looked for at the mount point", "0::/elsewhere/app\n",
       mount("/docker/abc", "fs", "cgroup2", "rw"), {{"fs/memory.max", "2147483648\n"}}, 2 * kGiB},
      {"v1: the memory controller's hierarchy, beside others", "7:cpu,cpuacct:/a\n5:memory:/user/app\n",
       mount("/", "cpu", "cgroup", "rw,cpu,cpuacct") + v1,
       {{"cpu/a/memory.limit_in_bytes", "1\n"}, {"mem/user/memory.limit_in_bytes", "9223372036854771712\n"},
        {"mem/user/app/memory.limit_in_bytes", "2147483648\n"}},
       2 * kGiB},
      {"v1 and v2 together: the smaller", "5:memory:/app\n0::/app\n", v1 + unified,
       {{"mem/app/memory.limit_in_bytes", "6442450944\n"}, {"fs/app/memory.max", "5368709120\n"}}, 5 * kGiB},
      {"a mount point with a space in its name", "0::/app\n", mount("/", "my\\040fs", "cgroup2", "rw"),
       {{"my fs/app/memory.max", "1073741824\n"}}, kGiB},
      {"a limit that is no number is none", "0::/app\n", unified, {{"fs/app/memory.max", "lots\n"}}, std::nullopt},
      {"no group hierarchy is mounted", "0::/app\n", mount("/", "data", "ext4", "rw"),
       {{"data/app/memory.max", "1073741824\n"}}, std::nullopt},
  };
  for (const Case& c : cases) {
    // The star stands outside the quotes so that the shell expands it: the contents go and the
    // folder stays. Without this, a limit file from an earlier case could lower the result of a
    // later one.
    std::system(("rm -rf '" + dir_ + "'/*").c_str());
    put("self_cgroup", c.self);
    put("mountinfo", c.mounts);
    for (const auto& [file, text] : c.files) put(file, text);
    EXPECT_EQ(cgroup_memory_limit(sources()), c.limit) << c.what;
  }
}

TEST_F(MemoryLimitsTest, NoFilesNoLimit) {
  EXPECT_EQ(cgroup_memory_limit(sources()), std::nullopt);
  const MemoryLimits read = read_memory_limits(sources());
  EXPECT_EQ(read.cgroup, std::nullopt);
  // The machine's memory is found even though the scratch folder is empty. Its size depends on
  // where the test runs, so only being above zero can be checked.
  ASSERT_TRUE(read.machine);
  EXPECT_GT(*read.machine, 0u);
}

TEST(UsableMemory, TheSmallestKnownLimit) {
  // The smallest value stands in second, third and then first place, so no position is preferred.
  // Unknown limits are skipped rather than taken as 0, and with none known the result is unknown
  // too.
  EXPECT_EQ(usable_memory({64 * kGiB, 4 * kGiB, std::nullopt}), 4 * kGiB);
  EXPECT_EQ(usable_memory({64 * kGiB, std::nullopt, 3 * kGiB}), 3 * kGiB);
  EXPECT_EQ(usable_memory({2 * kGiB, 4 * kGiB, 8 * kGiB}), 2 * kGiB);
  EXPECT_EQ(usable_memory({std::nullopt, std::nullopt, 5 * kGiB}), 5 * kGiB);
  EXPECT_EQ(usable_memory({}), std::nullopt);
}

}  // namespace
}  // namespace marrowleaf::base
