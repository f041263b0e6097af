// Helpers of the import tests (see markdown_support.h).
#include "support/markdown_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace marrowleaf::import::mdtest {

PictureLoader memory_loader(std::map<std::string, std::string> files) {
  return [files = std::move(files)](std::string_view path) -> std::optional<std::string> {
    auto it = files.find(std::string(path));
    if (it == files.end()) return std::nullopt;
    return it->second;
  };
}

ImportOutcome read_ok(std::string_view markdown, const PictureLoader& loader) {
  auto outcome = read_markdown(markdown, loader);
  if (!outcome) {
    ADD_FAILURE() << "read_markdown failed: " << manuscript_error_message(outcome.error());
    return {};
  }
  return std::move(outcome.value());
}

namespace {
void put_be32(std::string& s, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) s.push_back(static_cast<char>((v >> shift) & 0xFF));
}
}  // namespace

std::string png_bytes(std::uint32_t width, std::uint32_t height) {
  std::string s("\x89PNG\r\n\x1a\n", 8);
  put_be32(s, 13);
  s += "IHDR";
  put_be32(s, width);
  put_be32(s, height);
  s += std::string("\x08\x02\x00\x00\x00", 5);
  put_be32(s, 0);  // CRC, not checked by the sniffer
  return s;
}

std::string jpeg_bytes() { return std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00", 11); }

std::string tiff_bytes() { return std::string("II*\x00\x08\x00\x00\x00", 8); }

std::string read_text_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void expect_golden(const std::string& golden_path, const std::string& actual) {
  const char* update = std::getenv("MLF_UPDATE_GOLDENS");
  if (update && std::string(update) == "1") {
    std::ofstream out(golden_path, std::ios::binary);
    out << actual;
    return;
  }
  std::ifstream in(golden_path, std::ios::binary);
  ASSERT_TRUE(in.good()) << "missing golden " << golden_path << " (run with MLF_UPDATE_GOLDENS=1)";
  std::ostringstream s;
  s << in.rdbuf();
  EXPECT_EQ(s.str(), actual) << "golden " << golden_path << " differs (MLF_UPDATE_GOLDENS=1 rewrites it)";
}

}  // namespace marrowleaf::import::mdtest
