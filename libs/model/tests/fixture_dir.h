// Test helper: runs a fixture script of this folder into a fresh directory under the build
// folder, once per test program (removed when the program ends), and reads the files it made.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace marrowleaf::model::testing {

// The directory the script `script` (in tests/fixtures) wrote; made on first use.
inline std::string fixture_dir(const std::string& script) {
  struct Made {
    std::string script, dir;
    void remove() {
      std::error_code ignored;
      if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
      dir.clear();
    }
    ~Made() { remove(); }
  };
  static Made made;
  if (made.script == script) return made.dir;
  std::string pattern = std::string(MLF_BINARY_DIR) + "/fixtures-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "cannot make a fixture directory";
    return {};
  }
  const std::string command =
      "python3 '" + std::string(MLF_FIXTURES) + "/" + script + "' '" + pattern + "'";
  if (std::system(command.c_str()) != 0) ADD_FAILURE() << "fixture script failed: " << command;
  made.remove();  // a program that asks for a second script drops the first one's files
  made.script = script;
  made.dir = pattern;
  return made.dir;
}

inline std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace marrowleaf::model::testing
