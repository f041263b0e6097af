// The print target in meta.json: reading it leniently, the default from the book's pictures,
// and writing it back so that an unchanged value keeps the form the file had.
#include "model/print_target.h"

#include "model/read.h"

namespace marrowleaf::model {

const char* const kRetailerNames[4] = {"kdp", "ingram-spark", "bod", "generic"};

namespace {

ReadStatus read_retailer(const json::Value& v, PrintTarget& target, ReadMode mode) {
  if (v.is_null()) {
    target.retailer.reset();
    return ok_unit();
  }
  std::size_t index = 0;
  auto s = read_enum(v, Names(kRetailerNames), index, mode);
  if (!s.ok()) return s;
  target.retailer = static_cast<Retailer>(index);
  return ok_unit();
}

ReadStatus read_bleed(const json::Value& v, PrintTarget& target, ReadMode mode) {
  return read_value(v, target.bleed, mode);
}

constexpr FieldSpec<PrintTarget> kFields[] = {
    {"retailer", kOptional, &read_retailer},
    {"bleed", kRequired, &read_bleed},
};
constexpr RecordSpec<PrintTarget> kSpec{"struct PrintTarget", "struct PrintTarget with 2 elements",
                                        kFields};

}  // namespace

// Read like the book's records without an extra map: an object (other members ignored) or the
// array of the two members in order.
Result<PrintTarget, std::string> print_target_from_json(const json::Value& value) {
  PrintTarget target;
  auto s = read_record(value, target, kSpec, ReadMode::Tree);
  if (!s.ok()) return err(std::move(s).error());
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
