// parse(): JSON text to a value tree, and the messages and positions of its errors.
#include "model/json_text.h"

#include <algorithm>
#include <type_traits>
#include <utility>
#include <vector>

#include "json_scan.h"

namespace marrowleaf::model::json {

namespace detail {

std::string_view message(Code code) {
  switch (code) {
    case Code::EofList: return "EOF while parsing a list";
    case Code::EofObject: return "EOF while parsing an object";
    case Code::EofString: return "EOF while parsing a string";
    case Code::EofValue: return "EOF while parsing a value";
    case Code::ExpectedColon: return "expected `:`";
    case Code::ExpectedListCommaOrEnd: return "expected `,` or `]`";
    case Code::ExpectedObjectCommaOrEnd: return "expected `,` or `}`";
    case Code::ExpectedIdent: return "expected ident";
    case Code::ExpectedValue: return "expected value";
    case Code::KeyMustBeString: return "key must be a string";
    case Code::InvalidEscape: return "invalid escape";
    case Code::InvalidNumber: return "invalid number";
    case Code::NumberOutOfRange: return "number out of range";
    case Code::InvalidUnicode: return "invalid unicode code point";
    case Code::ControlCharacter: return "control character (\\u0000-\\u001F) found while parsing a string";
    case Code::LoneLeadingSurrogate: return "lone leading surrogate in hex escape";
    case Code::UnexpectedEndOfHexEscape: return "unexpected end of hex escape";
    case Code::TrailingComma: return "trailing comma";
    case Code::TrailingCharacters: return "trailing characters";
    case Code::RecursionLimit: return "recursion limit exceeded";
    case Code::MemoryLimit: return kTreeTooLarge;
  }
  return "invalid JSON";
}

Position position_of_index(std::string_view text, std::size_t index) {
  index = std::min(index, text.size());
  std::string_view before = text.substr(0, index);
  std::size_t last_lf = before.rfind('\n');
  std::size_t line_start = last_lf == std::string_view::npos ? 0 : last_lf + 1;
  std::size_t lines = static_cast<std::size_t>(
      std::count(before.begin(), before.begin() + static_cast<std::ptrdiff_t>(line_start), '\n'));
  return {1 + lines, index - line_start};
}

ParseError make_error(std::string_view text, Code code, std::size_t index) {
  Position p = position_of_index(text, index);
  return ParseError{std::string(message(code)), p.line, p.column};
}

}  // namespace detail

std::string ParseError::text() const {
  return message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

namespace {

// The pending values move, never copy, when their stack grows.
static_assert(std::is_nothrow_move_constructible_v<Value>);

// Builds the tree bottom-up: values wait on one stack until their container closes, and are
// then moved into it in one go (arrays get their exact size, objects their keys). With a
// memory limit it counts what the tree will hold, and stops the scan once that passes it.
class ValueBuilder {
 public:
  explicit ValueBuilder(std::uint64_t limit = UINT64_MAX) : left_(limit) {}

  void null(std::size_t, std::size_t) { keep(values_.emplace_back()); }
  void boolean(bool b, std::size_t, std::size_t) { keep(values_.emplace_back(b)); }
  void unsigned_number(std::uint64_t u, std::size_t, std::size_t) { keep(values_.emplace_back(u)); }
  void negative_number(std::int64_t i, std::size_t, std::size_t) { keep(values_.emplace_back(i)); }
  void float_number(double f, std::size_t, std::size_t) { keep(values_.emplace_back(f)); }
  void string(std::string_view s, std::size_t, std::size_t) { keep(values_.emplace_back(std::string(s)), s.size()); }
  void begin_array(std::size_t) { open_.push_back({values_.size(), keys_.size()}); }
  void end_array(std::size_t) {
    std::size_t base = open_.back().values;
    open_.pop_back();
    Array a(std::make_move_iterator(values_.begin() + static_cast<std::ptrdiff_t>(base)),
            std::make_move_iterator(values_.end()));
    values_.resize(base);
    keep(values_.emplace_back(std::move(a)), 0, kBlock);
  }
  void begin_object(std::size_t) { open_.push_back({values_.size(), keys_.size()}); }
  void key(std::string_view k, std::size_t, std::size_t) {
    keys_.emplace_back(k);
    // A member of a map: its node (links and allocation) and its key.
    charge(kMemberNode + sizeof(std::string) + heap_text(k.size()));
  }
  void end_object(std::size_t) {
    auto [base, key_base] = open_.back();
    open_.pop_back();
    Object o;
    // Written text usually has its keys in order: each then goes to the end without a search.
    // A repeated key leaves its value untouched by try_emplace, and the last one is kept.
    for (std::size_t k = 0; k < values_.size() - base; ++k) {
      const std::size_t before = o.size();
      auto it = o.try_emplace(o.end(), std::move(keys_[key_base + k]), std::move(values_[base + k]));
      if (o.size() == before) it->second = std::move(values_[base + k]);
    }
    values_.resize(base);
    keys_.resize(key_base);
    keep(values_.emplace_back(std::move(o)));
  }

  Value take() { return std::move(values_.back()); }
  bool exhausted() const { return exhausted_; }

 private:
  static constexpr std::uint64_t kMemberNode = 48;
  static constexpr std::uint64_t kBlock = 16;  // what an allocation costs besides its bytes
  // A string longer than what it holds in place has a block of its own.
  static std::uint64_t heap_text(std::size_t size) { return size > 15 ? size + 17 : 0; }
  void charge(std::uint64_t bytes) {
    if (bytes > left_) {
      exhausted_ = true;
      left_ = 0;
    } else {
      left_ -= bytes;
    }
  }
  void keep(const Value&, std::size_t text = 0, std::uint64_t block = 0) {
    charge(sizeof(Value) + heap_text(text) + block);
  }

  std::uint64_t left_;
  bool exhausted_ = false;
  struct Open {
    std::size_t values;
    std::size_t keys;
  };
  std::vector<Value> values_;
  std::vector<std::string> keys_;
  std::vector<Open> open_;
};

}  // namespace

Result<Value, ParseError> parse(std::string_view text) { return parse(text, UINT64_MAX); }

Result<Value, ParseError> parse(std::string_view text, std::uint64_t memory_limit) {
  ValueBuilder builder(memory_limit);
  detail::Scanner<ValueBuilder> scanner(text, builder);
  if (!scanner.run()) return err(detail::make_error(text, scanner.code(), scanner.index()));
  // The last value may be the one that spent the limit.
  if (builder.exhausted()) return err(detail::make_error(text, detail::Code::MemoryLimit, text.size()));
  return builder.take();
}

}  // namespace marrowleaf::model::json
