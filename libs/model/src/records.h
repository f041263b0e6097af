// Internal: the readers and writers of every book record, shared by the record files. Readers
// plug into the reader framework (read.h); writers write through the one JSON serialiser.
#pragma once

#include <string_view>
#include <vector>

#include "model/book.h"
#include "model/json_text.h"
#include "model/read.h"
#include "model/record_read.h"

namespace marrowleaf::model {


// Writers: each record as one JSON value, lists as arrays. No depth checks here: the public
// entry points check the depth first (json_depth.cpp).
void write_json(json::Writer& w, const Metadata& metadata);
void write_json(json::Writer& w, const Section& section);
void write_json(json::Writer& w, const StyleSettings& style);
void write_json(json::Writer& w, const Block& block);
void write_json(json::Writer& w, const Inline& run);
void write_json(json::Writer& w, const Book& book);

template <typename T>
void write_json(json::Writer& w, const std::vector<T>& items) {
  w.begin_array();
  for (const auto& item : items) write_json(w, item);
  w.end_array();
}

// A map of JSON values as an object, keys in byte order.
void write_map(json::Writer& w, const json::Object& map);
// The entries of an extra map, as members of the object being written.
void write_extra(json::Writer& w, const ExtraMap& extra);
void write_string_member(json::Writer& w, std::string_view key, std::string_view value);
void write_optional_member(json::Writer& w, std::string_view key,
                           const std::optional<std::string>& value);

// Depth checks: the deepest nesting of arrays and objects that writing the record opens, when
// `depth` are open around it. They stop descending once past `limit`, so they recurse no deeper
// than that whatever the record holds.
std::size_t depth_of(const Book& book, std::size_t depth, std::size_t limit);
std::size_t depth_of(const Metadata& metadata, std::size_t depth, std::size_t limit);
std::size_t depth_of(const Section& section, std::size_t depth, std::size_t limit);
std::size_t depth_of(const StyleSettings& style, std::size_t depth, std::size_t limit);
std::size_t depth_of(const std::vector<Block>& blocks, std::size_t depth, std::size_t limit);
std::size_t depth_of(const std::vector<Inline>& runs, std::size_t depth, std::size_t limit);

}  // namespace marrowleaf::model
