// Base64: the RFC 4648 test vectors (every padding length) and a byte above 127.
#include "base/base64.h"

#include <gtest/gtest.h>

namespace marrowleaf::base {
namespace {

TEST(Base64, Vectors) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},          {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xff\xfe", "//4="},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(base64_encode(in), out);
}

}  // namespace
}  // namespace marrowleaf::base
