// Fuzz target of the stored-state readers: any bytes in prefs.json and recent.json read without
// failing into values that pass their own checks, and what is read writes and reads back equal.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "app_api/json_file.h"
#include "app_api/prefs.h"
#include "app_api/recent.h"

using namespace marrowleaf::app;

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

const std::string& folder() {
  static const std::string dir = [] {
    // Under TMPDIR: the fuzz runner gives each target a folder of its own and removes it.
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/stored-fuzz-XXXXXX";
    check(mkdtemp(pattern.data()) != nullptr);
    return pattern;
  }();
  return dir;
}

void put(const std::string& name, const std::uint8_t* data, std::size_t size) {
  std::ofstream out(folder() + "/" + name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  put("prefs.json", data, size);
  const Prefs prefs = load_prefs(folder());
  check(!prefs.ui_language || is_language_tag(*prefs.ui_language));
  check(!prefs.default_folder || (!prefs.default_folder->empty() && prefs.default_folder->front() == '/'));
  check(save_prefs(folder(), prefs).ok());
  // Unknown keys are kept, so a file near the limit can grow past it when written pretty; such
  // a file reads as absent again.
  std::ifstream written(folder() + "/prefs.json", std::ios::binary | std::ios::ate);
  if (static_cast<std::size_t>(written.tellg()) <= kJsonFileLimit) check(load_prefs(folder()) == prefs);

  put("recent.json", data, size);
  const std::vector<Entry> entries = load_recent(folder());
  check(entries.size() <= kRecentLimit);
  check(save_recent(folder(), entries).ok());
  const std::vector<Entry> again = load_recent(folder());
  check(again.size() <= entries.size());
  for (std::size_t i = 0; i < again.size(); ++i) check(again[i].path == entries[i].path);
  return 0;
}
