// Developer commands of the model's text functions: the table grid, typographic punctuation,
// lead-in spans, language tags and ISBN checks. A TEXT that starts with "--" follows a lone "--".
#include <iostream>

#include "base/unicode.h"
#include "command.h"
#include "model/book_json.h"
#include "model/isbn.h"
#include "model/json.h"
#include "model/json_text.h"
#include "model/lang.h"
#include "model/table.h"
#include "model/text.h"

namespace marrowleaf::dev {
namespace {

namespace json = model::json;

// The options before a lone "--" (or all arguments), and the single TEXT.
struct TextArgs {
  // Built from the arguments before the TEXT, so a command reads its options without seeing the
  // TEXT among them.
  ArgReader options;
  std::string text;
};

// Splits off the TEXT: the one argument after "--", or else the last argument.
std::optional<TextArgs> text_args(const Args& args) {
  // With no lone "--", this copy of all arguments stands, and the TEXT is taken off its end below.
  Args before = args;
  Args after;
  // The search stops at the first lone "--", so a later one belongs to the TEXT side: the
  // arguments "--" "--" give the TEXT "--".
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--") {
      before.assign(args.begin(), args.begin() + static_cast<std::ptrdiff_t>(i));
      after.assign(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
      break;
    }
  }
  if (after.empty()) {
    if (before.empty()) return std::nullopt;
    after.push_back(before.back());
    before.pop_back();
    // Without the separator, a last argument such as "--spaced" is more likely an option with the
    // TEXT forgotten than the TEXT itself, so it is refused.
    if (after[0].rfind("--", 0) == 0) return std::nullopt;
  }
  // Two or more arguments after "--", such as an unquoted phrase, are refused and not joined.
  // Extra words without "--" stay in the options and are caught by only_text.
  if (after.size() != 1) return std::nullopt;
  return TextArgs{ArgReader(before), after[0]};
}

// True when nothing but the TEXT is left.
bool only_text(const ArgReader& options) {
  // The commands with options read them before this check, so that only unexpected arguments
  // remain. An empty result of positional() counts as a failure as well.
  auto rest = options.positional();
  return rest && rest->empty();
}

// Gives the character as a UTF-8 string, so U+00E4 becomes the two bytes C3 A4, and null when
// there is no character.
json::Value character_value(std::optional<char32_t> c) {
  if (!c) return json::Value(nullptr);
  std::string s;
  base::unicode::append_utf8(s, *c);
  return json::Value(std::move(s));
}

// Null keeps "no value" apart from an empty string in the output.
json::Value optional_text(const std::optional<std::string>& s) {
  return s ? json::Value(*s) : json::Value(nullptr);
}

// The state is filled from --previous, passed to smart_punctuation and printed afterwards, so one
// call shows both the text and what the next run would start from.
int smart(const Args& args) {
  auto parsed = text_args(args);
  if (!parsed) return usage_error("smart");
  auto style_name = parsed->options.option("style");
  const bool spaced = parsed->options.flag("spaced");
  auto previous = parsed->options.option("previous");
  if (!style_name || !only_text(parsed->options)) return usage_error("smart");
  // A copy of the chosen constant, so --spaced can change it below without touching the shared
  // style.
  model::QuoteStyle style;
  if (*style_name == "default") {
    style = model::kQuotesDefault;
  } else if (*style_name == "german") {
    style = model::kQuotesGerman;
  } else if (*style_name == "guillemets") {
    style = model::kQuotesGermanGuillemets;
  } else {
    return usage_error("smart");
  }
  if (spaced) style.spaced_dashes = true;
  model::QuoteState state;
  if (previous) {
    // Checked before decoding, which would otherwise start at offset 0 of a string with no bytes.
    if (previous->empty()) return usage_error("smart");
    const base::unicode::Utf8Char c = base::unicode::decode_utf8(*previous, 0);
    // The first code point must fill the whole argument. An "e" followed by a combining accent has
    // 3 bytes but a first code point of length 1, so it is refused.
    if (c.length != previous->size()) return usage_error("smart");
    state.previous = c.code_point;
  }
  std::string out = model::smart_punctuation(parsed->text, state, style);
  json::Object result;
  result["text"] = json::Value(std::move(out));
  // Read after the call, as are the two flags below, so they describe the end of the TEXT and not
  // the --previous that was given.
  result["previous"] = character_value(state.previous);
  result["in_single"] = json::Value(state.in_single);
  result["in_double"] = json::Value(state.in_double);
  std::cout << json::to_pretty(json::Value(std::move(result))) << "\n";
  return kOk;
}

int typographic(const Args& args) {
  auto parsed = text_args(args);
  if (!parsed) return usage_error("typographic");
  auto lang = parsed->options.option("lang");
  if (!lang || !only_text(parsed->options)) return usage_error("typographic");
  // The style follows the primary language; the language goes to the function as given.
  const model::QuoteStyle& style =
      model::primary_language(*lang) == "de" ? model::kQuotesGerman : model::kQuotesDefault;
  // A fresh state: the TEXT is handled as the start of a run, and the state left afterwards is
  // dropped.
  model::QuoteState state;
  std::cout << model::typographic_text(parsed->text, state, *lang, style) << "\n";
  return kOk;
}

// Finding no span is a valid answer, printed as null with a success status; only wrong arguments
// are an error.
int lead_in(const Args& args) {
  auto parsed = text_args(args);
  if (!parsed || !only_text(parsed->options)) return usage_error("lead-in");
  const auto span = model::lead_in_span(parsed->text);
  if (!span) {
    std::cout << "null\n";
    return kOk;
  }
  json::Object result;
  result["initial_end"] = json::Value(static_cast<std::uint64_t>(span->initial_end));
  result["lead_in_end"] = json::Value(static_cast<std::uint64_t>(span->lead_in_end));
  // Both strings start at byte 0, so the lead-in includes the initial. With ends 1 and 9, "The
  // quick fox" gives "T" and "The quick".
  result["initial"] = json::Value(parsed->text.substr(0, span->initial_end));
  result["lead_in"] = json::Value(parsed->text.substr(0, span->lead_in_end));
  std::cout << json::to_pretty(json::Value(std::move(result))) << "\n";
  return kOk;
}

// Runs three model functions on the same unchanged TEXT. Only "normalized" can be null; the other
// two always give a string.
int lang(const Args& args) {
  auto parsed = text_args(args);
  if (!parsed || !only_text(parsed->options)) return usage_error("lang");
  json::Object result;
  result["normalized"] = optional_text(model::normalize_lang(parsed->text));
  result["primary"] = json::Value(model::primary_language(parsed->text));
  result["or_english"] = json::Value(model::lang_or_english(parsed->text));
  std::cout << json::to_pretty(json::Value(std::move(result))) << "\n";
  return kOk;
}

// A rejected ISBN still ends with kOk, so a script has to compare the printed word, not the exit
// status.
int isbn(const Args& args) {
  auto parsed = text_args(args);
  if (!parsed || !only_text(parsed->options)) return usage_error("isbn");
  std::cout << model::normalize_isbn(parsed->text).value_or("invalid") << "\n";
  return kOk;
}

// Left is the default branch, so any alignment other than center and right also prints as "left".
const char* align_word(model::Align align) {
  switch (align) {
    case model::Align::Center: return "center";
    case model::Align::Right: return "right";
    default: return "left";
  }
}

// Cells are written as one flat list in the grid's own order; a reader places them by row, column
// and spans, not by their position in the array.
json::Value grid_json(const model::TableGrid& grid) {
  json::Array aligns;
  for (model::Align a : grid.column_aligns) aligns.emplace_back(align_word(a));
  json::Array cells;
  for (const model::GridCell& g : grid.cells) {
    json::Object cell;
    cell["row"] = json::Value(g.row);
    cell["column"] = json::Value(g.column);
    cell["rowspan"] = json::Value(g.rowspan);
    cell["colspan"] = json::Value(g.colspan);
    cell["align"] = json::Value(align_word(g.align));
    // The source pair becomes a two-element array, and a cell without one gets null, so the key is
    // present in each cell.
    cell["source"] = g.source ? json::Value(json::Array{json::Value(g.source->first), json::Value(g.source->second)})
                              : json::Value(nullptr);
    json::Array fragments;
    // Fragments are held as pointers, and only their plain text is written, so inline formatting
    // does not show in this output.
    for (const auto* f : g.fragments) fragments.emplace_back(model::plain_text(*f));
    cell["fragments"] = json::Value(std::move(fragments));
    cell["blank"] = json::Value(model::cell_is_blank(g));
    cells.emplace_back(std::move(cell));
  }
  json::Object out;
  out["column_count"] = json::Value(grid.column_count);
  out["row_count"] = json::Value(grid.row_count);
  out["header_rows"] = json::Value(grid.header_rows);
  out["column_aligns"] = json::Value(std::move(aligns));
  out["cells"] = json::Value(std::move(cells));
  return json::Value(std::move(out));
}

// A table block's JSON, or a table's members alone (the "type" is then added).
int grid(const Args& args) {
  // Takes a file path and no options, so the arguments are counted directly and text_args is not
  // used.
  if (args.size() != 1) return usage_error("grid");
  auto bytes = read_file(args[0]);
  if (!bytes) return kFailed;
  auto parsed = json::parse(*bytes);
  if (!parsed) return fail(parsed.error().text());
  json::Value value = std::move(parsed).value();
  // Has to come before as_object() below, which needs an object.
  if (!value.is_object()) return fail("not a table: the JSON is not an object");
  // Added only when absent. A block of another type keeps its own type and is turned away by the
  // get_if check further down.
  if (!value.find("type")) value.as_object()["type"] = json::Value("table");
  // read_blocks takes an array, so the object is wrapped as its single element and taken back with
  // front().
  auto blocks = model::read_blocks(json::Value(json::Array{std::move(value)}));
  if (!blocks) return fail(blocks.error());
  // Points into blocks, which must stay alive until the grid has been printed.
  const model::Table* table = blocks->front().get_if<model::Table>();
  if (!table) return fail("not a table: the block's type is not \"table\"");
  std::cout << json::to_pretty(grid_json(model::table_grid(*table))) << "\n";
  return kOk;
}

// The name is the same word the function passes to usage_error, so a rename has to change both.
MLF_DEV_COMMAND("grid", "FILE",
                "a table's JSON (a table block, or its members alone) as its grid cells", grid);
MLF_DEV_COMMAND("smart", "--style default|german|guillemets [--spaced] [--previous C] TEXT",
                "quotation marks, apostrophes, dashes and ellipses of one text run, with the state after it",
                smart);
MLF_DEV_COMMAND("typographic", "--lang L TEXT",
                "typographic text of a language (German quotes and spaces for the primary language de)",
                typographic);
MLF_DEV_COMMAND("lead-in", "TEXT", "byte offsets of a paragraph's initial and lead-in words", lead_in);
// The function printing these three values reports an unusable tag as a null "normalized", not as
// a failure.
MLF_DEV_COMMAND("lang", "TEXT", "a language tag normalised, its primary language and the English fallback", lang);
MLF_DEV_COMMAND("isbn", "TEXT", "an ISBN without separators, or \"invalid\"", isbn);

}  // namespace
}  // namespace marrowleaf::dev
