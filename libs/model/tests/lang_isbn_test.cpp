/*
 * Feeds tables of raw text to the language-tag and ISBN normalizers and compares each result with
 * the cleaned text or with an empty optional, which means the input was refused. Beside the strict
 * language check stand two lenient helpers: one cuts the primary language off a tag without
 * judging it, the other replaces a refused tag with English.
 */
#include "model/isbn.h"
#include "model/lang.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace marrowleaf::model {
namespace {

using Maybe = std::optional<std::string>;

// The first subtag must be two or three letters, so "gsw" passes while "x" and "english" do not.
// Underscores become hyphens, and a no-break space is trimmed like a tab. That literal is split
// because the f of "fr" would otherwise be read as part of the hex escape.
TEST(Lang, NormalizeChecksShapeAndKeepsCase) {
  const std::pair<const char*, Maybe> cases[] = {
      {" en_GB ", "en-GB"},
      {"de", "de"},
      {"sr-Latn-RS", "sr-Latn-RS"},
      {"EN_us", "EN-us"},
      {"\xC2\xA0" "fr\t", "fr"},
      {"gsw-u-sd-chzh", "gsw-u-sd-chzh"},
      {"x-klingon", std::nullopt},
      {"english", std::nullopt},
      {"en-", std::nullopt},
      {"-en", std::nullopt},
      {"en--GB", std::nullopt},
      {"en-toolongsubtag", std::nullopt},
      {"de CH", std::nullopt},
      {"d3", std::nullopt},
      {"en-G\xC3\xB6", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(normalize_lang(text), expected) << text;
}

TEST(Lang, PrimaryLanguageAndFallback) {
  EXPECT_EQ(primary_language("de-AT"), "de");
  EXPECT_EQ(primary_language("DE_at"), "de");
  EXPECT_EQ(primary_language("en"), "en");
  EXPECT_EQ(primary_language(""), "");
  // Nothing is trimmed or validated here: the text is cut at the first hyphen or underscore, and
  // only ASCII letters are lowered.
  EXPECT_EQ(primary_language(" de"), " de");
  EXPECT_EQ(primary_language("123-x"), "123");
  EXPECT_EQ(primary_language("\xC3\x84" "B"), "\xC3\x84" "b");
  EXPECT_EQ(lang_or_english("english"), "en");
  EXPECT_EQ(lang_or_english(""), "en");
  EXPECT_EQ(lang_or_english("de-AT"), "de-AT");
  EXPECT_EQ(lang_or_english(" pt_BR"), "pt-BR");
}

// An ISBN-13 needs a sum divisible by 10 under weights 1 and 3: 9783161484100 gives 100. An
// ISBN-10 needs one divisible by 11 under weights 10 down to 1: 0306406152 gives 132. X counts as
// 10 and is accepted only as the last character of the short form.
TEST(Isbn, NormalizeChecksLabelSeparatorsAndCheckDigit) {
  const std::pair<const char*, Maybe> cases[] = {
      {"ISBN 978-3-16-148410-0", "9783161484100"},
      {"isbn:9783161484100", "9783161484100"},
      {"  978 3 16 148410 0  ", "9783161484100"},
      {"IsBn : 978-3-16-148410-0", "9783161484100"},
      {": 978-3-16-148410-0", "9783161484100"},
      {"0-306-40615-2", "0306406152"},
      {"0-8044-2957-x", "080442957X"},
      {"1234567890128", "1234567890128"},  // the prefix is not checked
      {"0-306-40615-3", std::nullopt},
      {"ISBN", std::nullopt},
      {"ISBN : ", std::nullopt},
      {"", std::nullopt},
      {"978-3-16-148410-1", std::nullopt},
      {"97831614841X0", std::nullopt},
      {"X804429570", std::nullopt},
      {"ISBN-13: 978-3-16-148410-0", std::nullopt},
      {"978316148410", std::nullopt},
      {"97831614841", std::nullopt},
      {"97831614841000", std::nullopt},
      {"978.3161484100", std::nullopt},
      {"9783161484100ISBN", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(normalize_isbn(text), expected) << text;
}

}  // namespace
}  // namespace marrowleaf::model
