// Whole manuscripts against their golden outcomes (JSON next to each fixture; MLF_UPDATE_GOLDENS=1
// rewrites them), and the same manuscripts with CRLF line ends and a byte order mark.
#include <gtest/gtest.h>

#include "import/manuscript.h"
#include "import/outcome_json.h"
#include "support/markdown_support.h"

namespace marrowleaf::import {
namespace {

PictureLoader fixture_pictures() {
  // Pictures come from memory with fixed sizes, so the outcome does not depend on picture files on
  // disk.
  return mdtest::memory_loader({{"images/ferry.png", mdtest::png_bytes(1600, 900)},
                                {"images/portrait.jpg", mdtest::jpeg_bytes()},
                                {"images/map.png", mdtest::png_bytes(800, 1200)},
                                {"images/panorama.png", mdtest::png_bytes(4000, 1500)}});
}

std::string markdown_outcome_json(const std::string& markdown) {
  auto outcome = read_markdown(markdown, fixture_pictures());
  // A failure becomes text too, so it shows up as a difference from the golden instead of ending
  // the test early.
  if (!outcome) return "error: " + manuscript_error_message(outcome.error());
  auto text = outcome_to_json(outcome.value());
  return text ? text.value() + "\n" : "error: " + text.error();
}

std::string crlf_with_bom(const std::string& text) {
  std::string out = "\xEF\xBB\xBF";
  for (char c : text) {
    // Expects plain LF input; a text that already had CRLF would end up with two carriage returns
    // per line.
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

class Golden : public ::testing::TestWithParam<const char*> {};

TEST_P(Golden, Outcome) {
  std::string base = std::string(MLF_FIXTURES) + "/" + GetParam();
  std::string markdown = mdtest::read_text_file(base + ".md");
  // Stops before expect_golden, which in update mode could otherwise write a golden for an empty
  // manuscript.
  ASSERT_FALSE(markdown.empty());
  std::string json = markdown_outcome_json(markdown);
  mdtest::expect_golden(base + ".json", json);
  // Compared with the result just computed, so line ends and the mark must change nothing at all.
  EXPECT_EQ(markdown_outcome_json(crlf_with_bom(markdown)), json);
}

INSTANTIATE_TEST_SUITE_P(Manuscripts, Golden, ::testing::Values("english-novel", "german-novel"));

}  // namespace
}  // namespace marrowleaf::import
