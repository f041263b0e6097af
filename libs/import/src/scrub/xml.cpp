/*
 * Scrambles the text of an XML part while leaving its markup alone. A tokenizer walks the part,
 * character data and chosen attribute values are decoded into buffers, a scrambler changes their
 * characters, and the changed byte ranges are spliced into a copy of the input. Text inside a
 * paragraph is held until the paragraph's end tag, so a word split over several text elements is
 * scrambled whole; text elsewhere is scrambled when it is met. All buffers draw on the caller's
 * one ScrubState, in the order they are flushed, which is not strictly document order. Around this
 * pass, UTF-16 input is turned into UTF-8 and back, and a byte order mark is removed and restored.
 */
#include "import/scrub.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/xml.h"
#include "scrub/scrub_internal.h"
#include "unicode_text.h"

namespace marrowleaf::import {

namespace {

// One stretch of text between markup: its bytes in the part's text and its characters in the
// buffer it was gathered into.
struct TextPiece {
  std::size_t start = 0;
  std::size_t end = 0;
  std::size_t first = 0;  // its first character in the buffer's points
  // Counted in characters, not bytes: a piece written "&amp;é" spans seven bytes but has a count
  // of 2.
  std::size_t count = 0;
  bool references = false;  // holds a character or entity reference, written back as written
};

// The characters of one paragraph (or field instruction, or attribute value) as the scrambler
// sees them: the text of its pieces, and marker characters between them that belong to none.
struct ParagraphBuffer {
  // A marker takes up an index here that no piece covers. "foo", a tab marker and "bar" give seven
  // points, with pieces at first 0 and first 4, both of count 3.
  std::u32string points;
  std::vector<TextPiece> pieces;
};

// New bytes for the range [start, end) of the original text. Offsets refer to the unmodified
// input, so a replacement of another length doesn't shift the ones after it.
struct TextReplacement {
  std::size_t start = 0;
  std::size_t end = 0;
  std::string bytes;
};

// Drops the namespace prefix, so "w:t" and "t" both match a rule for "t". The result is a view
// into the argument and lives no longer than its storage.
std::string_view local(std::string_view qualified) {
  std::size_t colon = qualified.rfind(':');
  return colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
}

template <typename List>
bool listed(const List& list, std::string_view name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

// Reads the digits of a numeric reference in base 10 or 16, with one leading '+' allowed. Gives
// nothing for an empty string, a foreign digit, a surrogate or a value past U+10FFFF.
std::optional<char32_t> parse_char_reference(std::string_view digits, int base_value) {
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : digits) {
    int d = -1;
    if (c >= '0' && c <= '9') d = c - '0';
    if (base_value == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    if (base_value == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    if (d < 0) return std::nullopt;
    v = v * static_cast<std::uint64_t>(base_value) + static_cast<std::uint64_t>(d);
    // Checked after each digit, so v is below 2^32 before the next multiplication and the 64-bit
    // sum can't overflow, however many digits follow.
    if (v > 0xFFFFFFFFULL) return std::nullopt;
  }
  if (v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return std::nullopt;
  return static_cast<char32_t>(v);
}

// The reference that begins at `at` ("&...;"): its length and the character it gives, or why
// it is none.
struct Reference {
  std::size_t length = 0;
  char32_t code_point = 0;
};

Result<Reference, std::string> read_reference(std::string_view raw, std::size_t at) {
  std::size_t semi = raw.find(';', at + 1);
  // The name between '&' and ';' may have at most 12 characters, which leaves room for the longest
  // plain form, "#x10FFFF" with 8. A semicolon further on is taken to belong to other text.
  if (semi == std::string_view::npos || semi - at - 1 > 12) return err(std::string("an '&' that starts no reference"));
  std::string_view name = raw.substr(at + 1, semi - at - 1);
  // An entity name that matches none of the cases below is no error: it stands as this one
  // placeholder character, and piece_bytes can still write the entity as it was if the character
  // stays unchanged.
  char32_t c = 0xFFFC;
  if (name == "lt") {
    c = U'<';
  } else if (name == "gt") {
    c = U'>';
  } else if (name == "amp") {
    c = U'&';
  } else if (name == "quot") {
    c = U'"';
  } else if (name == "apos") {
    c = U'\'';
  } else if (name.starts_with('#')) {
    std::optional<char32_t> v;
    if (name.size() > 1 && (name[1] == 'x' || name[1] == 'X')) {
      v = parse_char_reference(name.substr(2), 16);
    } else {
      v = parse_char_reference(name.substr(1), 10);
    }
    if (!v) return err(std::string("a character reference that is no char"));
    c = *v;
  }
  return Reference{semi - at + 1, c};
}

// The characters of raw text between markup appended to `out`; whether it held a reference.
Result<bool, std::string> decode_xml_text(std::string_view raw, std::u32string& out) {
  bool references = false;
  // New characters go after what the buffer already holds. Each failure below cuts the buffer back
  // to this length, so the caller never sees half a text.
  std::size_t base = out.size();
  out.resize(base + raw.size());  // a character takes at least one byte
  char32_t* to = out.data() + base;
  for (std::size_t at = 0; at < raw.size();) {
    auto b = static_cast<unsigned char>(raw[at]);
    // A text element's range runs from its start tag to its end tag, so a child element, comment
    // or CDATA section inside it shows up here as a '<' and fails the part.
    if (b == '<') {
      out.resize(base);
      return err(std::string("markup inside text (CDATA or a comment)"));
    }
    if (b == '&') {
      auto reference = read_reference(raw, at);
      if (!reference) {
        out.resize(base);
        return err(std::move(reference.error()));
      }
      *to++ = reference->code_point;
      at += reference->length;
      references = true;
      continue;
    }
    if (b < 0x80) {
      *to++ = b;
      ++at;
      continue;
    }
    text::Utf8Char u = text::decode_utf8(raw, at);
    *to++ = u.code_point;
    at += u.length;
  }
  // Cuts the buffer to the characters really written: "a&lt;b" reserves six places and fills
  // three.
  out.resize(static_cast<std::size_t>(to - out.data()));
  return references;
}

// The new bytes of a piece whose characters are now `chars`: a reference whose character did
// not change is written as it was, every other character in UTF-8.
std::string piece_bytes(std::string_view raw, const TextPiece& piece, std::u32string_view old_chars,
                        std::u32string_view chars) {
  std::string out;
  out.reserve(raw.size());
  // Without references nothing has to be copied from the raw bytes, so the walk below is skipped.
  if (!piece.references) {
    scrub::append_encoded(out, chars);
    return out;
  }
  std::size_t k = 0;
  for (std::size_t at = 0; at < raw.size() && k < chars.size(); ++k) {
    std::size_t length = 1;
    if (raw[at] == '&') {
      length = read_reference(raw, at)->length;  // read once already
      if (chars[k] == old_chars[k]) {
        out.append(raw.substr(at, length));
        at += length;
        continue;
      }
    } else if (static_cast<unsigned char>(raw[at]) >= 0x80) {
      length = text::decode_utf8(raw, at).length;
    }
    text::append_utf8(out, chars[k]);
    at += length;
  }
  return out;
}

// Makes one pass over one part. run() reads the tokens, between() deals with the text before a
// token and event() with the token itself; both collect replacements that run() applies at the
// end. Use an object for a single run, since its stacks and replacements aren't reset. The text,
// rules, state and visitor are borrowed and must outlive it.
class PartRewriter {
 public:
  PartRewriter(std::string_view text, const DocxScrubRules& rules, ScrubState& state,
               const scrub::PlaceVisitor* visitor = nullptr)
      : text_(text), rules_(rules), state_(state), visitor_(visitor) {}

  // Call before run(). The scrambler still runs and moves the state on, but write_back stops after
  // the visitor and run() returns an empty string.
  void visit_only() { visit_only_ = true; }

  Result<std::string, std::string> run() {
    base::xml::Tokenizer tokens(text_);
    base::xml::Event current = tokens.next();
    std::size_t last = 0;
    for (;;) {
      bool final = current.kind == base::xml::EventKind::EndOfInput || current.kind == base::xml::EventKind::Error;
      // Reads one token ahead, because a token's end is known only as the offset of the next. The
      // last token has no successor and gets an empty range.
      base::xml::Event following = final ? current : tokens.next();
      std::size_t start = current.offset;
      std::size_t end = final ? start : following.offset;
      if (current.kind == base::xml::EventKind::Error) {
        return err(fmt::format("{} (at byte {})", current.message, start));
      }
      // Skipped without moving `last`, so a run of text and references, such as the three tokens
      // of "a&amp;b", reaches between() as one range when the next markup token comes.
      if (current.kind == base::xml::EventKind::Text || current.kind == base::xml::EventKind::Reference) {
        current = following;
        continue;
      }
      // The gap must be handled before the token: event() may pop the element stack or open a text
      // element, and the gap belongs to the state before that.
      if (auto failed = between(current, last, start, end)) return err(*failed);
      if (auto failed = event(current, start, end)) return err(*failed);
      // Tested after both calls, so that trailing text is scrambled and elements left open are
      // reported before the loop ends.
      if (current.kind == base::xml::EventKind::EndOfInput) break;
      last = end;
      current = following;
    }
    if (visit_only_) return std::string();
    return apply_replacements();
  }

 private:
  using Failure = std::optional<std::string>;

  // Handles text that lies outside the listed text elements, and does so only under all_text.
  // Inside a text element it does nothing, since event() takes the whole content at the end tag.
  Failure between(const base::xml::Event& e, std::size_t last, std::size_t start, std::size_t end) {
    if (!rules_.all_text || text_element_) return std::nullopt;
    std::string_view top = stack_.empty() ? std::string_view() : stack_.back();
    if (!stack_.empty() && listed(rules_.verbatim_elements, top)) {
      // Instruction text gets here only if the rules list "instrText" as verbatim, as
      // document_rules does; taken out of that list, it would be scrambled as ordinary words.
      if (top == "instrText") return instruction_text(last, start);
      return std::nullopt;
    }
    std::string_view gap = text_.substr(last, start - last);
    // White space between tags is layout and gets no piece.
    if (gap.find_first_not_of(" \t\n\r") != std::string_view::npos) {
      if (auto f = scramble_text_range(last, start)) return f;
    }
    // The lengths are those of the delimiters: "<![CDATA[" has 9 bytes and "]]>" 3, "<!--" has 4
    // and "-->" 3. The minimum sizes 12 and 7 keep the subtraction from passing the start of the
    // content.
    if (e.kind == base::xml::EventKind::CData && end - start >= 12) scramble_literal_text(start + 9, end - 3);
    if (e.kind == base::xml::EventKind::Comment && end - start >= 7) scramble_literal_text(start + 4, end - 3);
    return std::nullopt;
  }

  Failure event(const base::xml::Event& e, std::size_t start, std::size_t end) {
    std::string_view name = local(e.name);
    switch (e.kind) {
      case base::xml::EventKind::StartTag:
        // Kept only under all_text because between() alone reads it. Empty tags aren't pushed, as
        // they have no end tag to pop them.
        if (rules_.all_text) stack_.push_back(name);
        if (auto f = scramble_attributes(name, start, end)) return f;
        if (name == "fldChar") field_char(start, end);
        if (!text_element_) {
          if (listed(rules_.paragraph_elements, name)) {
            // Paragraphs can nest, for instance through a text box. The inner one gets its own
            // buffer on top, and the outer one goes on gathering after the inner end tag.
            paragraphs_.emplace_back();
          } else if (listed(rules_.text_elements, name)) {
            text_element_ = name;
            content_start_ = end;
          } else {
            add_marker(name);
          }
        }
        return std::nullopt;
      case base::xml::EventKind::EmptyTag:
        if (auto f = scramble_attributes(name, start, end)) return f;
        if (name == "fldChar") field_char(start, end);
        if (!text_element_) add_marker(name);
        return std::nullopt;
      case base::xml::EventKind::EndTag:
        if (!stack_.empty()) stack_.pop_back();
        if (text_element_) {
          // Only an end tag with the text element's own local name closes it; other end tags
          // inside are passed over.
          if (name == *text_element_) {
            text_element_.reset();
            return scramble_text_range(content_start_, start);
          }
          return std::nullopt;
        }
        if (listed(rules_.paragraph_elements, name)) {
          if (paragraphs_.empty()) return std::string("an end tag without its start");
          // The buffer is moved out first because pop_back destroys the one in the vector.
          ParagraphBuffer buffer = std::move(paragraphs_.back());
          paragraphs_.pop_back();
          flush_paragraph_buffer(buffer);
        }
        return std::nullopt;
      case base::xml::EventKind::Instruction:
        // A processing instruction's data is free text: its target stays.
        if (!text_element_) {
          // Skips "<?" and the target. The full name's size is needed here, as the local name
          // would leave out the bytes of a prefix.
          std::size_t from = start + 2 + e.name.size();
          while (from < end && (text_[from] == ' ' || text_[from] == '\t' || text_[from] == '\n' || text_[from] == '\r')) ++from;
          if (end >= 2 && from < end - 2) scramble_literal_text(from, end - 2);
        }
        return std::nullopt;
      case base::xml::EventKind::EndOfInput:
        // Gathered paragraph text has not been scrambled yet at this point, so an unclosed
        // paragraph must fail the part rather than pass through.
        if (text_element_ || !paragraphs_.empty()) return std::string("the part ends inside an element");
        // A field left open at the end still has its instruction scrambled.
        while (!fields_.empty()) {
          if (!fields_.back().done) scramble_instruction(fields_.back().instruction);
          fields_.pop_back();
        }
        return std::nullopt;
      default:
        return std::nullopt;
    }
  }

  void add_marker(std::string_view name) {
    if (paragraphs_.empty()) return;
    for (const auto& [element, c] : rules_.markers) {
      if (element == name) {
        paragraphs_.back().points.push_back(c);
        return;
      }
    }
  }

  // The text at [start, end) decoded onto the end of the buffer as one more piece.
  Failure push_text(ParagraphBuffer& buffer, std::size_t start, std::size_t end) {
    // Taken before decoding, as it is the index of the new piece's first character. If decoding
    // fails, no piece is added.
    std::size_t first = buffer.points.size();
    auto references = decode_xml_text(text_.substr(start, end - start), buffer.points);
    if (!references) return references.error();
    buffer.pieces.push_back({start, end, first, buffer.points.size() - first, references.value()});
    return std::nullopt;
  }

  // With a paragraph open the text is only gathered, and flushed at the paragraph's end tag.
  // Otherwise it is scrambled at once in the spare buffer. Empty text leaves no piece in either
  // case.
  Failure scramble_text_range(std::size_t start, std::size_t end) {
    if (!paragraphs_.empty()) {
      ParagraphBuffer& open = paragraphs_.back();
      if (auto failed = push_text(open, start, end)) return failed;
      if (open.pieces.back().count == 0) open.pieces.pop_back();
      return std::nullopt;
    }
    ParagraphBuffer& alone = spare();
    if (auto failed = push_text(alone, start, end)) return failed;
    if (!alone.points.empty()) flush_paragraph_buffer(alone);
    return std::nullopt;
  }

  // For comments, CDATA and processing instructions, where '&' starts no reference: "a&amp;b"
  // counts as seven characters here, not three. It is flushed on its own even inside an open
  // paragraph.
  void scramble_literal_text(std::size_t start, std::size_t end) {
    ParagraphBuffer& alone = spare();
    std::string_view raw = text_.substr(start, end - start);
    for (text::Utf8Char c : text::Utf8Chars(raw)) alone.points.push_back(c.code_point);
    if (alone.points.empty()) return;
    alone.pieces.push_back({start, end, 0, alone.points.size(), false});
    flush_paragraph_buffer(alone);
  }

  // An empty buffer for text that stands alone, reused.
  ParagraphBuffer& spare() {
    spare_.points.clear();
    spare_.pieces.clear();
    return spare_;
  }

  void flush_paragraph_buffer(const ParagraphBuffer& buffer) {
    ScrubOptions options;
    // Set for paragraphs and for text standing alone; attribute values and instruction arguments
    // are scrambled with default options instead.
    options.at_start = true;
    // The mask needs one byte per character. The string only grows, and a prefix of it is passed,
    // so after a paragraph of 80 characters one of 30 uses its first 30 bytes.
    if (zeros_.size() < buffer.points.size()) zeros_.resize(buffer.points.size(), '\0');
    scrambled_.clear();
    scrub::scramble_words_into(state_, buffer.points, std::string_view(zeros_).substr(0, buffer.points.size()), options,
                               scrambled_);
    write_back(buffer, scrambled_);
  }

  // A replacement for every piece whose characters changed; markers are never written back.
  void write_back(const ParagraphBuffer& buffer, std::u32string_view scrambled) {
    std::u32string_view points = buffer.points;
    // The visitor gets the whole buffer, markers included, even if nothing changed, and before the
    // visit-only return below.
    if (visitor_) (*visitor_)(points, scrambled.substr(0, std::min(scrambled.size(), points.size())));
    if (visit_only_) return;
    for (const TextPiece& piece : buffer.pieces) {
      if (piece.first + piece.count > scrambled.size()) continue;
      std::u32string_view old_chars = points.substr(piece.first, piece.count);
      // The same indices cut both strings, so the scrambled text must keep one character for each
      // original one, or pieces would receive their neighbours' characters.
      std::u32string_view new_chars = scrambled.substr(piece.first, piece.count);
      // An unchanged piece gets no replacement, so its original bytes are copied as they are.
      if (old_chars == new_chars) continue;
      std::string_view raw = text_.substr(piece.start, piece.end - piece.start);
      replacements_.push_back({piece.start, piece.end, piece_bytes(raw, piece, old_chars, new_chars)});
    }
  }

  // A complex field's instruction may come in several instrText elements between its
  // "begin" and its "separate" (or "end") marks: it is gathered and read once whole.
  struct OpenField {
    ParagraphBuffer instruction;
    bool done = false;  // read at its "separate"
  };

  // Follows a complex field through its marks. With "begin", "HYPER", "LINK ...", "separate",
  // "end", the two texts are joined and read once at "separate"; `done` keeps "end" from reading
  // them again. A field without "separate" is read at "end", and a closing mark with no open field
  // is ignored.
  void field_char(std::size_t start, std::size_t end) {
    std::string_view type;
    for (const Attribute& a : tag_attributes(start, end)) {
      if (a.name == "fldCharType") type = text_.substr(a.start, a.end - a.start);
    }
    if (type == "begin") {
      fields_.emplace_back();
    } else if ((type == "separate" || type == "end") && !fields_.empty()) {
      if (!fields_.back().done) scramble_instruction(fields_.back().instruction);
      fields_.back().done = true;
      if (type == "end") fields_.pop_back();
    }
  }

  // Gathers the text if the innermost field is still waiting for its "separate" or "end". Text
  // outside a field, or after its "separate", is read at once as an instruction of its own.
  Failure instruction_text(std::size_t start, std::size_t end) {
    if (!fields_.empty() && !fields_.back().done) return push_text(fields_.back().instruction, start, end);
    ParagraphBuffer& alone = spare();
    if (auto failed = push_text(alone, start, end)) return failed;
    scramble_instruction(alone);
    return std::nullopt;
  }

  // Of an instruction the import reads only the field's name, and of a hyperlink field the
  // address in quotes: a name other than HYPERLINK or TOC is masked, so that no scrambling can
  // spell one; a hyperlink's address and tooltip are scrambled as addresses are; every other
  // argument as words, the switches and the names of general formats kept.
  void scramble_instruction(const ParagraphBuffer& buffer) {
    const std::u32string& points = buffer.points;
    if (points.empty()) return;
    std::size_t i = 0;
    auto white = [&](std::size_t at) { return at < points.size() && text::is_white_space(points[at]); };
    while (white(i)) ++i;
    std::size_t word = i;
    while (i < points.size() && !text::is_white_space(points[i])) ++i;
    std::u32string first = points.substr(word, i - word);
    // Upper-cased only in this copy, for the comparison: "hyperlink" counts as HYPERLINK but keeps
    // its own spelling in the output.
    for (char32_t& c : first) {
      if (c >= U'a' && c <= U'z') c = c - U'a' + U'A';
    }
    // Starts as a copy of the original, so white space, quotes and switches stay unless a step
    // below overwrites them.
    std::u32string scrambled = points;
    const bool hyperlink = first == U"HYPERLINK";
    if (!hyperlink && first != U"TOC") {
      // Letters are replaced one for one, so REF becomes XXX and the positions found in points
      // still hold.
      for (std::size_t k = word; k < i; ++k) {
        if (scrub::is_letter(scrambled[k])) scrambled[k] = U'X';
      }
    }
    // Each argument from here: quoted, or up to white space; a switch is a backslash and what follows.
    bool target_seen = false;
    bool next_is_address = false;
    bool next_is_format = false;
    while (i < points.size()) {
      while (white(i)) ++i;
      if (i >= points.size()) break;
      std::size_t from = i;
      std::size_t to = i;
      if (points[i] == U'"') {
        from = i + 1;
        to = points.find(U'"', from);
        // A missing closing quote makes the argument run to the end. Then i ends up one past the
        // size, which the loop conditions allow for.
        if (to == std::u32string::npos) to = points.size();
        i = to + 1;
      } else {
        while (i < points.size() && !text::is_white_space(points[i])) ++i;
        to = i;
        // Both flags are set anew by each switch, so a switch cancels what the one before it
        // announced. Switches match exactly and in lower case, and a quoted argument that begins
        // with a backslash isn't one.
        if (points[from] == U'\\') {
          std::u32string_view flag = std::u32string_view(points).substr(from + 1, to - from - 1);
          next_is_address = hyperlink && flag == U"o";
          next_is_format = flag == U"*";
          continue;
        }
      }
      std::u32string_view argument = std::u32string_view(points).substr(from, to - from);
      // In HYPERLINK "a" \o "b" c, "a" is an address as the first argument, "b" because of the
      // switch before it, and c is scrambled as words. After \l the flags are off, so the first
      // argument there is taken as the target too.
      bool address = next_is_address || (hyperlink && !target_seen && !next_is_format);
      // An argument announced by \o or \* doesn't use up the target's place: in HYPERLINK \o "tip"
      // "goal" both are scrambled as addresses.
      if (hyperlink && !next_is_address && !next_is_format) target_seen = true;
      bool format = next_is_format && is_format_name(argument);
      // A switch governs one argument. The flags are cleared before the skip below, so that an
      // empty pair of quotes uses them up as well.
      next_is_address = next_is_format = false;
      if (format || to <= from) continue;
      std::u32string part = address ? scramble_target(state_, argument)
                                    : scramble_words(state_, argument, std::string(argument.size(), '\0'), ScrubOptions{});
      // The positions come from points but are applied to scrambled, so each part must be as long
      // as the argument it replaces for later positions to be right.
      scrambled.replace(from, to - from, part);
    }
    write_back(buffer, scrambled);
  }

  // The general formats of a field's "\*" switch: Word's own words, not the author's.
  static bool is_format_name(std::u32string_view argument) {
    // Compared as whole words with case, which is why "roman" and "ROMAN" both appear. A word in
    // another case, such as "caps", is scrambled like any other argument.
    static constexpr std::u32string_view kFormats[] = {
        U"MERGEFORMAT", U"CHARFORMAT", U"Caps", U"FirstCap", U"Lower", U"Upper", U"Arabic", U"ArabicDash",
        U"alphabetic", U"ALPHABETIC", U"roman", U"ROMAN", U"Ordinal", U"OrdText", U"CardText", U"DollarText",
        U"Hex"};
    return std::find(std::begin(kFormats), std::end(kFormats), argument) != std::end(kFormats);
  }

  // The offsets count from the start of the part, not of the tag. For <a b="c"> at byte 100 the
  // value is [106, 107).
  struct Attribute {
    std::string_view name;   // local name
    std::size_t start, end;  // the value, between its quotes
  };

  // The attributes of the start or empty-element tag at [start, end), as far as they scan.
  std::vector<Attribute> tag_attributes(std::size_t start, std::size_t end) const {
    std::string_view tag = text_.substr(start, end - start);
    std::vector<Attribute> found;
    auto white = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    std::size_t i = 1;
    while (i < tag.size() && !white(tag[i]) && tag[i] != '/' && tag[i] != '>') ++i;
    for (;;) {
      while (i < tag.size() && white(tag[i])) ++i;
      if (i >= tag.size() || tag[i] == '/' || tag[i] == '>') break;
      std::size_t name_start = i;
      while (i < tag.size() && !white(tag[i]) && tag[i] != '=' && tag[i] != '/' && tag[i] != '>') ++i;
      std::string_view name = tag.substr(name_start, i - name_start);
      while (i < tag.size() && white(tag[i])) ++i;
      // A name without '=' is passed over and the scan goes on. An unquoted or unclosed value ends
      // it instead, and the attributes found so far are returned.
      if (i >= tag.size() || tag[i] != '=') continue;
      ++i;
      while (i < tag.size() && white(tag[i])) ++i;
      if (i >= tag.size() || (tag[i] != '"' && tag[i] != '\'')) break;
      char quote = tag[i];
      // Searching for the same kind of quote lets a value hold '>', '/' or the other quote.
      std::size_t close = tag.find(quote, i + 1);
      if (close == std::string_view::npos) break;
      found.push_back({local(name), start + i + 1, start + close});
      i = close + 1;
    }
    return found;
  }

  // A simple field's whole instruction, in its attribute.
  Failure instruction_value(std::size_t start, std::size_t end) {
    // Decoding turns &quot; into the quotes that scramble_instruction looks for. They come back
    // unchanged, so piece_bytes writes &quot; again and the attribute's own quotes stay balanced.
    ParagraphBuffer& alone = spare();
    if (auto failed = push_text(alone, start, end)) return failed;
    scramble_instruction(alone);
    return std::nullopt;
  }

  // Scrambles the attributes the rules name for this element or, under "*", for every element. A
  // simple field's instruction is handled under all_text without needing a rule. Each value is
  // written back at once and never joins the paragraph's buffer, so its words don't run into the
  // text around the tag.
  Failure scramble_attributes(std::string_view element, std::size_t start, std::size_t end) {
    std::vector<std::string_view> names;
    for (const auto& [el, attribute] : rules_.attributes) {
      if (el == "*" || el == element) names.push_back(attribute);
    }
    bool simple_field = rules_.all_text && element == "fldSimple";
    if (names.empty() && !simple_field) return std::nullopt;
    for (const Attribute& f : tag_attributes(start, end)) {
      if (simple_field && f.name == "instr") {
        if (auto failed = instruction_value(f.start, f.end)) return failed;
        continue;
      }
      if (!listed(names, f.name)) continue;
      ParagraphBuffer& value = spare();
      if (auto failed = push_text(value, f.start, f.end)) return failed;
      std::u32string scrambled =
          scramble_words(state_, value.points, std::string(value.points.size(), '\0'), ScrubOptions{});
      write_back(value, scrambled);
    }
    return std::nullopt;
  }

  std::string apply_replacements() {
    // Replacements arrive in flush order. An attribute inside a paragraph is added before the
    // paragraph's text, even text that stands ahead of it, so the copy below needs them sorted by
    // start.
    std::sort(replacements_.begin(), replacements_.end(),
              [](const TextReplacement& a, const TextReplacement& b) { return a.start < b.start; });
    std::string out;
    out.reserve(text_.size());
    std::size_t at = 0;
    for (const TextReplacement& r : replacements_) {
      if (r.start < at) continue;  // never happens: pieces and values are disjoint
      out.append(text_.substr(at, r.start - at));
      out.append(r.bytes);
      at = r.end;
    }
    out.append(text_.substr(at));
    return out;
  }

  std::string_view text_;
  const DocxScrubRules& rules_;
  ScrubState& state_;
  const scrub::PlaceVisitor* visitor_;
  bool visit_only_ = false;  // no text is written: the visitor is all the caller wants
  std::vector<TextReplacement> replacements_;
  std::vector<ParagraphBuffer> paragraphs_;
  // The local name of the text element being read, or empty outside one. While it is set, tags
  // inside add no markers and open no paragraphs.
  std::optional<std::string_view> text_element_;
  std::size_t content_start_ = 0;
  std::vector<std::string_view> stack_;
  // A stack, because a field may hold another between its marks; the last entry is the innermost
  // and takes the instruction text.
  std::vector<OpenField> fields_;
  // One buffer shared by all users of spare(): each must be done with it before the next call,
  // which clears it.
  ParagraphBuffer spare_;
  std::u32string scrambled_;
  std::string zeros_;  // the all-zero protection mask
};

// Expects the bytes after the byte order mark. Fails on an odd length and on a surrogate without
// its partner, so the result is valid UTF-8 and isn't checked again.
Result<std::string, std::string> utf16_to_utf8(std::string_view b, bool little) {
  if (b.size() % 2 != 0) return err(std::string("UTF-16 with an odd number of bytes"));
  std::string out;
  out.reserve(b.size());
  // Takes a byte offset, not a unit index, hence the steps of 2.
  auto unit = [&](std::size_t i) -> char32_t {
    auto lo = static_cast<unsigned char>(b[i + (little ? 0 : 1)]);
    auto hi = static_cast<unsigned char>(b[i + (little ? 1 : 0)]);
    return static_cast<char32_t>((hi << 8) | lo);
  };
  for (std::size_t i = 0; i < b.size(); i += 2) {
    char32_t u = unit(i);
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 2 >= b.size()) return err(std::string("not valid UTF-16"));
      char32_t v = unit(i + 2);
      if (v < 0xDC00 || v > 0xDFFF) return err(std::string("not valid UTF-16"));
      // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600. The extra step below skips the
      // second unit.
      u = 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00);
      i += 2;
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      return err(std::string("not valid UTF-16"));
    }
    text::append_utf8(out, u);
  }
  return out;
}

// Begins with the byte order mark, which the decoder was given the text without.
std::string utf8_to_utf16(std::string_view text, bool little) {
  std::string out(little ? "\xFF\xFE" : "\xFE\xFF");
  auto put = [&](char32_t u) {
    char lo = static_cast<char>(u & 0xFF);
    char hi = static_cast<char>((u >> 8) & 0xFF);
    out.push_back(little ? lo : hi);
    out.push_back(little ? hi : lo);
  };
  for (text::Utf8Char c : text::Utf8Chars(text)) {
    char32_t u = c.code_point;
    if (u >= 0x10000) {
      // The reverse of the decoding: U+1F600 leaves 0xF600, whose upper bits 0x3D give D83D and
      // lower ten bits 0x200 give DE00.
      u -= 0x10000;
      put(0xD800 + (u >> 10));
      put(0xDC00 + (u & 0x3FF));
    } else {
      put(u);
    }
  }
  return out;
}

}  // namespace

// The rules of a story part of the copy (the main document and its notes), which holds only
// what the import reads: the text of "t" elements, field instructions, and a drawing's text
// alternative; the drawing's position words and numbers stay.
const DocxScrubRules& document_rules() {
  // In order: text elements, paragraph elements, markers, attributes, verbatim elements, all_text.
  // Most markers are line feeds, which part the words around them; the two hyphens stand as their
  // own characters instead. "instrText" is both a marker and verbatim, so an instruction separates
  // the visible text but isn't scrambled as part of it.
  static const DocxScrubRules rules{
      {"t"},
      {"p"},
      {{"br", U'\n'}, {"cr", U'\n'}, {"tab", U'\n'}, {"ptab", U'\n'}, {"sym", U'\n'}, {"drawing", U'\n'},
       {"pict", U'\n'}, {"object", U'\n'}, {"footnoteReference", U'\n'}, {"endnoteReference", U'\n'},
       {"footnoteRef", U'\n'}, {"endnoteRef", U'\n'}, {"annotationRef", U'\n'}, {"commentReference", U'\n'},
       {"fldChar", U'\n'}, {"instrText", U'\n'}, {"noBreakHyphen", U'\u2011'}, {"softHyphen", U'\u00AD'}},
      {{"docPr", "descr"}, {"docPr", "title"}},
      {"instrText", "align", "posOffset"},
      true};
  return rules;
}

namespace scrub {

// Judges by the byte order mark alone; without one the part is taken as UTF-8, whatever its XML
// declaration says.
PartEncoding part_encoding(std::string_view bytes) {
  if (bytes.starts_with("\xFF\xFE")) return PartEncoding::Utf16Le;
  if (bytes.starts_with("\xFE\xFF")) return PartEncoding::Utf16Be;
  if (bytes.starts_with("\xEF\xBB\xBF")) return PartEncoding::Utf8Bom;
  return PartEncoding::Utf8;
}

// Takes text without a mark and puts back the one that belongs to the encoding, so a part keeps
// the encoding it came in.
std::string encoded_part(std::string utf8_text, PartEncoding encoding) {
  switch (encoding) {
    case PartEncoding::Utf8:
      break;
    case PartEncoding::Utf8Bom:
      return "\xEF\xBB\xBF" + utf8_text;
    case PartEncoding::Utf16Le:
      return utf8_to_utf16(utf8_text, true);
    case PartEncoding::Utf16Be:
      return utf8_to_utf16(utf8_text, false);
  }
  return utf8_text;
}

// Expects UTF-8 without a byte order mark, since offsets and character lengths are taken straight
// from these bytes. The visitor may be null.
Result<std::string, std::string> rewrite_xml_text(std::string_view utf8_text, const DocxScrubRules& rules,
                                                  ScrubState& state, const PlaceVisitor* visitor) {
  return PartRewriter(utf8_text, rules, state, visitor).run();
}

// Makes the same pass as a rewrite, so it fails on the same input and moves the state on too.
Status<std::string> visit_xml_text(std::string_view utf8_text, const DocxScrubRules& rules, ScrubState& state,
                                   const PlaceVisitor& visitor) {
  PartRewriter rewriter(utf8_text, rules, state, &visitor);
  rewriter.visit_only();
  auto run = rewriter.run();
  if (!run) return err(std::move(run.error()));
  return ok_unit();
}

}  // namespace scrub

namespace {

Result<std::string, std::string> rewrite_part(std::string_view bytes, const DocxScrubRules& rules, ScrubState& state) {
  const scrub::PartEncoding encoding = scrub::part_encoding(bytes);
  // Declared out here because `text` may point into it until the rewrite is done.
  std::string decoded;
  std::string_view text = bytes;
  if (encoding == scrub::PartEncoding::Utf16Le || encoding == scrub::PartEncoding::Utf16Be) {
    auto utf8 = utf16_to_utf8(bytes.substr(2), encoding == scrub::PartEncoding::Utf16Le);
    if (!utf8) return err(utf8.error());
    decoded = std::move(utf8.value());
    text = decoded;
  } else {
    if (encoding == scrub::PartEncoding::Utf8Bom) text.remove_prefix(3);
    // Needed only on this path: the UTF-16 decoder has already refused malformed input.
    if (!text::is_valid_utf8(text)) return err(std::string("not valid UTF-8"));
  }
  auto rewritten = scrub::rewrite_xml_text(text, rules, state, nullptr);
  if (!rewritten) return rewritten;
  return scrub::encoded_part(std::move(rewritten.value()), encoding);
}

}  // namespace

Result<std::string, std::string> rewrite_xml_part(std::string_view bytes, const DocxScrubRules& rules,
                                                  ScrubState& state) {
  return rewrite_part(bytes, rules, state);
}

}  // namespace marrowleaf::import
