// The Writer: pretty and compact JSON text into any sink, with the escapes and number layout
// that every text, hash and size of the model shares.
#include "model/json_text.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cstring>

#include "base/number_format.h"

namespace marrowleaf::model::json {

namespace {

// What a byte becomes inside a string: 0 unchanged, 'u' a \u00xx escape, else the letter of
// its two-character escape.
constexpr auto kEscapes = [] {
  struct Table {
    char e[256] = {};
  } t;
  // Order matters: the whole control range gets 'u' first, then the assignments below overwrite
  // the five that have a short form. So 0x0A ends as 'n' while 0x01 stays 'u'. Bytes from 0x80 up
  // keep 0, so UTF-8 sequences pass through unchanged.
  for (int c = 0; c < 0x20; ++c) t.e[c] = 'u';
  t.e[static_cast<unsigned char>('\b')] = 'b';
  t.e[static_cast<unsigned char>('\t')] = 't';
  t.e[static_cast<unsigned char>('\n')] = 'n';
  t.e[static_cast<unsigned char>('\f')] = 'f';
  t.e[static_cast<unsigned char>('\r')] = 'r';
  t.e[static_cast<unsigned char>('"')] = '"';
  t.e[static_cast<unsigned char>('\\')] = '\\';
  return t;
}();

constexpr char kSpaces[] =
    "                                                                                ";

}  // namespace

Writer::Writer(Sink& sink, bool pretty) : sink_(sink), pretty_(pretty) {}

// Text may still sit in the buffer until this runs, so the sink has to outlive the writer, and its
// content is complete only after the writer is destroyed or flushed.
Writer::~Writer() { flush(); }

void Writer::flush() {
  if (used_ > 0) {
    sink_.write(std::string_view(buffer_, used_));
    used_ = 0;
  }
}

void Writer::put(const char* p, std::size_t n) {
  // used_ never exceeds kBufferSize, so the subtraction cannot wrap. Comparing used_ + n instead
  // could overflow for a huge n.
  if (n <= kBufferSize - used_) {
    std::memcpy(buffer_ + used_, p, n);
    used_ += n;
    return;
  }
  // The buffered bytes are older than p, so they must reach the sink first, above all when p goes
  // there directly.
  flush();
  // A piece that would fill the whole buffer skips it and saves a copy; a smaller one starts the
  // emptied buffer.
  if (n >= kBufferSize) {
    sink_.write(std::string_view(p, n));
  } else {
    std::memcpy(buffer_, p, n);
    used_ = n;
  }
}

void Writer::newline_indent(std::size_t depth) {
  put('\n');
  std::size_t n = 2 * depth;
  while (n > 0) {
    // sizeof counts the terminating NUL, which must not be written. An indent longer than the
    // literal goes out in several pieces.
    std::size_t k = std::min(n, sizeof kSpaces - 1);
    put(kSpaces, k);
    n -= k;
  }
}

// Before a value or a key: the comma and line break that separate it from the previous one.
void Writer::separate() {
  // key() has already written the comma and line break for this member, so its value only clears
  // the flag.
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (depth_ == 0) return;
  // A reference into the stack entry of the innermost open container: it is 1 until the first
  // member arrives, and clearing it here makes later members write a comma. For [1,2] the 1 clears
  // the flag and the 2 finds it cleared and puts ','.
  char& empty = empty_.back();
  if (empty) {
    empty = 0;
  } else {
    put(',');
  }
  if (pretty_) newline_indent(depth_);
}

void Writer::begin_object() {
  // Must run before the push: the new object is itself a member of the enclosing container, whose
  // flag has to be the one tested and cleared.
  separate();
  put('{');
  ++depth_;
  empty_.push_back(1);
}

void Writer::begin_array() {
  separate();
  put('[');
  ++depth_;
  empty_.push_back(1);
}

void Writer::close(char bracket) {
  // Each close needs a matching begin, and a key may not be left without its value.
  assert(!empty_.empty() && !after_key_);
  bool empty = empty_.back();
  empty_.pop_back();
  --depth_;
  // The depth is already lowered, so the bracket lines up with the line that opened the container.
  // An empty container stays on one line as [] or {} even in pretty form.
  if (!empty && pretty_) newline_indent(depth_);
  put(bracket);
  done_value();
}

void Writer::end_object() { close('}'); }
void Writer::end_array() { close(']'); }

void Writer::key(std::string_view k) {
  separate();
  write_string(k);
  if (pretty_) {
    put(": ", 2);
  } else {
    put(':');
  }
  // Makes the next separate() skip its comma, so exactly one value has to follow each key.
  after_key_ = true;
}

void Writer::null() {
  separate();
  put("null", 4);
  done_value();
}

void Writer::boolean(bool b) {
  separate();
  if (b) {
    put("true", 4);
  } else {
    put("false", 5);
  }
  done_value();
}

void Writer::number(std::uint64_t u) {
  separate();
  // The longest 64-bit integers take 20 characters, sign included, so to_chars cannot run out of
  // room and its error code is not looked at.
  char buf[24];
  char* end = std::to_chars(buf, buf + sizeof buf, u).ptr;
  put(buf, static_cast<std::size_t>(end - buf));
  done_value();
}

void Writer::number(std::int64_t i) {
  separate();
  char buf[24];
  char* end = std::to_chars(buf, buf + sizeof buf, i).ptr;
  put(buf, static_cast<std::size_t>(end - buf));
  done_value();
}

void Writer::number_f64(double f) {
  separate();
  char buf[base::kMaxFloatText];
  char* end = base::write_f64(f, buf);
  put(buf, static_cast<std::size_t>(end - buf));
  done_value();
}

void Writer::number_f32(float f) {
  separate();
  char buf[base::kMaxFloatText];
  char* end = base::write_f32(f, buf);
  put(buf, static_cast<std::size_t>(end - buf));
  done_value();
}

void Writer::string(std::string_view s) {
  separate();
  write_string(s);
  done_value();
}

void Writer::write_string(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  std::size_t n = s.size();
  put('"');
  // Start of the bytes not yet written. Unescaped stretches go out in one put: for a"b the quote
  // at index 1 first writes a, then the escape, sets run to 2, and the put after the loop writes
  // b.
  std::size_t run = 0;
  for (std::size_t k = 0; k < n; ++k) {
    char e = kEscapes.e[p[k]];
    if (e == 0) continue;
    put(s.data() + run, k - run);
    run = k + 1;
    if (e == 'u') {
      static constexpr char hex[] = "0123456789abcdef";
      char u[6] = {'\\', 'u', '0', '0', hex[p[k] >> 4], hex[p[k] & 15]};
      put(u, 6);
    } else {
      char two[2] = {'\\', e};
      put(two, 2);
    }
  }
  put(s.data() + run, n - run);
  put('"');
}

// Recurses once per nesting level, so stack use grows with the depth of the tree.
void Writer::value(const Value& v) {
  switch (v.kind()) {
    case Kind::Null: null(); break;
    case Kind::Bool: boolean(v.as_bool()); break;
    case Kind::Unsigned: number(v.as_unsigned()); break;
    case Kind::Negative: number(v.as_negative()); break;
    case Kind::Float: number_f64(v.as_float()); break;
    case Kind::String: string(v.as_string()); break;
    case Kind::Array:
      begin_array();
      for (const Value& e : v.as_array()) value(e);
      end_array();
      break;
    case Kind::Object:
      begin_object();
      for (const auto& [k, e] : v.as_object()) {
        key(k);
        value(e);
      }
      end_object();
      break;
  }
}

std::string to_pretty(const Value& v) {
  StringSink sink;
  {
    // The inner scope ends the writer, whose destructor flushes, before take() collects the text;
    // without it the last buffered part would be missing.
    Writer w(sink, true);
    w.value(v);
  }
  return sink.take();
}

std::string to_compact(const Value& v) {
  StringSink sink;
  {
    Writer w(sink, false);
    w.value(v);
  }
  return sink.take();
}

}  // namespace marrowleaf::model::json
