// The pull tokenizer: a single forward scan with memchr for the next markup, and a stack of the
// open element names so that end tags can be checked.
#include "base/xml.h"

#include <cstring>

#include "base/unicode.h"

namespace marrowleaf::base::xml {

namespace {

// Cuts XML text into events, one for each Tokenizer::next call. Text and references are handled
// there; a "<" goes to Tokenizer::markup, which passes element tags on to Tokenizer::tag and
// Tokenizer::end_tag. These two share open_, the stack of names that end tags must match in
// reverse order. Events carry raw slices of the input: attributes are split by AttributeReader,
// and references and line ends are decoded by separate functions. After an error or the end of
// input, each further call returns that same event.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Bytes from 0x80 up pass, so a name may start with a character beyond ASCII without its being
// decoded.
bool is_name_start(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || u >= 0x80;
}

// Position of `needle` at or after `from`, or npos.
std::size_t find(std::string_view text, std::string_view needle, std::size_t from) {
  return text.find(needle, from);
}

// The end of a reference name starting after "&": the position of its ";", or npos when the
// characters after "&" make no reference.
std::size_t reference_end(std::string_view text, std::size_t amp) {
  std::size_t i = amp + 1;
  while (i < text.size()) {
    char c = text[i];
    // "&;" has no name and is no reference.
    if (c == ';') return i == amp + 1 ? std::string_view::npos : i;
    // These characters cannot be in a reference name, so in "a & b;" the scan gives up at the
    // space and the "&" stays text.
    if (is_space(c) || c == '<' || c == '&' || c == '>' || c == '"' || c == '\'') break;
    ++i;
  }
  return std::string_view::npos;
}

}  // namespace

// Reads leniently: parts that do not form name="value" are skipped, not reported. Each turn of the
// loop moves at_ forward, so it ends on any input.
std::optional<Attribute> AttributeReader::next() {
  while (at_ < raw_.size()) {
    while (at_ < raw_.size() && is_space(raw_[at_])) ++at_;
    if (at_ >= raw_.size()) break;
    std::size_t name_start = at_;
    while (at_ < raw_.size() && !is_space(raw_[at_]) && raw_[at_] != '=' && raw_[at_] != '"' &&
           raw_[at_] != '\'') {
      ++at_;
    }
    std::string_view name = raw_.substr(name_start, at_ - name_start);
    // j looks ahead past white space for the "=", while at_ stays at the end of the name in case
    // there is none.
    std::size_t j = at_;
    while (j < raw_.size() && is_space(raw_[j])) ++j;
    if (name.empty()) {
      // A stray "=" or quote: step over it.
      if (at_ < raw_.size() && (raw_[at_] == '"' || raw_[at_] == '\'')) {
        // A quoted string without a name is skipped whole, so that its contents are not taken for
        // attributes.
        std::size_t close = raw_.find(raw_[at_], at_ + 1);
        at_ = close == std::string_view::npos ? raw_.size() : close + 1;
      } else {
        ++at_;
      }
      continue;
    }
    // Reading resumes right after the name, so `a b="1"` yields only b.
    if (j >= raw_.size() || raw_[j] != '=') continue;  // a name without a value
    ++j;
    while (j < raw_.size() && is_space(raw_[j])) ++j;
    if (j >= raw_.size() || (raw_[j] != '"' && raw_[j] != '\'')) {
      // The unquoted value is then read as a name itself: in `a=b c="1"` both a and b are dropped
      // and c is returned.
      at_ = j;
      continue;
    }
    // Only the same quote closes the value, so the other kind may stand inside it.
    std::size_t close = raw_.find(raw_[j], j + 1);
    if (close == std::string_view::npos) {
      at_ = raw_.size();
      break;
    }
    at_ = close + 1;
    // For `id="x"` the name ends at 2, the quotes are at 3 and 5, and the value is the one byte at
    // 4.
    return Attribute{name, raw_.substr(j + 1, close - j - 1)};
  }
  return std::nullopt;
}

std::vector<Attribute> read_attributes(std::string_view raw) {
  std::vector<Attribute> out;
  AttributeReader reader(raw);
  while (auto a = reader.next()) out.push_back(*a);
  return out;
}

// Setting done_ makes the error final: the scan does not try to resume after broken markup.
Event Tokenizer::fail(std::size_t offset, std::string_view message) {
  done_ = true;
  last_ = Event{};
  last_.kind = EventKind::Error;
  last_.offset = offset;
  last_.message = message;
  return last_;
}

Event Tokenizer::next() {
  if (done_) return last_;
  const std::size_t size = text_.size();
  if (at_ >= size) {
    done_ = true;
    last_ = Event{};
    last_.kind = EventKind::EndOfInput;
    last_.offset = size;
    return last_;
  }
  char c = text_[at_];
  if (c == '<') return markup();
  std::size_t start = at_;
  if (c == '&') {
    std::size_t end = reference_end(text_, at_);
    if (end != std::string_view::npos) {
      Event e;
      e.kind = EventKind::Reference;
      e.offset = start;
      e.name = text_.substr(start + 1, end - start - 1);
      at_ = end + 1;
      return e;
    }
    // Stepping over it here also keeps the text event from being empty.
    ++at_;  // a lone "&" is text
  }
  // Text runs to the next "<" or to an "&" that opens a reference. The "<" is found once, so
  // that a run of lone "&" costs one step each.
  const char* base = text_.data();
  const void* lt = std::memchr(base + at_, '<', size - at_);
  const std::size_t stop = lt ? static_cast<std::size_t>(static_cast<const char*>(lt) - base) : size;
  while (at_ < stop) {
    const void* amp = std::memchr(base + at_, '&', stop - at_);
    if (!amp) {
      at_ = stop;
      break;
    }
    std::size_t a = static_cast<std::size_t>(static_cast<const char*>(amp) - base);
    // "a&b;c" gives Text "a", Reference "b" and Text "c" over three calls, while "a & b" is a
    // single Text.
    if (reference_end(text_, a) != std::string_view::npos) {
      at_ = a;
      break;
    }
    at_ = a + 1;
  }
  Event e;
  e.kind = EventKind::Text;
  e.offset = start;
  e.text = text_.substr(start, at_ - start);
  return e;
}

Event Tokenizer::markup() {
  const std::size_t start = at_;
  const std::size_t size = text_.size();
  if (start + 1 >= size) return fail(start, "unterminated tag");
  char c = text_[start + 1];
  if (c == '/') return end_tag(start);
  if (c == '!') {
    std::string_view rest = text_.substr(start);
    Event e;
    e.offset = start;
    if (rest.starts_with("<!--")) {
      // The search starts after the opening four characters, so that "<!-->" does not close itself
      // with its own dashes.
      std::size_t close = find(text_, "-->", start + 4);
      if (close == std::string_view::npos) return fail(start, "unterminated comment");
      e.kind = EventKind::Comment;
      e.text = text_.substr(start + 4, close - start - 4);
      at_ = close + 3;
      return e;
    }
    if (rest.starts_with("<![CDATA[")) {
      std::size_t close = find(text_, "]]>", start + 9);
      if (close == std::string_view::npos) return fail(start, "unterminated CDATA section");
      e.kind = EventKind::CData;
      e.text = text_.substr(start + 9, close - start - 9);
      at_ = close + 3;
      return e;
    }
    if (rest.starts_with("<!DOCTYPE")) {
      // Up to the ">" outside quotes and outside the internal subset's brackets.
      std::size_t i = start + 9;
      // In `<!DOCTYPE a [<!ENTITY b "c">]>` the first ">" is inside the brackets and is passed
      // over; the last one ends the declaration.
      int brackets = 0;
      while (i < size) {
        char d = text_[i];
        if (d == '"' || d == '\'') {
          std::size_t close = text_.find(d, i + 1);
          if (close == std::string_view::npos) return fail(start, "unterminated DOCTYPE");
          i = close + 1;
          continue;
        }
        if (d == '[') ++brackets;
        if (d == ']' && brackets > 0) --brackets;
        if (d == '>' && brackets == 0) break;
        ++i;
      }
      if (i >= size) return fail(start, "unterminated DOCTYPE");
      e.kind = EventKind::Doctype;
      e.text = text_.substr(start + 9, i - start - 9);
      at_ = i + 1;
      return e;
    }
    return fail(start, "a \"<\" that starts no markup");
  }
  if (c == '?') {
    std::size_t close = find(text_, "?>", start + 2);
    if (close == std::string_view::npos) return fail(start, "unterminated processing instruction");
    std::size_t name_end = start + 2;
    while (name_end < close && !is_space(text_[name_end])) ++name_end;
    Event e;
    e.offset = start;
    e.name = text_.substr(start + 2, name_end - start - 2);
    // Only the exact name "xml" makes a Declaration; "xml-stylesheet" is an Instruction.
    e.kind = e.name == "xml" ? EventKind::Declaration : EventKind::Instruction;
    // The text keeps the white space that follows the name.
    e.text = text_.substr(name_end, close - name_end);
    at_ = close + 2;
    return e;
  }
  if (!is_name_start(c)) return fail(start, "a \"<\" that starts no markup");
  return tag(start);
}

Event Tokenizer::tag(std::size_t start) {
  const std::size_t size = text_.size();
  // The name also ends at "/", so "<br/>" is named "br".
  std::size_t i = start + 1;
  while (i < size && !is_space(text_[i]) && text_[i] != '/' && text_[i] != '>' && text_[i] != '<') ++i;
  std::string_view name = text_.substr(start + 1, i - start - 1);
  std::size_t attr_start = i;
  while (i < size) {
    char d = text_[i];
    // Quoted values are jumped over whole, so the ">" in `<a b="x>y">` does not end the tag.
    if (d == '"' || d == '\'') {
      const void* q = std::memchr(text_.data() + i + 1, d, size - i - 1);
      if (!q) return fail(start, "unterminated tag");
      i = static_cast<std::size_t>(static_cast<const char*>(q) - text_.data()) + 1;
      continue;
    }
    if (d == '>') break;
    if (d == '<') return fail(start, "unterminated tag");
    ++i;
  }
  if (i >= size) return fail(start, "unterminated tag");
  // Only a "/" right before the ">" makes the tag empty. In `<a b="1"/>` the ">" is at 9 and the
  // attributes are the six bytes from 2 to 7, without the slash.
  bool empty = i > attr_start && text_[i - 1] == '/';
  Event e;
  e.offset = start;
  e.name = name;
  e.attributes = text_.substr(attr_start, (empty ? i - 1 : i) - attr_start);
  e.kind = empty ? EventKind::EmptyTag : EventKind::StartTag;
  // An empty tag is not pushed, as no end tag follows; the caller gets a single EmptyTag event for
  // it.
  if (!empty) open_.push_back(name);
  at_ = i + 1;
  return e;
}

Event Tokenizer::end_tag(std::size_t start) {
  const std::size_t size = text_.size();
  const void* gt = std::memchr(text_.data() + start, '>', size - start);
  if (!gt) return fail(start, "unterminated end tag");
  std::size_t close = static_cast<std::size_t>(static_cast<const char*>(gt) - text_.data());
  std::size_t i = start + 2;
  while (i < close && !is_space(text_[i])) ++i;
  std::string_view name = text_.substr(start + 2, i - start - 2);
  // "</a >" is accepted, "</a b>" is not.
  for (std::size_t j = i; j < close; ++j) {
    if (!is_space(text_[j])) return fail(start, "malformed end tag");
  }
  // Names are compared byte for byte, prefix included. The empty stack is tested first because
  // back() on it is undefined.
  if (open_.empty() || open_.back() != name) {
    return fail(start, open_.empty() ? "an end tag without an open element"
                                     : "an end tag that does not match the open element");
  }
  open_.pop_back();
  Event e;
  e.kind = EventKind::EndTag;
  e.offset = start;
  e.name = name;
  at_ = close + 1;
  return e;
}

// Cuts at the first colon only: "dc:title" gives "title", "a:b:c" gives "b:c".
std::string_view local_name(std::string_view qualified) {
  std::size_t colon = qualified.find(':');
  return colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
}

// Both CR LF and a lone CR become one line feed, so "a\r\nb\rc" gives "a\nb\nc". A pair must
// arrive in one call; split over two calls it would give two line feeds.
void append_normalized_text(std::string& out, std::string_view raw) {
  std::size_t at = 0;
  while (at < raw.size()) {
    std::size_t cr = raw.find('\r', at);
    if (cr == std::string_view::npos) {
      out.append(raw.substr(at));
      return;
    }
    out.append(raw.substr(at, cr - at));
    out.push_back('\n');
    at = cr + 1;
    if (at < raw.size() && raw[at] == '\n') ++at;
  }
}

std::string normalized_text(std::string_view raw) {
  std::string out;
  // Normalizing never lengthens the text, so one reservation is enough.
  out.reserve(raw.size());
  append_normalized_text(out, raw);
  return out;
}

// Knows the five names predefined in XML and numeric references; other names, such as "nbsp", give
// nullopt and are left to the caller.
std::optional<char32_t> reference_character(std::string_view name) {
  if (name == "lt") return U'<';
  if (name == "gt") return U'>';
  if (name == "amp") return U'&';
  if (name == "quot") return U'"';
  if (name == "apos") return U'\'';
  if (name.size() < 2 || name[0] != '#') return std::nullopt;
  bool hex = name[1] == 'x';
  std::string_view digits = name.substr(hex ? 2 : 1);
  // Eight digits fit in 32 bits in either base (FFFFFFFF at most), so the sum below cannot
  // overflow.
  if (digits.empty() || digits.size() > 8) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : digits) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return std::nullopt;
    // "#x41" runs 4, then 4 * 16 + 1 = 65, which is "A".
    value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
  }
  // Zero and surrogates are not XML characters, and nothing lies past U+10FFFF.
  if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
  return static_cast<char32_t>(value);
}

// All or nothing: a lone "&" or an unknown name gives nullopt for the whole text, whereas the
// tokenizer lets a lone "&" pass as text.
std::optional<std::string> decode_references(std::string_view raw) {
  if (raw.find('&') == std::string_view::npos) return std::string(raw);
  std::string out;
  out.reserve(raw.size());
  std::size_t at = 0;
  while (at < raw.size()) {
    std::size_t amp = raw.find('&', at);
    if (amp == std::string_view::npos) {
      out.append(raw.substr(at));
      break;
    }
    out.append(raw.substr(at, amp - at));
    std::size_t semi = raw.find(';', amp + 1);
    if (semi == std::string_view::npos) return std::nullopt;
    auto c = reference_character(raw.substr(amp + 1, semi - amp - 1));
    if (!c) return std::nullopt;
    unicode::append_utf8(out, *c);
    // Going on after the ";" means that decoded characters are not read again: "&amp;lt;" becomes
    // "&lt;", not "<".
    at = semi + 1;
  }
  return out;
}

std::string describe_error(const Event& error) {
  // The offset counts bytes from zero, and for errors in markup it points at the opening "<".
  return std::string(error.message) + " at byte " + std::to_string(error.offset);
}

}  // namespace marrowleaf::base::xml
