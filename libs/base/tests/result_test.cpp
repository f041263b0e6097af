/*
 * Checks that a Result with std::string as both value and error type tells them apart: a plain
 * string becomes the value, err() the error.
 */
#include "base/result.h"

#include <gtest/gtest.h>

#include <string>

namespace marrowleaf {
namespace {

TEST(Result, HoldsValueOrErrorEvenWhenTypesAreEqual) {
  Result<std::string, std::string> good = std::string("value");
  Result<std::string, std::string> bad = err(std::string("broken"));
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(*good, "value");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), "broken");
}

}  // namespace
}  // namespace marrowleaf
