// Anonymised copies of manuscripts for problem reports: the letter scrambler, the Markdown and
// Word copies, and grey placeholder pictures of the same format and size.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/result.h"

namespace marrowleaf::import {

// The new letters of each lower-cased word drawn so far in one copy: a pure function of the
// seed and the word, kept because a book repeats its words. Asked once for every word of a
// book, so an open-addressing table of indices into stable entries.
class DrawnWords {
 public:
  // The letters kept for the word with this hash (its FNV-1a), or null; valid until the next add.
  const std::u32string* find(std::string_view lower_word, std::uint64_t hash) const;
  // Keeps the letters; the reference is valid until the next add.
  const std::u32string& add(std::string_view lower_word, std::uint64_t hash, std::u32string letters);

 private:
  struct Entry {
    std::uint64_t hash;
    std::string word;
    std::u32string letters;
  };
  std::vector<std::uint32_t> slots_;  // entry index + 1, or 0 for a free slot
  std::vector<Entry> entries_;
};

// The generator state of one copy, handed to every scrambling call of that copy in order.
struct ScrubState {
  std::uint64_t seed = 0;
  // Further words for which the language-guess words stay; UINT64_MAX is unlimited.
  std::uint64_t countdown = 0;
  DrawnWords drawn{};
  // Whether a word as written steers structure detection, as asked so far.
  std::unordered_map<std::string, bool> structure_words{};
};

struct ScrubOptions {
  bool use_given_count = false;  // given_count replaces the line's word count (dated lines)
  std::uint64_t given_count = 0;
  bool at_start = false;    // the text begins a block: its first line with a letter may open a dedication
  bool no_heading = false;  // skip the heading test
};

// The language-guess word countdown the main text gets.
inline constexpr std::uint64_t kScrubLanguageWords = 3600;

// FNV-1a-64 of the bytes through the SplitMix64 finaliser.
std::uint64_t scrub_seed(std::string_view bytes);

// Letters of words replaced by letters of the same class; every other character, and every
// character whose mask byte is non-zero, is copied. The mask has one byte per character.
std::u32string scramble_words(ScrubState& state, std::u32string_view text, std::string_view mask,
                              const ScrubOptions& options);

// The lower-case word is one of the language-guess words.
bool keep_language_words(std::string_view lower_word);

// A URL or path: letters scrambled alike everywhere, the scheme ("https:") and %XX escapes
// kept. Spends no countdown.
std::u32string scramble_target(ScrubState& state, std::u32string_view target);

// ---- Markdown copy ----

// The copy of a Markdown manuscript, or why none can be made.
Result<std::string, std::string> scramble_markdown(std::string_view bytes);

// ---- Placeholder pictures ----

// A flat grey picture of the same format, pixel size, resolution and orientation, or a text
// naming why none can be made.
Result<std::string, std::string> placeholder_picture(std::string_view bytes);
// What an anonymised copy holds in place of a picture: its grey placeholder, or for a picture
// that none can be made of (a damaged one) a picture damaged alike, of the copy's own making: the
// same kind, and the pixel size and resolution the import reads from it, and nothing else of it.
// So the copy imports the picture as the manuscript's import does.
std::string copy_placeholder(std::string_view bytes);
// The orientation (1 to 8) of a TIFF/Exif block.
std::optional<std::uint16_t> exif_orientation(std::string_view block);
// A 26-byte big-endian TIFF block holding only the orientation.
std::string orientation_exif(std::uint16_t orientation);

// ---- Word copy ----

struct DocxScrubError {
  enum class Kind { Invalid, Part, TooLarge, Picture };
  Kind kind = Kind::Invalid;
  std::string part;  // Part, TooLarge, Picture: the entry's name
  std::string message;
  std::string text() const;
};

struct DocxScrubRules {
  std::vector<std::string_view> text_elements;
  std::vector<std::string_view> paragraph_elements;
  std::vector<std::pair<std::string_view, char32_t>> markers;
  std::vector<std::pair<std::string_view, std::string_view>> attributes;  // "*": any element
  std::vector<std::string_view> verbatim_elements;
  bool all_text = false;
};

// The story parts of the copy: the text of runs, field instructions, text alternatives.
const DocxScrubRules& document_rules();

// One XML part rewritten under a rule set: only the bytes of changed text are replaced, the
// part's encoding is kept.
Result<std::string, std::string> rewrite_xml_part(std::string_view bytes, const DocxScrubRules& rules,
                                                  ScrubState& state);

// The copy of a Word manuscript: only the parts the Word import reads, each under a name of the
// copy's own and holding only the elements and attributes its reader reads, the author's text
// scrambled and the pictures grey; the entries in the manuscript's order.
Result<std::string, DocxScrubError> scramble_docx(std::string_view bytes);

// The parts of a Word copy that hold more than the copy keeps, in the copy's order: a part its
// own import does not read, one under a name that is not the copy's, one that holds anything
// the copy does not write (an element, attribute, value, comment or name of another form), one
// with a text the copy scrambles standing in it as in the manuscript, a picture of the
// manuscript's own. None when the manuscript is no package; all of a copy's parts when the copy
// is an archive whose package cannot be read.
std::vector<std::string> docx_copy_leaks(std::string_view manuscript, std::string_view copy);

}  // namespace marrowleaf::import
