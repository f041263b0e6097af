// The print target (retailer and bleed) that a project keeps in meta.json under "print_target",
// its reading, the default for a project without a usable one, and its update before a save.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "model/block.h"
#include "model/book.h"
#include "model/json.h"
#include "model/project.h"

namespace marrowleaf::model {

enum class Retailer : std::uint8_t { Kdp, IngramSpark, Bod, Generic };
// JSON names in index order: "kdp", "ingram-spark", "bod", "generic".
extern const char* const kRetailerNames[4];

struct PrintTarget {
  std::optional<Retailer> retailer;
  bool bleed = false;
  bool operator==(const PrintTarget&) const = default;
};

// An object {"retailer": name | null | {name: null} (optional), "bleed": bool} with other members
// ignored, or the array [retailer, bleed]. The error is the reader's message ("struct
// PrintTarget"); callers drop it.
Result<PrintTarget, std::string> print_target_from_json(const json::Value& value);

// The object written for a print target: {"bleed": …, "retailer": name or null}.
json::Object print_target_to_json(const PrintTarget& target);

// True when a picture among the blocks, or inside their block quotations and list items at any
// depth, is placed "bleed". Footnotes and tables are not looked into.
bool needs_bleed(const std::vector<Block>& blocks);

// No retailer, bleed exactly when the blocks of some section need it.
PrintTarget default_print_target(const Book& book);

// The print target a project gets when it is installed: "print_target" of the record's extra
// map when it reads, else the default for the book.
PrintTarget installed_print_target(const Meta& meta, const Book& book);

// The record to save: `meta` (the workspace's copy) with "print_target" brought up to date. An
// unchanged print target (current equal to stored) keeps the stored value as it is; otherwise
// "retailer" and "bleed" are set in the stored object (other members kept) or in a new one.
Meta store_print_target(const Meta& meta, const PrintTarget& current, const PrintTarget& stored);

}  // namespace marrowleaf::model
