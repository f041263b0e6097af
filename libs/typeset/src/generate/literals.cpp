// Typst literal writers and the equality of design values.
#include "typeset/literals.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

#include "base/unicode.h"
#include "runs.h"

namespace marrowleaf::typeset {

namespace unicode = base::unicode;
using gen::is_word_letter;

// Builds Typst source text from plain strings, numbers and design values, and compares those
// values. Text goes through append_typst_string, which does the quoting and escaping, so the
// writers above it can join finished literals without escaping again. typst_value sends each kind
// of value through ValueWriter to the string, number or picture writer that fits it. The last two
// functions work on byte offsets in UTF-8 text: word_ranges finds words, and insert_soft_hyphens
// puts break points into a piece of text. The functions share no state, so call order is free.
void append_typst_string(std::string& out, std::string_view text) {
  out.reserve(out.size() + text.size() + 2);
  out.push_back('"');
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    switch (c) {
      case '\t': out.push_back(' '); break;
      case '\n': out.append("\\n"); break;
      // Dropping the carriage return turns a CRLF pair into a single \n escape.
      case '\r': break;
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      default:
        // U+00AD is C2 AD in UTF-8.
        if (c == '\xC2' && i + 1 < text.size() && text[i + 1] == '\xAD') {
          out.append("\\u{ad}");
          // Steps onto the second byte of the pair; the shared increment below then moves past it.
          ++i;
        } else {
          // Other multi-byte characters pass through one byte at a time and stay intact, since
          // none of their bytes equals an ASCII case above.
          out.push_back(c);
        }
    }
    ++i;
  }
  out.push_back('"');
}

std::string typst_string(std::string_view text) {
  std::string out;
  append_typst_string(out, text);
  return out;
}

// With encoding: none Typst's read returns raw bytes, which image data needs. The path is quoted
// as a whole, so a quote or backslash in the name is escaped.
std::string picture_read(std::string_view name) {
  std::string path = "/assets/";
  path.append(name);
  return "read(" + typst_string(path) + ", encoding: none)";
}

// The items must already be Typst source; they are joined as they stand, without quoting.
std::string typst_array(const std::vector<std::string>& items) {
  if (items.empty()) return "()";
  // Typst reads (x) as a parenthesised expression, so an array of one needs the trailing comma.
  if (items.size() == 1) return "(" + items[0] + ",)";
  std::string out = "(";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out.append(", ");
    out.append(items[i]);
  }
  out.push_back(')');
  return out;
}

namespace {

// Values that have no decimal form (never produced by a resolved design) as Typst's constants.
bool special_number(double value, std::string& out) {
  if (std::isnan(value)) {
    out = "float.nan";
    return true;
  }
  if (std::isinf(value)) {
    out = value < 0 ? "-float.inf" : "float.inf";
    return true;
  }
  return false;
}

}  // namespace

std::string plain_number(double value) {
  std::string out;
  if (special_number(value, out)) return out;
  // The shortest round-trip digits come from the scientific form (fixed notation would spell a
  // large float's exact binary value); they are then laid out without an exponent.
  char buf[64];
  // Without a precision argument to_chars gives the shortest digits that read back as the same
  // double, which fit easily in 64 bytes.
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));
  const std::size_t e = text.find('e');
  std::string_view mantissa = text.substr(0, e);
  int exponent = 0;
  // from_chars accepts a minus sign but not a plus, so a plus is stepped over first.
  std::from_chars(text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0), text.data() + text.size(), exponent);
  // The sign is written now and removed, so that the digit count below covers digits alone.
  if (!mantissa.empty() && mantissa[0] == '-') {
    out.push_back('-');
    mantissa.remove_prefix(1);
  }
  std::string digits;
  for (char c : mantissa) {
    if (c != '.') digits.push_back(c);
  }
  const long point = exponent + 1L;  // digits before the decimal point
  const long n = static_cast<long>(digits.size());
  // The digits end at or before the decimal point, so zeros fill the gap: 1500 is 1.5e+03, digits
  // 15 with point 4, and gives 1500. Zero has one digit and point 1, and gives 0.
  if (point >= n) {
    out += digits;
    out.append(static_cast<std::size_t>(point - n), '0');
  } else if (point > 0) {
    // The point falls inside the digits: 12.5 is 1.25e+01, digits 125 with point 2, and gives
    // 12.5.
    out.append(digits, 0, static_cast<std::size_t>(point));
    out.push_back('.');
    out.append(digits, static_cast<std::size_t>(point));
  } else {
    // The value is below one: 0.05 is 5e-02, so point is -1 and one zero goes between "0." and the
    // digit 5.
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  }
  return out;
}

// Writes a number that Typst reads as a float, not an integer. Very large and very small
// magnitudes keep an exponent, which avoids long rows of zeros; the rest use plain_number.
std::string float_number(double value) {
  std::string out;
  if (special_number(value, out)) return out;
  const double magnitude = std::fabs(value);
  char buf[64];
  if (magnitude >= 1e16 || (magnitude != 0 && magnitude < 1e-4)) {
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));
    const std::size_t e = text.find('e');
    out.assign(text.substr(0, e));
    out.push_back('e');
    std::string_view exponent = text.substr(e + 1);
    if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-')) {
      // A minus sign is kept and a plus is dropped. With the leading zeros trimmed as well, 1e-05
      // becomes 1e-5 and 1e+16 becomes 1e16.
      if (exponent[0] == '-') out.push_back('-');
      exponent.remove_prefix(1);
    }
    while (exponent.size() > 1 && exponent[0] == '0') exponent.remove_prefix(1);
    out.append(exponent);
    return out;
  }
  out = plain_number(value);
  // Without the added ".0", a whole value such as 3 would be an integer in Typst.
  if (out.find('.') == std::string::npos) out.append(".0");
  return out;
}

std::string integer_text(std::int64_t value) {
  // The longest 64-bit value takes 20 characters with its sign, so the conversion cannot run out
  // of room.
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, res.ptr);
}

namespace {

std::string colour_literal(std::string_view colour) { return "rgb(" + typst_string(colour) + ")"; }

// The kind decides which keys are written: a picture has its data alone, a text item has the full
// set. An absent size or colour becomes auto.
std::string strip_item_literal(const StripItem& item) {
  if (item.kind == StripItem::Kind::Picture) {
    return "(kind: \"picture\", data: " + picture_read(item.asset) + ")";
  }
  std::string out = "(kind: \"text\", text: ";
  out += typst_string(item.text);
  out += ", direction: ";
  out += typst_string(item.direction);
  out += ", size: ";
  out += item.size ? float_number(*item.size) + "pt" : std::string("auto");
  out += ", face: ";
  out += typst_string(item.face);
  out += ", bold: ";
  out += item.bold ? "true" : "false";
  out += ", italic: ";
  out += item.italic ? "true" : "false";
  out += ", case: ";
  out += typst_string(item.letter_case);
  out += ", colour: ";
  out += item.colour ? colour_literal(*item.colour) : std::string("auto");
  out += ", align: ";
  out += typst_string(item.align);
  out += ", lines: ";
  out += integer_text(item.lines);
  out += ", tracking: ";
  out += float_number(item.tracking);
  out += "em, overflow: ";
  out += typst_string(item.overflow);
  out += ")";
  return out;
}

// Visitor with one overload for each kind of value. std::visit needs a match for every
// alternative, so a new kind that no overload accepts stops the build here.
struct ValueWriter {
  std::string operator()(const LengthValue& v) const {
    // Uses plain_number so that no exponent stands before the unit; 12 points gives 12pt.
    std::string out = plain_number(v.value);
    switch (v.unit) {
      case LengthUnit::Pt: out += "pt"; break;
      case LengthUnit::Mm: out += "mm"; break;
      case LengthUnit::Em: out += "em"; break;
      case LengthUnit::Percent: out += "%"; break;
    }
    return out;
  }
  std::string operator()(const NumberValue& v) const { return float_number(v.value); }
  std::string operator()(const IntegerValue& v) const { return integer_text(v.value); }
  std::string operator()(const BoolValue& v) const { return v.value ? "true" : "false"; }
  std::string operator()(const ChoiceValue& v) const { return typst_string(v.value); }
  std::string operator()(const ImageValue& v) const { return v.asset ? picture_read(*v.asset) : "none"; }
  std::string operator()(const PicturesValue& v) const {
    std::string out = "(";
    for (const auto& entry : v.entries) {
      // The comma after each entry keeps a single picture an array; with no entries the result is
      // ().
      out += "(data: " + picture_read(entry.asset) + ", default: " + (entry.is_default ? "true" : "false") + "), ";
    }
    return out + ")";
  }
  std::string operator()(const StripItemsValue& v) const {
    std::string out = "(";
    for (const auto& item : v.items) out += strip_item_literal(item) + ", ";
    return out + ")";
  }
  std::string operator()(const ColourValue& v) const { return colour_literal(v.value); }
  std::string operator()(const ColoursValue& v) const {
    std::string out = "(";
    for (const auto& colour : v.values) out += colour_literal(colour) + ", ";
    return out + ")";
  }
};

// Compares only the fields that count for the kind. Two pictures with the same name and asset are
// equal even if their unused text fields differ.
bool strip_items_equal(const StripItem& a, const StripItem& b) {
  if (a.name != b.name || a.kind != b.kind) return false;
  if (a.kind == StripItem::Kind::Picture) return a.asset == b.asset;
  // Sizes match when both are absent or both are present with the same value.
  const bool sizes_equal = a.size.has_value() == b.size.has_value() && (!a.size || *a.size == *b.size);
  return a.bold == b.bold && a.italic == b.italic && a.lines == b.lines && a.tracking == b.tracking &&
         a.text == b.text && a.direction == b.direction && sizes_equal && a.face == b.face &&
         a.letter_case == b.letter_case && a.colour == b.colour && a.align == b.align &&
         a.overflow == b.overflow;
}

}  // namespace

std::string typst_value(const ParamValue& value) { return std::visit(ValueWriter{}, value); }

bool param_values_equal(const ParamValue& a, const ParamValue& b) {
  // Values of different kinds are unequal even when the numbers agree, so the integer 1 differs
  // from the number 1.0. This check also means the std::get below cannot throw.
  if (a.index() != b.index()) return false;
  if (const auto* x = std::get_if<StripItemsValue>(&a)) {
    const auto& y = std::get<StripItemsValue>(b);
    if (x->items.size() != y.items.size()) return false;
    for (std::size_t i = 0; i < x->items.size(); ++i) {
      // Items are compared by position, so the same items in another order count as a change.
      if (!strip_items_equal(x->items[i], y.items[i])) return false;
    }
    return true;
  }
  // Every other alternative compares all of its fields, doubles exactly (NaN never equal).
  return a == b;
}

// Returns half-open byte ranges. A soft hyphen does not end an open word: "co", U+00AD, "op" and a
// space give the one range 0 to 6.
std::vector<ByteRange> word_ranges(std::string_view text) {
  std::vector<ByteRange> out;
  bool in_word = false;
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto byte = static_cast<unsigned char>(text[i]);
    char32_t c = byte;
    std::size_t length = 1;
    if (byte >= 0x80) {  // ASCII is decided without decoding
      const unicode::Utf8Char decoded = unicode::decode_utf8(text, i);
      c = decoded.code_point;
      length = decoded.length;
    }
    const bool letter = is_word_letter(c);
    if (in_word) {
      if (!letter && c != 0xAD) {
        out.emplace_back(start, i);
        in_word = false;
      }
    } else if (letter) {
      in_word = true;
      start = i;
    }
    // Moving by whole characters keeps both ends of a range on character boundaries.
    i += length;
  }
  // A word that runs to the end of the text meets no closing character, so it is closed here.
  if (in_word) out.emplace_back(start, text.size());
  return out;
}

// The offsets count bytes in the whole text and base is where the piece starts in it. With base
// 10, the piece "letter" and offset 13, the hyphen goes between "let" and "ter". An offset outside
// the piece, at its end or inside a character has no effect.
std::string insert_soft_hyphens(std::string_view piece, std::size_t base,
                                const std::vector<std::size_t>& offsets) {
  if (offsets.empty()) return std::string(piece);
  std::string out;
  out.reserve(piece.size() + offsets.size() * 2);
  for (const unicode::Utf8Char c : unicode::Utf8Chars(piece)) {
    for (std::size_t offset : offsets) {
      if (offset == base + c.offset) {
        out.append("\xC2\xAD");
        // Stops at the first match, so a repeated offset still gives one hyphen.
        break;
      }
    }
    out.append(piece.substr(c.offset, c.length));
  }
  return out;
}

}  // namespace marrowleaf::typeset
