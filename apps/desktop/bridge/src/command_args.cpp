// The argument readers of the commands.
#include "command_args.h"

#include <limits>

#include <fmt/format.h>

#include "bridge/codecs/args_read.h"
#include "bridge/codecs/settings_read.h"
#include "model/read.h"

namespace marrowleaf::desktop {

namespace {
using model::ReadMode;
}  // namespace

// Turns one command's JSON arguments into typed values. The readers find their member through
// required(), check or convert it, and report a bad one through invalid(); both throw
// ShellFailure, so a reader that returns has a value of the right form. Only nullable_text looks
// its key up itself, because there a missing key is allowed. ops() is the one reader that changes
// the arguments, and doc() hands its text to parse_doc_id.
const model::json::Value& CommandArgs::required(const char* key) const {
  const model::json::Value* v = args_.is_object() ? args_.find(key) : nullptr;
  if (v == nullptr) throw ShellFailure{fmt::format("command {} missing required key {}", command_, key)};
  return *v;
}

// Never returns, so callers use the value after their check without an else branch, and the switch
// in f32 needs no return after its default case.
void CommandArgs::invalid(const char* key, const std::string& message) const {
  throw ShellFailure{fmt::format("invalid args `{}` for command `{}`: {}", key, command_, message)};
}

std::string CommandArgs::text(const char* key) const {
  const auto& v = required(key);
  if (!v.is_string()) invalid(key, argument_message(model::invalid_type(v, "a string")));
  return v.as_string();
}

// A path names a file wherever the program started unless it is absolute; a NUL would cut it.
std::string CommandArgs::path(const char* key) const {
  // A missing key or a value that is no string has already thrown here; only the content is left
  // to check.
  std::string p = text(key);
  if (p.empty() || p.front() != '/' || p.find('\0') != std::string::npos)
    invalid(key, model::invalid_value(model::describe(model::json::Value(p)), "an absolute path"));
  return p;
}

bool CommandArgs::boolean(const char* key) const {
  const auto& v = required(key);
  if (!v.is_bool()) invalid(key, argument_message(model::invalid_type(v, "a boolean")));
  return v.as_bool();
}

// Narrowed like a cast: beyond the float range the value becomes infinite.
float CommandArgs::f32(const char* key) const {
  const auto& v = required(key);
  // Whole numbers are taken as well as fractions: 2 and 2.0 both give 2.0f.
  switch (v.kind()) {
    case model::json::Kind::Unsigned: return static_cast<float>(v.as_unsigned());
    case model::json::Kind::Negative: return static_cast<float>(v.as_negative());
    case model::json::Kind::Float: {
      // From FLT_MAX plus half its last step on, the nearest float is infinity.
      const double d = v.as_float();
      // Decided before the cast because the language alone promises no result for a double outside
      // the float range. 1e39 gives infinity here, while 3e38 goes on to the cast.
      if (d >= 0x1.ffffffp+127) return std::numeric_limits<float>::infinity();
      if (d <= -0x1.ffffffp+127) return -std::numeric_limits<float>::infinity();
      return static_cast<float>(d);
    }
    default: invalid(key, argument_message(model::invalid_type(v, "f32")));
  }
}

std::uint64_t CommandArgs::index(const char* key) const {
  const auto& v = required(key);
  std::uint64_t out = 0;
  if (auto s = model::read_value(v, out, ReadMode::Tree); !s) invalid(key, argument_message(s.error()));
  return out;
}

std::optional<std::string> CommandArgs::nullable_text(const char* key) const {
  const model::json::Value* v = args_.is_object() ? args_.find(key) : nullptr;
  // A missing key and an explicit null mean the same; an empty string is still a text, and a
  // number is still an error.
  if (v == nullptr || v->is_null()) return std::nullopt;
  if (!v->is_string()) invalid(key, argument_message(model::invalid_type(*v, "a string")));
  return v->as_string();
}

app::BlockRef CommandArgs::block_ref(const char* key) const {
  auto r = read_arg_block_ref(required(key));
  // The reader's error text is passed on as it is, unlike the model's type errors, which go
  // through argument_message first.
  if (!r) invalid(key, r.error());
  return *r;
}

// Not const, since the operations are moved out of the arguments: read this key once, as a second
// call would find only what the move left.
std::vector<app::Op> CommandArgs::ops(const char* key) {
  // args_ is ours to take apart; required() only finds the member.
  auto r = read_parsed_ops(std::move(const_cast<model::json::Value&>(required(key))));
  if (!r) invalid(key, r.error());
  return std::move(r).value();
}

model::Metadata CommandArgs::metadata(const char* key) const {
  auto r = read_metadata_argument(required(key));
  if (!r) invalid(key, r.error());
  return std::move(r).value();
}

app::SettingsChange CommandArgs::settings_change(const char* key) const {
  auto r = read_settings_change(required(key));
  if (!r) invalid(key, r.error());
  return std::move(r).value();
}

app::Prefs CommandArgs::prefs(const char* key) const {
  auto r = read_prefs(required(key));
  if (!r) invalid(key, r.error());
  return std::move(r).value();
}

std::vector<std::uint64_t> CommandArgs::pages(const char* key) const {
  const auto& v = required(key);
  std::vector<std::uint64_t> out;
  if (auto s = model::read_value(v, out, ReadMode::Tree); !s) invalid(key, argument_message(s.error()));
  return out;
}

std::uint64_t CommandArgs::doc(const char* key) const {
  const auto& v = required(key);
  // The id must come as a string of hexadecimal digits; a JSON number is refused even when it is
  // whole.
  if (!v.is_string()) invalid(key, argument_message(model::invalid_type(v, "a string")));
  std::uint64_t out = 0;
  if (auto failure = parse_doc_id(v.as_string(), out)) invalid(key, *failure);
  return out;
}

// Reads hexadecimal digits of either case, without a prefix: "1f" goes from 1 to 1 * 16 + 15 = 31,
// while "0x1f" fails at the x. An empty optional means success, and out is written only then.
std::optional<std::string> parse_doc_id(std::string_view text, std::uint64_t& out) {
  if (text.empty()) return "cannot parse integer from empty string";
  // One plus sign is dropped. "+" alone is then empty and gets the digit error, and "++1" fails at
  // its second sign.
  if (text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return "invalid digit found in string";
  std::uint64_t value = 0;
  for (char c : text) {
    unsigned digit = 0;
    if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
    else return "invalid digit found in string";
    // Tested before the shift, which would silently push the top four bits out. Sixteen f digits
    // still fit, a seventeenth does not; leading zeros do not count towards the limit.
    if (value > (UINT64_MAX >> 4)) return "number too large to fit in target type";
    value = (value << 4) | digit;
  }
  out = value;
  return std::nullopt;
}

}  // namespace marrowleaf::desktop
