// JSON form of the book record, and the public readers and writers of the book's records.
// Every writer checks the nesting depth before it writes, so that what it writes reads back.
#include "model/book_json.h"

#include "records.h"

namespace marrowleaf::model {

namespace {

// All four members are required. Other top-level keys go to the book's extra map and are written
// back after `style`.
constexpr FieldSpec<Book> kBookFields[] = {
    field<&Book::format_version>("format_version", kRequired),
    field<&Book::metadata>("metadata", kRequired),
    field<&Book::sections>("sections", kRequired),
    field<&Book::style>("style", kRequired),
};
constexpr RecordSpec<Book> kBook{"struct Book", "", kBookFields,
                                 [](Book& b) { return &b.extra; }};

// The type T selects the read_value overload. On failure the partly read value is dropped and only
// the error text is returned, so callers never see half a record.
template <typename T>
Result<T, std::string> read_tree(const json::Value& v, ReadMode mode = ReadMode::Tree) {
  T out{};
  auto status = read_value(v, out, mode);
  if (!status) return err(std::move(status).error());
  return out;
}

// Checks the depth, then writes.
template <typename T>
Status<std::string> checked_write(json::Writer& w, const T& record, std::size_t depth) {
  // `depth` counts the levels already open around the record. A section inside a book sits under
  // the book's object and the sections array, so its depth is 2. A depth past the limit is refused
  // without walking the record.
  if (depth > kMaxJsonDepth || depth_of(record, depth, kMaxJsonDepth) > kMaxJsonDepth) {
    return err(too_deep_message());
  }
  // write_json reports no failure, so the check has to come first; a refused record leaves the
  // writer untouched.
  write_json(w, record);
  return ok_unit();
}

}  // namespace

ReadStatus read_value(const json::Value& v, Book& out, ReadMode mode) {
  return read_record(v, out, kBook, mode);
}

void write_json(json::Writer& w, const Book& b) {
  w.begin_object();
  w.key("format_version");
  w.number(static_cast<std::uint64_t>(b.format_version));
  w.key("metadata");
  write_json(w, b.metadata);
  w.key("sections");
  write_json(w, b.sections);
  w.key("style");
  write_json(w, b.style);
  write_extra(w, b.extra);
  w.end_object();
}

// Wraps the map's entries in an object of their own; an empty map gives {}.
void write_map(json::Writer& w, const json::Object& map) {
  w.begin_object();
  write_extra(w, map);
  w.end_object();
}

// Adds members to an object the caller has already opened, in the map's own order. Calling it
// outside an object would put keys where none belong.
void write_extra(json::Writer& w, const ExtraMap& extra) {
  for (const auto& [key, value] : extra) {
    w.key(key);
    w.value(value);
  }
}

void write_string_member(json::Writer& w, std::string_view key, std::string_view value) {
  w.key(key);
  w.string(value);
}

// An unset value writes no member at all, whereas an empty string is written as "".
void write_optional_member(json::Writer& w, std::string_view key,
                           const std::optional<std::string>& value) {
  if (value) write_string_member(w, key, *value);
}

Result<Book, std::string> read_book(const json::Value& value) { return read_tree<Book>(value); }
Result<Metadata, std::string> read_metadata(const json::Value& value) {
  return read_tree<Metadata>(value);
}
Result<Section, std::string> read_section(const json::Value& value) {
  return read_tree<Section>(value);
}
Result<StyleSettings, std::string> read_style_settings(const json::Value& value) {
  return read_tree<StyleSettings>(value);
}
// Blocks and runs can be read in a mode the caller picks; the other public readers here use Tree.
Result<std::vector<Block>, std::string> read_blocks(const json::Value& value, ReadMode mode) {
  return read_tree<std::vector<Block>>(value, mode);
}
Result<std::vector<Inline>, std::string> read_inlines(const json::Value& value, ReadMode mode) {
  return read_tree<std::vector<Inline>>(value, mode);
}

// A book is the outermost value, so its depth is 0. The writers of smaller records take the depth
// at which their output will be placed, since the limit applies to the whole text.
Status<std::string> write_book(json::Writer& out, const Book& book) {
  return checked_write(out, book, 0);
}
Status<std::string> write_metadata(json::Writer& out, const Metadata& metadata, std::size_t depth) {
  return checked_write(out, metadata, depth);
}
Status<std::string> write_section(json::Writer& out, const Section& section, std::size_t depth) {
  return checked_write(out, section, depth);
}
Status<std::string> write_style_settings(json::Writer& out, const StyleSettings& style,
                                         std::size_t depth) {
  return checked_write(out, style, depth);
}
Status<std::string> write_blocks(json::Writer& out, const std::vector<Block>& blocks,
                                 std::size_t depth) {
  return checked_write(out, blocks, depth);
}
Status<std::string> write_inlines(json::Writer& out, const std::vector<Inline>& runs,
                                  std::size_t depth) {
  return checked_write(out, runs, depth);
}

// The 127 is part of the text and has to follow kMaxJsonDepth by hand.
std::string too_deep_message() {
  return "the book nests more than 127 levels of JSON arrays and objects and cannot be written";
}

}  // namespace marrowleaf::model
