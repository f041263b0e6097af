// Chapter and part numbers in words, in English and as German ordinals, and as roman numerals.
#include "epub/chapter_label.h"

#include <string>


namespace marrowleaf::epub {

namespace {

// Makes chapter and part labels from a style number, the count and the book's label words.
// chapter_label_text and part_label_text choose the form and check the range; the helpers above
// them rely on that check, since their tables cover 1 to 999 in words and 1 to 3999 in roman
// numerals. Numbers outside the range fall back to digits. The German word forms bring their own
// noun, while the other forms that carry a noun take it from the labels.
constexpr const char* kEnglishUnits[] = {"",        "One",     "Two",       "Three",    "Four",
                                         "Five",    "Six",     "Seven",     "Eight",    "Nine",
                                         "Ten",     "Eleven",  "Twelve",    "Thirteen", "Fourteen",
                                         "Fifteen", "Sixteen", "Seventeen", "Eighteen", "Nineteen"};
constexpr const char* kEnglishTens[] = {"",      "",      "Twenty",  "Thirty", "Forty",
                                        "Fifty", "Sixty", "Seventy", "Eighty", "Ninety"};
// Used in front of "hundert" and "und", hence "ein" and not "eins".
constexpr const char* kGermanUnits[] = {"",     "ein",    "zwei",   "drei", "vier",
                                        "f\u00fcnf", "sechs", "sieben", "acht", "neun"};
constexpr const char* kGermanTens[] = {"",          "",        "zwanzig",  "drei\u00dfig", "vierzig",
                                       "f\u00fcnfzig", "sechzig", "siebzig", "achtzig",      "neunzig"};
// Stems for 1 to 19, stored whole because several are irregular, such as "erst", "dritt" and
// "siebt".
constexpr const char* kGermanOrdinals[] = {
    "",          "erst",       "zweit",      "dritt",      "viert",      "f\u00fcnft",  "sechst",
    "siebt",     "acht",       "neunt",      "zehnt",      "elft",       "zw\u00f6lft", "dreizehnt",
    "vierzehnt", "f\u00fcnfzehnt", "sechzehnt", "siebzehnt", "achtzehnt", "neunzehnt"};

std::string roman(std::uint32_t n) {
  // Values must fall, and the subtractive pairs are steps of their own, so plain greedy
  // subtraction is enough: 1994 gives M, CM, XC, IV.
  static constexpr std::pair<std::uint32_t, const char*> kSteps[] = {
      {1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"}, {100, "C"}, {90, "XC"}, {50, "L"},
      {40, "XL"},  {10, "X"},   {9, "IX"},  {5, "V"},    {4, "IV"},  {1, "I"}};
  std::string out;
  for (const auto& [value, letters] : kSteps) {
    while (n >= value) {
      out += letters;
      n -= value;
    }
  }
  return out;
}

// Expects 1 to 999: 342 gives "Three Hundred Forty-Two", 300 gives "Three Hundred", and 0 would
// give an empty string.
std::string english_words(std::uint32_t n) {
  std::string out;
  if (n >= 100) out = std::string(kEnglishUnits[n / 100]) + " Hundred";
  const std::uint32_t r = n % 100;
  if (r != 0) {
    if (!out.empty()) out.push_back(' ');
    if (r >= 20) {
      out += kEnglishTens[r / 10];
      if (r % 10 != 0) out = out + "-" + kEnglishUnits[r % 10];
    } else {
      out += kEnglishUnits[r];
    }
  }
  return out;
}

// Every German stem begins with an ASCII letter (the tables above), so upper-casing that one
// letter is the full Unicode upper case of the first character.
std::string upper_first(std::string text) {
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
  return text;
}

// The German ordinal of 1 to 999 without its ending, capitalised: "Zwölft", "Einundzwanzigst".
std::string german_ordinal_stem(std::uint32_t number) {
  std::string h;
  // From 100 to 199 the word is plain "hundert", without "ein" before it.
  if (number >= 200) h = std::string(kGermanUnits[number / 100]) + "hundert";
  else if (number >= 100) h = "hundert";
  const std::uint32_t r = number % 100;
  std::string stem;
  // The ending depends on the last two digits: 100 gives "Hundertst", 101 "Hunderterst" and 121
  // "Hunderteinundzwanzigst", with the unit before the ten.
  if (r == 0) {
    stem = h + "st";
  } else if (r >= 20) {
    stem = h;
    if (r % 10 != 0) stem = stem + kGermanUnits[r % 10] + "und";
    stem = stem + kGermanTens[r / 10] + "st";
  } else {
    stem = h + kGermanOrdinals[r];
  }
  return upper_first(stem);
}

// Roman numerals for 1 to 3999, digits for the rest.
std::string roman_or_digits(std::uint32_t number) {
  // Zero has no roman numeral, and 4000 would need four M in a row.
  if (number == 0 || number >= 4000) return std::to_string(number);
  return roman(number);
}

}  // namespace

std::optional<std::string> chapter_label_text(std::uint8_t style, std::uint32_t number,
                                              const EpubLabels& labels,
                                              std::string_view primary_language,
                                              bool title_absent) {
  const std::string digits = std::to_string(number);
  const std::string word_form = std::string(labels.chapter) + " " + digits;
  switch (style) {
    case 4:
      // This style numbers only chapters without a title; with a title there is no label.
      if (title_absent) return digits;
      return std::nullopt;
    case 2: return digits;
    case 3: return roman_or_digits(number);
    case 1: {
      if (number == 0 || number >= 1000) return word_form;
      // Only the exact tag "de" gets German ordinals; other languages get the English number words
      // after their own label word.
      if (primary_language != "de") return std::string(labels.chapter) + " " + english_words(number);
      // The ending fits the neuter noun: 12 gives "Zwölftes Kapitel".
      return german_ordinal_stem(number) + "es Kapitel";
    }
    default: return word_form;
  }
}

std::string part_label_text(std::uint8_t style, std::uint32_t number, const EpubLabels& labels,
                            std::string_view primary_language) {
  const std::string word(labels.part);
  // Unlike chapters, parts use roman numerals for every style but 1.
  if (style != 1) return word + " " + roman_or_digits(number);
  if (number == 0 || number >= 1000) return word + " " + std::to_string(number);
  if (primary_language != "de") return word + " " + english_words(number);
  // The noun is masculine here, hence another ending than for chapters: 12 gives "Zwölfter Teil".
  return german_ordinal_stem(number) + "er Teil";
}

}  // namespace marrowleaf::epub
