// Test helpers: a fresh folder under the build folder, removed at the end of the test, and
// small books to write.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "model/project.h"

namespace marrowleaf::app::testing {

// Owns one folder for its lifetime; declare it before anything that still uses files in it, since
// members of a test are destroyed in reverse order.
class ScratchDir {
 public:
  ScratchDir() {
    path_ = std::string(MLF_BINARY_DIR) + "/app-XXXXXX";
    // mkdtemp fills in the six X in place, so path_ then holds the real name. ASSERT macros cannot
    // be used in a constructor, so a failure is recorded and the test runs on.
    if (mkdtemp(path_.data()) == nullptr) ADD_FAILURE() << "cannot make a scratch folder";
  }
  ~ScratchDir() {
    std::error_code ignored;
    // The error_code form keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline model::ProjectFile small_project(const std::string& title) {
  model::ProjectFile project;
  project.book.metadata.title = title;
  project.book.metadata.lang = "en";
  project.book.metadata.authors = {"A. Writer"};
  project.meta.created_with = "Marrowleaf 0.2.0";
  return project;
}

inline void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline bool exists(const std::string& path) {
  std::error_code ec;
  // symlink_status does not follow links, so a dangling link still counts as existing.
  return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

}  // namespace marrowleaf::app::testing
