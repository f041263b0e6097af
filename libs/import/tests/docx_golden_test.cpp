// Whole Word manuscripts against their golden outcomes (MLF_UPDATE_GOLDENS=1 rewrites them),
// and the same import twice giving byte-equal JSON.
#include <gtest/gtest.h>

#include "import/docx.h"
#include "import/outcome_json.h"
#include "support/docx_manuscripts.h"
#include "support/markdown_support.h"

namespace marrowleaf::import {
namespace {

// A failed import or a failed conversion comes back as text starting with "error: ", so it shows
// up as a difference from the golden file. Only a success gets the closing newline.
std::string outcome_json(const std::string& bytes) {
  auto outcome = import_docx(bytes);
  if (!outcome) return "error: " + import_error_message(outcome.error());
  auto text = outcome_to_json(outcome.value());
  return text ? text.value() + "\n" : "error: " + text.error();
}

TEST(DocxGolden, EnglishStyled) {
  const std::string bytes = docxtest::english_manuscript();
  const std::string json = outcome_json(bytes);
  mdtest::expect_golden(std::string(MLF_FIXTURES) + "/docx-english.json", json);
  // Compares with the string from the first import, not with the file, so the check also means
  // something while goldens are being rewritten.
  EXPECT_EQ(outcome_json(bytes), json);
}

TEST(DocxGolden, GermanTyped) {
  const std::string bytes = docxtest::german_manuscript();
  const std::string json = outcome_json(bytes);
  mdtest::expect_golden(std::string(MLF_FIXTURES) + "/docx-german.json", json);
  EXPECT_EQ(outcome_json(bytes), json);
}

}  // namespace
}  // namespace marrowleaf::import
