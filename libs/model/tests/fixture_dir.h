// Test helper: runs a fixture script of this folder into a fresh directory under the build
// folder, once per test program, and reads the files it made.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace marrowleaf::model::testing {

// The directory the script `script` (in tests/fixtures) wrote; made on first use.
inline std::string fixture_dir(const std::string& script) {
  static std::string made_for;
  static std::string dir;
  if (made_for == script) return dir;
  std::string pattern = std::string(MLF_BINARY_DIR) + "/fixtures-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "cannot make a fixture directory";
    return {};
  }
  const std::string command =
      "python3 '" + std::string(MLF_FIXTURES) + "/" + script + "' '" + pattern + "'";
  if (std::system(command.c_str()) != 0) ADD_FAILURE() << "fixture script failed: " << command;
  made_for = script;
  dir = pattern;
  return dir;
}

inline std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace marrowleaf::model::testing
