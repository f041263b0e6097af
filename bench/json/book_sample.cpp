// The generated novel of bench-json: deterministic pseudo-random prose in the shape of the
// book model's JSON (sections, blocks, inline runs), so that every run times the same bytes.
#include "book_sample.h"

#include <cstdint>
#include <string>

#include "random.h"

namespace marrowleaf::bench {

using model::json::Array;
using model::json::Object;
using model::json::Value;

namespace {

// Text and structure draw from one generator, so the order of the below() calls decides the whole
// book: a draw added, removed or moved changes what follows it.
class Prose : public marrowleaf::bench::XorShift {
 public:

  std::string sentence() {
    // Some words are split into two literals because a hex escape takes in every hex digit after
    // it: unsplit, the d and c of "dchen" would become part of the escape.
    static const char* const words[] = {
        "the", "of", "and", "a", "to", "in", "was", "she", "he", "it", "that", "her", "his",
        "had", "with", "for", "on", "at", "as", "but", "not", "from", "they", "house", "night",
        "window", "letter", "river", "garden", "morning", "silence", "remembered", "walked",
        "\xE2\x80\x9Cnever\xE2\x80\x9D", "it\xE2\x80\x99s", "M\xC3\xA4" "dchen", "\xC3\xBC" "ber",
        "Stra\xC3\x9F" "e", "caf\xC3\xA9", "slowly", "beneath", "old", "light", "door",
        "\xE2\x80\x94", "again", "quietly", "someone", "across", "years"};
    std::string s;
    // Gives 6 to 19 words, since below(14) yields 0 to 13.
    std::size_t n = 6 + below(14);
    for (std::size_t i = 0; i < n; ++i) {
      std::string w = words[below(sizeof words / sizeof words[0])];
      // Only an ASCII lower-case letter is raised. A word that begins with a multi-byte character
      // keeps its first byte, as changing that alone would break the UTF-8.
      if (i == 0 && w[0] >= 'a' && w[0] <= 'z') w[0] = static_cast<char>(w[0] - 'a' + 'A');
      if (!s.empty()) s += ' ';
      s += w;
    }
    s += below(10) == 0 ? "?" : ".";
    return s;
  }

  // Adds whole sentences until the size is reached, so the result is at least `bytes` long and
  // usually somewhat longer; 0 gives an empty string.
  std::string text(std::size_t bytes) {
    std::string s;
    while (s.size() < bytes) {
      if (!s.empty()) s += ' ';
      s += sentence();
    }
    return s;
  }

};

// The payload's key depends on the type: a text run keeps its string under "text", an emphasis run
// its array of inner runs under "content".
Value run(const char* type, Value payload, const char* key) {
  Object o;
  o["type"] = type;
  o[key] = std::move(payload);
  return Value(std::move(o));
}

Value paragraph(Prose& prose) {
  Array content;
  content.push_back(run("text", prose.text(300), "text"));
  // About one paragraph in three gets an emphasis run between its two long text runs.
  if (prose.below(3) == 0) {
    Array inner;
    inner.push_back(run("text", prose.text(40), "text"));
    content.push_back(run("emphasis", Value(std::move(inner)), "content"));
  }
  content.push_back(run("text", prose.text(300), "text"));
  Object p;
  p["type"] = "paragraph";
  p["content"] = std::move(content);
  if (prose.below(20) == 0) p["align"] = "center";
  return Value(std::move(p));
}

}  // namespace

// The generator is created anew here, which makes every call with the same count return the same
// book. A count of 0 gives a book without sections.
Value sample_book(std::size_t paragraphs) {
  Prose prose;
  Array sections;
  std::size_t chapter = 0;
  while (paragraphs > 0) {
    ++chapter;
    Array blocks;
    // A chapter takes 80 to 159 paragraphs, the last one what is left: with 100 remaining and 130
    // drawn, n is 100. Without the minimum the unsigned subtraction below would wrap and the loop
    // would run on.
    std::size_t n = std::min<std::size_t>(paragraphs, 80 + prose.below(80));
    paragraphs -= n;
    for (std::size_t i = 0; i < n; ++i) {
      // The test of i comes first, so no chapter opens with a scene break and no number is drawn
      // there. Breaks are extra blocks, not counted as paragraphs.
      if (i > 0 && prose.below(40) == 0) {
        Object brk;
        brk["type"] = "scene-break";
        blocks.push_back(Value(std::move(brk)));
      }
      blocks.push_back(paragraph(prose));
    }
    Object numbering;
    numbering["type"] = "auto";
    Object section;
    section["kind"] = "chapter";
    section["title"] = "Chapter " + std::to_string(chapter);
    section["numbering"] = std::move(numbering);
    section["params"] = Object{};
    section["blocks"] = std::move(blocks);
    sections.push_back(Value(std::move(section)));
  }

  // From here on the values are fixed and draw nothing from the generator.
  Object metadata;
  metadata["title"] = "The House by the River";
  metadata["authors"] = Array{Value("Anna Example")};
  metadata["language"] = "en";
  metadata["copyright"] = "\xC2\xA9 2026 Anna Example";
  Object trim;
  trim["width_mm"] = 152.4;
  trim["height_mm"] = 228.6;
  Object params;
  params["body.size"] = 11.5;
  params["body.leading"] = 1.35;
  params["chapter.sink"] = 0.25;
  params["drop_cap.lines"] = 3;
  Object style;
  style["theme"] = "classic";
  style["trim"] = std::move(trim);
  style["params"] = std::move(params);
  style["kind_params"] = Object{};
  Object book;
  book["format_version"] = 2;
  book["metadata"] = std::move(metadata);
  book["sections"] = std::move(sections);
  book["style"] = std::move(style);
  return Value(std::move(book));
}

}  // namespace marrowleaf::bench
