// mlf-dev commands of the Typst literal writers: literals of texts, numbers and design values,
// word ranges, soft-hyphen insertion and the splitting of inline runs.
#include <charconv>
#include <iostream>

#include "command.h"
#include "json_args.h"
#include "model/book_json.h"
#include "model/json_text.h"
#include "typeset/design.h"
#include "typeset/literals.h"
#include "typeset/main_file.h"
#include "typeset/theme.h"

namespace marrowleaf::dev {
namespace {

namespace json = model::json;
using namespace marrowleaf::typeset;

// The whole text must be the number: "1.5pt" stops at the p, so the end pointer differs and the
// result is nullopt. Empty text, a leading space or plus sign, and values out of range are refused
// too.
std::optional<double> parse_double(const std::string& text) {
  double v = 0;
  auto res = std::from_chars(text.data(), text.data() + text.size(), v);
  if (res.ec != std::errc() || res.ptr != text.data() + text.size()) return std::nullopt;
  return v;
}

// T sets the range: "-1" is read as std::int64_t but refused as std::size_t, and a value too large
// for T is refused instead of wrapping.
template <typename T>
std::optional<T> parse_whole(const std::string& text) {
  T v = 0;
  auto res = std::from_chars(text.data(), text.data() + text.size(), v);
  if (res.ec != std::errc() || res.ptr != text.data() + text.size()) return std::nullopt;
  return v;
}

// The stored value is JSON, so a text value needs its own JSON quotes inside the argument. It is
// checked against the parameter definition of the theme "classic" before it becomes a literal.
int param_literal(const std::string& name, const std::string& stored) {
  auto value = json::parse(stored);
  if (!value) return fail(value.error().text());
  auto themes = built_in_themes();
  if (!themes) return fail(themes.error().display());
  const Theme* classic = find_theme(*themes, "classic");
  // A missing theme leaves def null just as an unknown name does, so one check covers both.
  const ParamDef* def = classic ? find_def(classic->manifest.params, name) : nullptr;
  if (!def) return fail("no parameter " + name);
  const ValueOutcome outcome = value_from_json(*def, *value);
  if (!outcome.value) return fail("invalid value for " + name);
  std::cout << typst_value(*outcome.value) << "\n";
  return kOk;
}

// Each branch tests the kind together with its argument count, so a known kind with a wrong count
// falls through to the usage error. Except for param, the branches fill out and share the print at
// the end.
int typst_literal(const Args& args) {
  if (args.empty()) return usage_error("typst-literal");
  const std::string& kind = args[0];
  const std::size_t n = args.size();
  std::string out;
  if (kind == "string" && n == 2) {
    out = typst_string(args[1]);
  } else if (kind == "array") {
    // Skips the kind itself; with no items this makes an empty array, which is allowed.
    out = typst_array(std::vector<std::string>(args.begin() + 1, args.end()));
  } else if (kind == "int" && n == 2) {
    auto v = parse_whole<std::int64_t>(args[1]);
    if (!v) return usage_error("typst-literal");
    out = integer_text(*v);
  } else if (kind == "number" && n == 2) {
    auto v = parse_double(args[1]);
    if (!v) return usage_error("typst-literal");
    out = typst_value(NumberValue{*v});
  } else if (kind == "length" && n == 3) {
    auto v = parse_double(args[1]);
    auto unit = unit_from_name(args[2]);
    if (!v || !unit) return usage_error("typst-literal");
    out = typst_value(LengthValue{*v, *unit});
  } else if (kind == "colour" && n == 2) {
    out = typst_value(ColourValue{args[1]});
  } else if (kind == "picture" && n == 2) {
    out = picture_read(args[1]);
  } else if (kind == "param" && n == 3) {
    // Returns directly because param_literal prints its own result and has its own failure status.
    return param_literal(args[1], args[2]);
  } else {
    return usage_error("typst-literal");
  }
  std::cout << out << "\n";
  return kOk;
}

int word_ranges_command(const Args& args) {
  if (args.size() != 1) return usage_error("word-ranges");
  std::string out = "[";
  for (const auto& [start, end] : word_ranges(args[0])) {
    // The text starts as a single bracket, so a longer one already holds a pair and needs a
    // separator. The pairs 0,5 and 6,11 give [[0, 5], [6, 11]].
    if (out.size() > 1) out += ", ";
    out += "[" + std::to_string(start) + ", " + std::to_string(end) + "]";
  }
  std::cout << out << "]\n";
  return kOk;
}

// BASE is required but offsets are not. All numbers are parsed before anything is printed, so one
// bad offset gives the usage error and no partial text.
int soft_hyphens(const Args& args) {
  if (args.size() < 2) return usage_error("soft-hyphens");
  auto base = parse_whole<std::size_t>(args[1]);
  if (!base) return usage_error("soft-hyphens");
  std::vector<std::size_t> offsets;
  for (std::size_t i = 2; i < args.size(); ++i) {
    auto offset = parse_whole<std::size_t>(args[i]);
    if (!offset) return usage_error("soft-hyphens");
    offsets.push_back(*offset);
  }
  std::cout << insert_soft_hyphens(args[0], *base, offsets) << "\n";
  return kOk;
}

// The count is checked before the file is read, so a bad N is reported as usage whatever the file
// holds.
int split_inlines_command(const Args& args) {
  if (args.size() != 2) return usage_error("split-inlines");
  auto n = parse_whole<std::uint64_t>(args[1]);
  if (!n) return usage_error("split-inlines");
  // read_json_arg reports its failure through status, which is passed on unchanged when there is
  // no value.
  int status = kOk;
  auto value = read_json_arg("split-inlines", Args{args[0]}, status);
  if (!value) return status;
  auto runs = model::read_inlines(*value);
  if (!runs) return fail(runs.error());
  auto [head, tail] = split_inlines(*runs, *n);
  json::StringSink sink;
  {
    // The writer lives in its own block so that it is gone before the sink is read. A failed write
    // returns from inside, with nothing printed.
    json::Writer w(sink, true);
    w.begin_object();
    w.key("head");
    if (auto s = model::write_inlines(w, head); !s) return fail(s.error());
    w.key("tail");
    if (auto s = model::write_inlines(w, tail); !s) return fail(s.error());
    w.end_object();
  }
  std::cout << sink.str() << "\n";
  return kOk;
}

}  // namespace

// The command name is repeated in the handler's usage_error calls, so a rename has to change both.
MLF_DEV_COMMAND("typst-literal",
                "string TEXT | array [ITEM...] | int N | number X | length X pt|mm|em|percent | colour TEXT | "
                "picture NAME | param NAME VALUE-JSON",
                "print a Typst literal", typst_literal);
MLF_DEV_COMMAND("word-ranges", "TEXT", "byte ranges of the words of a text, as [[start, end], ...]",
                word_ranges_command);
MLF_DEV_COMMAND("soft-hyphens", "TEXT BASE [OFFSET...]", "the text with soft hyphens put in at the offsets",
                soft_hyphens);
MLF_DEV_COMMAND("split-inlines", "RUNS.json N", "split runs after N characters: {\"head\", \"tail\"}",
                split_inlines_command);

}  // namespace marrowleaf::dev
