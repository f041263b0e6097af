// JSON text: the parser with its exact messages and positions, and the one serialiser (Writer)
// that writes pretty or compact text into a sink: a text buffer, a SipHash-1-3 stream or a byte
// counter, so that text, hash and size always follow the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/siphash.h"
#include "model/json.h"

namespace marrowleaf::model::json {

// A line (from 1) and a column (bytes within the line, from 1).
struct Position {
  std::size_t line = 0;
  std::size_t column = 0;
  bool operator==(const Position&) const = default;
};

struct ParseError {
  std::string message;
  std::size_t line = 0;
  std::size_t column = 0;
  // "message at line L column C"
  std::string text() const;
  bool operator==(const ParseError&) const = default;
};

// The most levels of arrays and objects that parsed text may nest; more are refused with
// "recursion limit exceeded", so readers of parsed trees need not measure them again.
inline constexpr std::size_t kMaxParseDepth = 127;

// JSON text (UTF-8, no byte order mark) to a value tree. At most kMaxParseDepth levels of
// arrays and objects; a key repeated in an object keeps its last value.
Result<Value, ParseError> parse(std::string_view text);
// The same, refusing a text whose tree would hold more than about `memory_limit` bytes (its
// values, map members and long strings counted as they are read) with kTreeTooLarge.
Result<Value, ParseError> parse(std::string_view text, std::uint64_t memory_limit);
inline constexpr std::string_view kTreeTooLarge = "the value tree would take more memory than allowed";

// Pretty text: two-space indentation, "{}" and "[]" for empty containers, no final line feed.
std::string to_pretty(const Value& value);
// Compact text: the same tokens without white space.
std::string to_compact(const Value& value);

// --- Ordered, positioned parse --------------------------------------------------------------

// A value as it stands in the text: object members in document order, repeated keys kept,
// with the byte offsets of every node. For records read directly from their text.
struct Member;
struct Node {
  Kind kind = Kind::Null;
  Value scalar;                 // null, booleans, numbers and strings; Null for containers
  std::vector<Node> items;      // elements of an array
  std::vector<Member> members;  // members of an object, in document order
  std::size_t start = 0;        // offset of the value's first byte
  std::size_t end = 0;          // offset after its last byte

  // The value tree of this node (a repeated key keeps its last value).
  Value to_value() const;
};

struct Member {
  std::string key;
  std::size_t key_start = 0;  // offset of the key's opening quotation mark
  std::size_t key_end = 0;    // offset after its closing quotation mark
  Node value;
};

class Document {
 public:
  Node root;
  // The line and column that parse() reports for an error found once `index` bytes of the
  // text have been read: the column of byte index - 1 (0 right after a line feed), capped at
  // the end of the text. A record error takes the index where reading stood when it arose:
  // a repeated key its key_end, a missing member the object's end, a scalar of the wrong kind
  // its end, an array or object of the wrong kind its start.
  Position position(std::size_t index) const;

 private:
  friend Result<Document, ParseError> parse_document(std::string_view text);
  std::size_t size_ = 0;
  std::vector<std::size_t> line_starts_;  // offsets after each line feed
};

// Same syntax, limits and messages as parse().
Result<Document, ParseError> parse_document(std::string_view text);

// --- Serialisation --------------------------------------------------------------------------

class Sink {
 public:
  virtual ~Sink() = default;
  virtual void write(std::string_view bytes) = 0;
};

class StringSink final : public Sink {
 public:
  StringSink() = default;
  explicit StringSink(std::size_t reserve) { text_.reserve(reserve); }
  void write(std::string_view bytes) override { text_.append(bytes); }
  const std::string& str() const& { return text_; }
  std::string take() { return std::move(text_); }

 private:
  std::string text_;
};

// SipHash-1-3 with the zero key over everything written.
class HashSink final : public Sink {
 public:
  void write(std::string_view bytes) override { hash_.update(bytes); }
  std::uint64_t finish() const { return hash_.finish(); }

 private:
  base::SipHash13 hash_;
};

class CountSink final : public Sink {
 public:
  void write(std::string_view bytes) override { count_ += bytes.size(); }
  std::uint64_t count() const { return count_; }

 private:
  std::uint64_t count_ = 0;
};

// The one serialiser. Records write themselves through it, member by member; it places the
// commas, line breaks and indentation, keeps empty containers as "{}" and "[]", escapes strings
// and lays out numbers. Output is buffered and reaches the sink when the buffer fills, when a
// top-level value is complete, on flush() and on destruction.
class Writer {
 public:
  Writer(Sink& sink, bool pretty);
  ~Writer();
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  void begin_object();
  void end_object();
  void begin_array();
  void end_array();
  // A member's key; the member's value follows with the next call.
  void key(std::string_view key);

  void null();
  void boolean(bool b);
  void number(std::uint64_t u);
  void number(std::int64_t i);
  void number(unsigned u) { number(static_cast<std::uint64_t>(u)); }
  void number(int i) { number(static_cast<std::int64_t>(i)); }
  void number_f64(double f);
  void number_f32(float f);
  void string(std::string_view s);
  // A whole value tree, objects in their byte order of keys.
  void value(const Value& v);

  void flush();

 private:
  void separate();
  void close(char bracket);
  void put(char c) {
    if (used_ == kBufferSize) flush();
    buffer_[used_++] = c;
  }
  void put(const char* p, std::size_t n);
  void newline_indent(std::size_t depth);
  void write_string(std::string_view s);
  void done_value() {
    if (depth_ == 0) flush();
  }

  static constexpr std::size_t kBufferSize = 8192;
  Sink& sink_;
  bool pretty_;
  bool after_key_ = false;
  std::size_t depth_ = 0;
  std::string empty_;  // per open container: 1 while it has no member or element yet
  std::size_t used_ = 0;
  char buffer_[kBufferSize];
};

}  // namespace marrowleaf::model::json
