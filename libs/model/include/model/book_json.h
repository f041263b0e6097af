// The JSON form of the book's records: readers from a parsed value tree (error: the reader's
// message, e.g. "missing field `title`") and writers through the one JSON serialiser.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "base/result.h"
#include "model/book.h"
#include "model/read.h"

namespace marrowleaf::model {

namespace json {
class Writer;
}  // namespace json

// Arrays and objects nested deeper than this are refused by the JSON text reader; the writers
// refuse a record that would nest deeper, so that every text written reads back.
inline constexpr std::size_t kMaxJsonDepth = 127;

// Readers. A record read directly (a book, a section's blocks, an epigraph's runs) names its
// tag by word only; the records inside blocks and runs are read as their holders read them.
Result<Book, std::string> read_book(const json::Value& value);
Result<Metadata, std::string> read_metadata(const json::Value& value);
Result<Section, std::string> read_section(const json::Value& value);
Result<StyleSettings, std::string> read_style_settings(const json::Value& value);
// A list of blocks as a section's `blocks` (Tree), or as the blocks inside a block or run
// (Buffered: tags may also be numbers).
Result<std::vector<Block>, std::string> read_blocks(const json::Value& value,
                                                    ReadMode mode = ReadMode::Tree);
// A list of runs as an epigraph's `text` (Tree), or as the runs inside a block or run.
Result<std::vector<Inline>, std::string> read_inlines(const json::Value& value,
                                                      ReadMode mode = ReadMode::Tree);

// Writers. `depth` is the number of arrays and objects the writer has open around the record;
// a record that would pass kMaxJsonDepth is refused before anything is written.
Status<std::string> write_book(json::Writer& out, const Book& book);
Status<std::string> write_metadata(json::Writer& out, const Metadata& metadata, std::size_t depth = 0);
Status<std::string> write_section(json::Writer& out, const Section& section, std::size_t depth = 0);
Status<std::string> write_style_settings(json::Writer& out, const StyleSettings& style,
                                         std::size_t depth = 0);
Status<std::string> write_blocks(json::Writer& out, const std::vector<Block>& blocks,
                                 std::size_t depth = 0);
Status<std::string> write_inlines(json::Writer& out, const std::vector<Inline>& runs,
                                  std::size_t depth = 0);

// The message of a record nested too deeply to be written.
std::string too_deep_message();

}  // namespace marrowleaf::model
