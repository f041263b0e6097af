// The print target in meta.json: reading it leniently, the default from the book's pictures,
// and writing it back so that an unchanged value keeps the form the file had.
#include "model/print_target.h"

#include "model/read.h"

namespace marrowleaf::model {

const char* const kRetailerNames[4] = {"kdp", "ingram-spark", "bod", "generic"};

namespace {

constexpr const char* kExpecting = "struct PrintTarget";

Result<std::optional<Retailer>, std::string> read_retailer(const json::Value& v) {
  if (v.is_null()) return std::optional<Retailer>{};
  std::size_t index = 0;
  auto s = read_enum(v, Names(kRetailerNames), index, ReadMode::Tree);
  if (!s.ok()) return err(std::move(s).error());
  return std::optional<Retailer>(static_cast<Retailer>(index));
}

Result<bool, std::string> read_bleed(const json::Value& v) {
  bool bleed = false;
  auto s = read_value(v, bleed, ReadMode::Tree);
  if (!s.ok()) return err(std::move(s).error());
  return bleed;
}

}  // namespace

Result<PrintTarget, std::string> print_target_from_json(const json::Value& value) {
  const json::Value* retailer = nullptr;
  const json::Value* bleed = nullptr;
  if (value.is_object()) {
    retailer = value.find("retailer");
    bleed = value.find("bleed");
    if (bleed == nullptr) return err(missing_field("bleed"));
  } else if (value.is_array()) {
    const auto& items = value.as_array();
    if (items.size() < 2) return err(invalid_length(items.size(), "struct PrintTarget with 2 elements"));
    if (items.size() > 2) return err(invalid_length(items.size(), "fewer elements in array"));
    retailer = &items[0];
    bleed = &items[1];
  } else {
    return err(invalid_type(value, kExpecting));
  }
  PrintTarget target;
  if (retailer != nullptr) {
    auto r = read_retailer(*retailer);
    if (!r.ok()) return err(std::move(r).error());
    target.retailer = *r;
  }
  auto b = read_bleed(*bleed);
  if (!b.ok()) return err(std::move(b).error());
  target.bleed = *b;
  return target;
}

json::Object print_target_to_json(const PrintTarget& target) {
  json::Object object;
  object.emplace("bleed", json::Value(target.bleed));
  object.emplace("retailer", target.retailer
                                 ? json::Value(kRetailerNames[static_cast<std::size_t>(*target.retailer)])
                                 : json::Value(nullptr));
  return object;
}

bool needs_bleed(const std::vector<Block>& blocks) {
  // An explicit stack of lists to look at: nesting from outside is not bounded here.
  std::vector<const std::vector<Block>*> pending{&blocks};
  while (!pending.empty()) {
    const std::vector<Block>* list = pending.back();
    pending.pop_back();
    for (const Block& block : *list) {
      if (const auto* image = block.get_if<Block::Image>()) {
        if (image->placement == Placement::Bleed) return true;
      } else if (const auto* quote = block.get_if<Block::BlockQuote>()) {
        pending.push_back(&quote->blocks);
      } else if (const auto* items = block.get_if<Block::List>()) {
        for (const auto& item : items->items) pending.push_back(&item);
      }
    }
  }
  return false;
}

PrintTarget default_print_target(const Book& book) {
  PrintTarget target;
  for (const Section& section : book.sections) {
    if (needs_bleed(section.blocks)) {
      target.bleed = true;
      break;
    }
  }
  return target;
}

PrintTarget installed_print_target(const Meta& meta, const Book& book) {
  auto it = meta.extra.find("print_target");
  if (it != meta.extra.end()) {
    auto read = print_target_from_json(it->second);
    if (read.ok()) return *read;
  }
  return default_print_target(book);
}

Meta store_print_target(const Meta& meta, const PrintTarget& current, const PrintTarget& stored) {
  Meta out = meta;
  auto it = out.extra.find("print_target");
  if (it != out.extra.end() && current == stored) return out;
  json::Object object;
  if (it != out.extra.end() && it->second.is_object()) object = it->second.as_object();
  for (auto& [key, value] : print_target_to_json(current)) object.insert_or_assign(key, std::move(value));
  out.extra.insert_or_assign("print_target", json::Value(std::move(object)));
  return out;
}

}  // namespace marrowleaf::model
