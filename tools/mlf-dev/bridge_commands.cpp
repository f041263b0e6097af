// The command bridge from the command line: `codec-read` and `codec-write` show the argument
// readers and answer writers at work; `call` makes one command call as the window would.
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "app_api/autosave.h"
#include "bridge/codecs/answers_write.h"
#include "bridge/codecs/args_read.h"
#include "bridge/codecs/values_write.h"
#include "bridge/dispatch.h"
#include "command.h"
#include "json_args.h"
#include "model/book_json.h"
#include "model/json_text.h"
#include "model/print_target.h"
#include "model/read.h"
#include "model/record_read.h"
#include "typeset/design.h"

using namespace marrowleaf;
using namespace marrowleaf::dev;
namespace json = model::json;
using json::Writer;

namespace {

// --- Printing what was read ---------------------------------------------------------------

std::string compact(const std::function<Status<std::string>(Writer&)>& write, bool& ok) {
  // The result is either the JSON text or the error message, and ok says which; a caller must look
  // at ok before using the string. The writer's scope ends before the sink is emptied, so no
  // writer is left on it when its text is taken.
  json::StringSink sink;
  {
    Writer w(sink, false);
    auto s = write(w);
    ok = static_cast<bool>(s);
    if (!s) return s.error();
  }
  return sink.take();
}

// The put overloads write one value each and are picked by the static type of an op's field. They
// must stand above the optional template below: it finds them by ordinary lookup where it is
// defined, and argument-dependent lookup does not reach this unnamed namespace.
void put(Writer& w, std::uint64_t v) { w.number(v); }
void put(Writer& w, std::uint8_t v) { w.number(static_cast<std::uint64_t>(v)); }
void put(Writer& w, const std::string& v) { w.string(v); }
void put(Writer& w, const json::Value& v) { w.value(v); }
void put(Writer& w, const app::BlockRef& at) {
  w.begin_object();
  w.key("section");
  w.number(at.section);
  w.key("block");
  w.number(at.block);
  w.end_object();
}
void put(Writer& w, const std::vector<model::Inline>& runs) { (void)model::write_inlines(w, runs, 1); }
// Here and in the next three overloads the enum value indexes a name table, so each table must
// list its names in the order of the enumerators.
void put(Writer& w, model::SectionKind k) { w.string(model::kSectionKindNames[static_cast<std::size_t>(k)]); }
void put(Writer& w, model::Placement p) { w.string(model::kPlacementNames[static_cast<std::size_t>(p)]); }
void put(Writer& w, model::Side s) { w.string(model::kSideNames[static_cast<std::size_t>(s)]); }
void put(Writer& w, app::WrapForm f) { w.string(app::kWrapFormNames[static_cast<std::size_t>(f)]); }
void put(Writer& w, const model::Numbering& n) { desktop::write_numbering(w, n); }
void put(Writer& w, const model::Metadata& m) { (void)model::write_metadata(w, m, 1); }
// An empty optional is written as null instead of being left out, so the printed op shows each of
// its fields, including those the input did not set.
template <typename T>
void put(Writer& w, const std::optional<T>& v) {
  if (v)
    put(w, *v);
  else
    w.null();
}
// The general case: whatever put can write, as compact JSON. Blocks and ops have overloads of
// their own, which win over this template.
template <typename T>
std::string text_of(const T& v) {
  json::StringSink sink;
  {
    Writer w(sink, false);
    put(w, v);
  }
  return sink.take();
}
// A block as the book file writes it ("type" first): the list writer's text without brackets.
std::string text_of(const model::Block& block) {
  // The writer used here makes lists, so the block is written as a list of one and the outer
  // brackets are cut off: "[{...}]" of length n becomes the n - 2 characters from index 1. This
  // overload has to be declared before member(), which would not find it otherwise.
  json::StringSink sink;
  {
    Writer w(sink, false);
    (void)model::write_blocks(w, {block}, 1);
  }
  const std::string text = sink.take();
  return text.substr(1, text.size() - 2);
}
template <typename T>
void member(std::string& out, const char* key, const T& v) {
  // The comma comes first because a member always follows the "type" that text_of(const Op&) has
  // already written. The key goes through text_of as a std::string, which puts it in quotes.
  out += ',';
  out += text_of(std::string(key));
  out += ':';
  out += text_of(v);
}

using Op = app::Op;
// One fields overload for each kind of op, called through std::visit in text_of(const Op&); a new
// alternative in the variant will not compile until it has one. The comma operator runs the member
// calls from left to right, so the members print in the order written here.
void fields(std::string& w, const Op::MoveSection& o) { member(w, "from", o.from), member(w, "to", o.to); }
void fields(std::string& w, const Op::SplitSection& o) { member(w, "at", o.at), member(w, "title", o.title); }
void fields(std::string& w, const Op::MergeSections& o) { member(w, "section", o.section); }
void fields(std::string& w, const Op::MergeSectionsKeepTitle& o) {
  member(w, "section", o.section), member(w, "level", o.level);
}
void fields(std::string& w, const Op::SetBlockKind& o) { member(w, "at", o.at), member(w, "level", o.level); }
void fields(std::string& w, const Op::WrapBlocks& o) {
  member(w, "at", o.at), member(w, "count", o.count), member(w, "form", o.form);
}
void fields(std::string& w, const Op::EditNested& o) {
  member(w, "at", o.at), member(w, "child", o.child), member(w, "content", o.content);
}
void fields(std::string& w, const Op::SetSectionDesign& o) {
  member(w, "section", o.section), member(w, "name", o.name), member(w, "value", o.value);
}
void fields(std::string& w, const Op::SetKindDesign& o) {
  member(w, "kind", o.kind), member(w, "name", o.name), member(w, "value", o.value);
}
void fields(std::string& w, const Op::SetSectionKind& o) { member(w, "section", o.section), member(w, "kind", o.kind); }
void fields(std::string& w, const Op::SetSectionTitle& o) { member(w, "section", o.section), member(w, "title", o.title); }
void fields(std::string& w, const Op::SetSectionNumbering& o) {
  member(w, "section", o.section), member(w, "numbering", o.numbering);
}
void fields(std::string& w, const Op::EditParagraph& o) { member(w, "at", o.at), member(w, "content", o.content); }
void fields(std::string& w, const Op::EditTableCell& o) {
  member(w, "at", o.at), member(w, "row", o.row), member(w, "cell", o.cell), member(w, "content", o.content);
}
void fields(std::string& w, const Op::InsertBlock& o) { member(w, "at", o.at), member(w, "block", o.block); }
void fields(std::string& w, const Op::RemoveBlock& o) { member(w, "at", o.at); }
void fields(std::string& w, const Op::SetImage& o) {
  member(w, "at", o.at), member(w, "width", o.width), member(w, "placement", o.placement);
  member(w, "side", o.side), member(w, "alt", o.alt), member(w, "caption", o.caption);
}
void fields(std::string& w, const Op::SetMetadata& o) { member(w, "metadata", o.metadata); }


// The whole list with its brackets, which stay because here the list itself is the value, not a
// wrapper around one block.
std::string text_of(const std::vector<model::Block>& blocks) {
  json::StringSink sink;
  {
    Writer w(sink, false);
    (void)model::write_blocks(w, blocks);
  }
  return sink.take();
}
// The same list-of-one approach as for a block: the vector goes through the general template to
// the inline writer, and the brackets are cut off.
std::string text_of(const model::Inline& run) {
  const std::string text = text_of(std::vector<model::Inline>{run});
  return text.substr(1, text.size() - 2);
}
std::string text_of(const Op& op) {
  // The variant's index picks the tag, so kOpTags must follow the order of the alternatives. The
  // object is put together as text: this opens it with "type", fields() adds the members, each
  // with its leading comma, and the last line closes it.
  std::string out = "{\"type\":" + text_of(std::string(app::kOpTags[op.value.index()]));
  std::visit([&out](const auto& v) { fields(out, v); }, op.value);
  return out + "}";
}
std::string text_of(const std::vector<Op>& ops) {
  std::string out = "[";
  // A size above 1 means that something already follows the opening bracket, so the first op gets
  // no comma; an empty list prints [].
  for (const auto& op : ops) out += (out.size() > 1 ? "," : "") + text_of(op);
  return out + "]";
}

// Prints the value as the reader understood it, not the input text, so a comparison with the file
// shows what was read, defaulted or dropped.
template <typename T>
int print_read(const desktop::ReadResult<T>& result) {
  if (!result) return fail(result.error());
  std::cout << text_of(*result) << "\n";
  return kOk;
}

// The file is read before the kind is compared, so a file that cannot be read is reported even
// when the kind is unknown too.
int codec_read(const Args& args) {
  if (args.size() != 2) return usage_error("codec-read");
  const std::string& kind = args[0];
  int status = kOk;
  auto value = read_json_arg("codec-read", Args{args[1]}, status);
  if (!value) return status;
  if (kind == "op") return print_read(desktop::read_op(*value));
  if (kind == "ops") return print_read(desktop::read_ops(*value));
  if (kind == "block") return print_read(desktop::read_block(*value));
  if (kind == "blocks") return print_read(desktop::read_block_list(*value));
  if (kind == "inline") return print_read(desktop::read_inline(*value));
  if (kind == "inlines") return print_read(desktop::read_inline_list(*value));
  return usage_error("codec-read");
}

// --- Writing values -------------------------------------------------------------------------

std::optional<std::string> opt_string(const json::Value& v, const char* key) {
  // A missing member and one that is not a string both count as absent, so a wrong type in the
  // test input gives no error. The helpers below follow the same rule with 0, false or nullopt.
  const auto* m = v.find(key);
  if (m == nullptr || !m->is_string()) return std::nullopt;
  return m->as_string();
}

// A negative number or a fraction is not unsigned and so also gives 0.
std::uint64_t number(const json::Value& v, const char* key) {
  const auto* m = v.find(key);
  return m != nullptr && m->is_unsigned() ? m->as_unsigned() : 0;
}

bool flag(const json::Value& v, const char* key) {
  const auto* m = v.find(key);
  return m != nullptr && m->is_bool() && m->as_bool();
}

std::optional<float> opt_f32(const json::Value& v, const char* key) {
  const auto* m = v.find(key);
  if (m == nullptr || !m->is_number()) return std::nullopt;
  return static_cast<float>(m->as_double());
}

// For writers that can fail: the text is held back until the writer has succeeded, so a failure
// prints its message and no partial JSON on stdout.
int print_written(const std::function<Status<std::string>(Writer&)>& write) {
  bool ok = true;
  const std::string text = compact(write, ok);
  if (!ok) return fail(text);
  std::cout << text << "\n";
  return kOk;
}

// Receives the arguments with the word "settings" still in front, hence two positionals with the
// book at index 1.
int codec_write_settings(const Args& args) {
  ArgReader reader(args);
  const auto retailer = reader.option("retailer");
  const bool bleed = reader.flag("bleed");
  const auto rest = reader.positional();
  if (reader.bad() || !rest || rest->size() != 2) return usage_error("codec-write");
  int status = kOk;
  auto value = read_json_arg("codec-write", Args{(*rest)[1]}, status);
  if (!value) return status;
  auto book = model::read_book(*value);
  if (!book) return fail(book.error());
  app::Settings settings;
  settings.style = book->style;
  settings.target.bleed = bleed;
  if (retailer) {
    for (std::size_t i = 0; i < std::size(model::kRetailerNames); ++i)
      if (*retailer == model::kRetailerNames[i]) settings.target.retailer = static_cast<model::Retailer>(i);
    // The retailer is still empty here only if no table name matched. Unlike the options of the
    // book commands, "none" is not accepted by this code as a special word; leaving --retailer out
    // gives the empty retailer.
    if (!settings.target.retailer) return fail("unknown retailer " + *retailer);
  }
  // The design is resolved for its warnings alone, which are part of the settings answer; a style
  // that cannot be resolved ends the command instead of printing settings without them.
  auto design = typeset::resolve_design(settings.style);
  if (!design) return fail(design.error().display());
  settings.warnings = design->warnings;
  return print_written([&](Writer& w) { return desktop::write_settings(w, settings); });
}

int codec_write(const Args& args) {
  // Settings goes first because it takes options, which the exact count of two below would refuse.
  if (!args.empty() && args[0] == "settings") return codec_write_settings(args);
  if (args.size() != 2) return usage_error("codec-write");
  const std::string& kind = args[0];
  int status = kOk;
  auto value = read_json_arg("codec-write", Args{args[1]}, status);
  if (!value) return status;
  const json::Value& v = *value;
  if (kind == "status") {
    // The values fill the struct by position, so their order must follow its members; swapping two
    // of the three flags would still compile.
    app::ProjectStatus s{opt_string(v, "path"), opt_string(v, "file_name"), number(v, "revision"),
                         flag(v, "dirty"),       flag(v, "can_undo"),       flag(v, "can_redo")};
    // write_project_status reports no failure, so the lambda returns a success itself to fit the
    // signature print_written expects. The other writers wrapped like this do the same.
    return print_written([&](Writer& w) -> Status<std::string> {
      desktop::write_project_status(w, s);
      return ok_unit();
    });
  }
  if (kind == "asset-info") {
    app::AssetInfo info;
    info.asset = opt_string(v, "asset").value_or("");
    info.media_type = opt_string(v, "media_type").value_or("");
    // A size that is missing or not an unsigned number leaves the field as AssetInfo sets it up.
    if (const auto* m = v.find("width_px"); m && m->is_unsigned()) info.width_px = static_cast<std::uint32_t>(m->as_unsigned());
    if (const auto* m = v.find("height_px"); m && m->is_unsigned()) info.height_px = static_cast<std::uint32_t>(m->as_unsigned());
    // Read as a number first; a string member gives nullopt here and is then parsed as text below.
    // With "dpi": "nan" the writer therefore gets a real NaN to deal with.
    info.dpi = opt_f32(v, "dpi");
    // Text stands in for values JSON cannot hold.
    if (auto text = opt_string(v, "dpi")) info.dpi = std::strtof(text->c_str(), nullptr);
    info.bytes = number(v, "bytes");
    return print_written([&](Writer& w) -> Status<std::string> {
      desktop::write_asset_info(w, info);
      return ok_unit();
    });
  }
  if (kind == "section") {
    auto section = model::read_section(v);
    if (!section) return fail(section.error());
    // write_section hands back finished text instead of filling a writer, so this case prints it
    // directly and does not go through print_written.
    auto text = desktop::write_section(*section);
    if (!text) return fail(text.error());
    std::cout << *text << "\n";
    return kOk;
  }
  if (kind == "trim") {
    // Missing sides become 0. A side given as text, such as "inf", is also 0 at first and is then
    // replaced by what strtof reads from it.
    model::TrimSize trim{opt_f32(v, "width_mm").value_or(0), opt_f32(v, "height_mm").value_or(0)};
    if (auto text = opt_string(v, "width_mm")) trim.width_mm = std::strtof(text->c_str(), nullptr);
    if (auto text = opt_string(v, "height_mm")) trim.height_mm = std::strtof(text->c_str(), nullptr);
    return print_written([&](Writer& w) -> Status<std::string> {
      desktop::write_trim_size(w, trim);
      return ok_unit();
    });
  }
  if (kind == "words") {
    // By position again, en before de; a missing language becomes an empty string.
    typeset::Words words{opt_string(v, "en").value_or(""), opt_string(v, "de").value_or("")};
    return print_written([&](Writer& w) -> Status<std::string> {
      desktop::write_words(w, words);
      return ok_unit();
    });
  }
  return usage_error("codec-write");
}

}  // namespace

MLF_DEV_COMMAND("codec-read", "KIND FILE", "read FILE as a command argument (op, ops, block, blocks, inline, inlines)",
                codec_read);
// Both usage forms lead to codec_write, which passes the second one on to codec_write_settings.
MLF_DEV_COMMAND("codec-write", "KIND FILE | settings BOOK.json [--retailer R] [--bleed]",
                "write a value as a command answer (status, asset-info, section, trim, words, settings)", codec_write);
