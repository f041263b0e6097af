// A lenient XML pull tokenizer over a text held in memory: tags with lazily read attributes,
// text, references, CDATA, comments, declarations, instructions and DOCTYPE, one event at a
// time, each with the byte offset where it begins. It checks only what a reader needs to trust
// the structure: every "<" starts something, every construct ends, and end tags match.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marrowleaf::base::xml {

enum class EventKind {
  StartTag,
  EmptyTag,
  EndTag,
  Text,
  Reference,    // "&name;" or "&#…;": name is what stands between "&" and ";"
  CData,        // text: the section's content
  Comment,      // text: the comment's content
  Declaration,  // "<?xml …?>"; text: what follows "xml"
  Instruction,  // "<?target …?>"; name: the target, text: the rest
  Doctype,      // text: everything after "<!DOCTYPE"
  EndOfInput,
  Error,        // message says what; offset is where the bad construct begins
};

struct Event {
  EventKind kind = EventKind::EndOfInput;
  std::size_t offset = 0;
  std::string_view name;        // tags (qualified name), references, instruction targets
  std::string_view text;        // text (raw, line ends as written), CDATA, comments, …
  std::string_view attributes;  // start and empty tags: the raw text after the name
  std::string_view message;     // errors
};

// One attribute as written: the value is raw (references not decoded, quotes removed).
struct Attribute {
  std::string_view name;
  std::string_view value;
};

// The attributes of a tag, read one by one from its raw text. Malformed stretches (a name
// without "=" or without a quoted value) are passed over.
class AttributeReader {
 public:
  explicit AttributeReader(std::string_view raw) : raw_(raw) {}
  std::optional<Attribute> next();

 private:
  std::string_view raw_;
  std::size_t at_ = 0;
};

// All attributes of a raw attribute text, in order.
std::vector<Attribute> read_attributes(std::string_view raw);

class Tokenizer {
 public:
  explicit Tokenizer(std::string_view text) : text_(text) {}
  // After an error or the end of input every further call repeats that event.
  Event next();
  // Number of elements open at this point.
  std::size_t depth() const { return open_.size(); }

 private:
  Event fail(std::size_t offset, std::string_view message);
  Event markup();
  Event tag(std::size_t start);
  Event end_tag(std::size_t start);

  std::string_view text_;
  std::size_t at_ = 0;
  std::vector<std::string_view> open_;
  bool done_ = false;
  Event last_{};
};

// The name without its prefix: the text after the first ":", or the whole name.
std::string_view local_name(std::string_view qualified);

// The text with each carriage return, alone or before a line feed, as one line feed.
void append_normalized_text(std::string& out, std::string_view raw);
std::string normalized_text(std::string_view raw);

// The character of a reference name: "lt", "gt", "amp", "quot", "apos", "#123" or "#x7B";
// none for any other name and for numbers that are no Unicode scalar value (or NUL).
std::optional<char32_t> reference_character(std::string_view name);

// The raw text with every reference replaced by its character; none when a reference is
// unknown or an "&" opens none.
std::optional<std::string> decode_references(std::string_view raw);

// "unterminated comment at byte 12" and the like: the message and the offset.
std::string describe_error(const Event& error);

}  // namespace marrowleaf::base::xml
