// Stored design values to typed values and back: numbers clamped, colours normalised, asset
// ids checked, picture and strip lists read entry by entry with damaged entries dropped.
#include "typeset/design.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/unicode.h"

namespace marrowleaf::typeset {
namespace {

// Counts entries kept, not entries read: damaged ones do not use up a place, and good ones past
// the limit are counted as dropped.
constexpr std::size_t kMaxListEntries = 64;
// Below 2^53 in size a double holds every whole number exactly, so read_integer takes whole floats
// only under this bound.
constexpr double kTwoPow53 = 9007199254740992.0;

bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), which gives code points in
// well-formed text: "é" is C3 A9, and only C3 is counted, so the result is 1.
std::size_t scalar_count(std::string_view text) {
  std::size_t n = 0;
  for (unsigned char c : text) {
    if ((c & 0xC0) != 0x80) ++n;
  }
  return n;
}

// Trimmed, 1 to 60 characters; nothing otherwise.
std::optional<std::string> read_entry_name(const json::Value& entry) {
  const json::Value* name = entry.find("name");
  if (!name || !name->is_string()) return std::nullopt;
  std::string_view trimmed = base::unicode::trim_white_space(name->as_string());
  std::size_t n = scalar_count(trimmed);
  if (n < 1 || n > 60) return std::nullopt;
  return std::string(trimmed);
}

std::optional<std::string> read_asset(const json::Value& entry) {
  const json::Value* asset = entry.find("asset");
  if (!asset || !asset->is_string() || !is_asset_id(asset->as_string())) return std::nullopt;
  return asset->as_string();
}

// Runs of white space to one space, none at the ends, at most 120 characters.
std::string collapse_text(std::string_view text) {
  std::string out;
  bool pending_space = false;
  std::size_t count = 0;
  std::size_t offset = 0;
  while (offset < text.size() && count < 120) {
    auto ch = base::unicode::decode_utf8(text, offset);
    // A decoded length of zero still moves on by one byte; otherwise the loop would never end.
    std::size_t len = ch.length == 0 ? 1 : ch.length;
    if (base::unicode::is_white_space(ch.code_point)) {
      // White space is only noted here and written once a visible character follows. Leading space
      // is forgotten because nothing has been written yet, and a run of several becomes one.
      pending_space = !out.empty();
    } else {
      if (pending_space) {
        out += ' ';
        ++count;
        pending_space = false;
        if (count >= 120) break;
      }
      out.append(text.substr(offset, len));
      ++count;
    }
    offset += len;
  }
  return out;
}

// A missing key, a value that is not a string and an unlisted word all give the fallback without
// any sign to the caller. The comparison is exact, so "Up" does not match "up".
std::string pick(const json::Value& entry, std::string_view key,
                 std::initializer_list<std::string_view> accepted, std::string_view fallback) {
  const json::Value* v = entry.find(key);
  if (v && v->is_string()) {
    for (auto a : accepted) {
      if (v->as_string() == a) return std::string(a);
    }
  }
  return std::string(fallback);
}

// The name, the kind, and the asset or text are required, and a fault in one of them loses the
// whole entry. The styling members are forgiving: a bad one takes a fallback or keeps the
// StripItem default, and the entry survives without counting as dropped.
std::optional<StripItem> read_strip_item(const json::Value& entry) {
  if (!entry.is_object()) return std::nullopt;
  auto name = read_entry_name(entry);
  if (!name) return std::nullopt;
  const json::Value* kind = entry.find("kind");
  if (!kind || !kind->is_string()) return std::nullopt;
  StripItem item;
  item.name = std::move(*name);
  if (kind->as_string() == "picture") {
    auto asset = read_asset(entry);
    if (!asset) return std::nullopt;
    item.kind = StripItem::Kind::Picture;
    item.asset = std::move(*asset);
    return item;
  }
  if (kind->as_string() != "text") return std::nullopt;
  const json::Value* text = entry.find("text");
  if (!text || !text->is_string()) return std::nullopt;
  item.kind = StripItem::Kind::Text;
  item.text = collapse_text(text->as_string());
  // Tested after collapsing, so text made only of white space is refused as well.
  if (item.text.empty()) return std::nullopt;
  // A size that is not a number, such as the "auto" that strip_item_json writes, leaves the member
  // unset. Numbers are pulled into range: 3 becomes 5 and 20 becomes 16.
  if (const json::Value* size = entry.find("size"); size && size->is_number()) {
    item.size = std::clamp(size->as_double(), 5.0, 16.0);
  }
  if (const json::Value* colour = entry.find("colour"); colour && colour->is_string()) {
    item.colour = read_colour(colour->as_string());
  }
  item.direction = pick(entry, "direction", {"upright", "up", "down"}, "upright");
  item.face = pick(entry, "face", {"body", "sans", "serif"}, "body");
  const json::Value* weight = entry.find("weight");
  item.bold = weight && weight->is_string() && weight->as_string() == "bold";
  const json::Value* italic = entry.find("italic");
  item.italic = italic && italic->is_bool() && italic->as_bool();
  item.letter_case = pick(entry, "case", {"as-written", "caps", "small-caps"}, "as-written");
  item.align = pick(entry, "align", {"start", "centre", "end"}, "centre");
  if (const json::Value* lines = entry.find("lines")) {
    // Negative numbers give 1 and others are held to 1 to 3, so 0 gives 1 and 7 gives 3. The bound
    // is checked before the cast because a larger number would not fit the signed type; such a
    // number, like a float, leaves the default in place.
    if (lines->is_negative()) {
      item.lines = 1;
    } else if (lines->is_unsigned() &&
               lines->as_unsigned() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      item.lines = std::clamp<std::int64_t>(static_cast<std::int64_t>(lines->as_unsigned()), 1, 3);
    }
  }
  if (const json::Value* tracking = entry.find("tracking"); tracking && tracking->is_number()) {
    item.tracking = std::clamp(tracking->as_double(), 0.0, 0.3);
  }
  item.overflow = pick(entry, "overflow", {"shrink", "wrap", "cut"}, "shrink");
  return item;
}

// Lost entries do not make the list unusable: the remaining ones are still handed over, with the
// count beside them.
ValueOutcome list_outcome(ParamValue value, std::uint64_t dropped) {
  ValueOutcome out;
  out.status = dropped > 0 ? ValueOutcome::Status::LostEntries : ValueOutcome::Status::Accepted;
  out.value = std::move(value);
  out.dropped = dropped;
  return out;
}

ValueOutcome accepted(ParamValue value) {
  return {ValueOutcome::Status::Accepted, std::move(value), 0};
}

// Relies on the default status of ValueOutcome being the refusing one, so a change to that default
// would change every refusal in value_from_json.
ValueOutcome invalid() { return {}; }

ValueOutcome read_pictures(const json::Array& array) {
  PicturesValue list;
  std::uint64_t dropped = 0;
  for (const auto& element : array) {
    // Both stay unset for an element that is not an object, so it falls into the same drop as one
    // with a bad name or asset.
    std::optional<std::string> name, asset;
    if (element.is_object()) {
      name = read_entry_name(element);
      if (name) asset = read_asset(element);
    }
    // Names are compared after trimming, and the first one wins: with "Oak" and then " Oak ", the
    // second is dropped and counted.
    bool duplicate = name && std::any_of(list.entries.begin(), list.entries.end(),
                                         [&](const PictureEntry& e) { return e.name == *name; });
    if (!name || !asset || duplicate || list.entries.size() >= kMaxListEntries) {
      ++dropped;
      continue;
    }
    const json::Value* flag = element.find("default");
    list.entries.push_back({std::move(*name), std::move(*asset), flag && flag->is_bool() && flag->as_bool()});
  }
  // At most one picture stays the default. The first one marked keeps its mark; later ones lose it
  // but remain in the list, and the dropped count does not change.
  bool seen = false;
  for (auto& entry : list.entries) {
    if (entry.is_default && seen) entry.is_default = false;
    if (entry.is_default) seen = true;
  }
  return list_outcome(std::move(list), dropped);
}

ValueOutcome read_strip_items(const json::Array& array) {
  StripItemsValue list;
  std::uint64_t dropped = 0;
  for (const auto& element : array) {
    auto item = read_strip_item(element);
    // Names are unique across both kinds of item, so a text item cannot share the name of a
    // picture kept before it.
    bool duplicate = item && std::any_of(list.items.begin(), list.items.end(),
                                         [&](const StripItem& i) { return i.name == item->name; });
    if (!item || duplicate || list.items.size() >= kMaxListEntries) {
      ++dropped;
      continue;
    }
    list.items.push_back(std::move(*item));
  }
  return list_outcome(std::move(list), dropped);
}

// Colours have no names, so repeated ones are kept, in their stored order.
ValueOutcome read_colours(const json::Array& array) {
  ColoursValue list;
  std::uint64_t dropped = 0;
  for (const auto& element : array) {
    std::optional<std::string> colour;
    if (element.is_string()) colour = read_colour(element.as_string());
    if (!colour || list.values.size() >= kMaxListEntries) {
      ++dropped;
      continue;
    }
    list.values.push_back(std::move(*colour));
  }
  return list_outcome(std::move(list), dropped);
}

// The make argument wraps the number in the value type the caller needs, so lengths and plain
// numbers share this code. With a range of 0 to 10, a stored 12 gives 10 and the status Clamped,
// while 10 itself is Accepted. The minimum must not exceed the maximum, or std::clamp is
// undefined.
ValueOutcome clamp_double(double stored, double min, double max, auto make) {
  double used = std::clamp(stored, min, max);
  return {used == stored ? ValueOutcome::Status::Accepted : ValueOutcome::Status::Clamped, make(used), 0};
}

std::optional<std::int64_t> read_integer(const json::Value& v) {
  if (v.is_negative()) return v.as_negative();
  if (v.is_unsigned()) {
    if (v.as_unsigned() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return std::nullopt;
    }
    return static_cast<std::int64_t>(v.as_unsigned());
  }
  if (v.is_float()) {
    double d = v.as_float();
    // These tests must come before the cast, since converting a double that is not finite or does
    // not fit the integer type is undefined.
    if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < kTwoPow53) {
      return static_cast<std::int64_t>(d);
    }
  }
  return std::nullopt;
}

// JSON has no form for infinity or NaN, so these become null.
json::Value number_json(double d) { return std::isfinite(d) ? json::Value(d) : json::Value(); }

json::Value picture_json(const PictureEntry& e) {
  json::Object o;
  o.emplace("asset", e.asset);
  // Written only when true; read_pictures takes a missing flag as false, so nothing is lost on the
  // way back.
  if (e.is_default) o.emplace("default", true);
  o.emplace("name", e.name);
  return json::Value(std::move(o));
}

// Writes each text member out in full, including those left at their defaults. An unset colour or
// size becomes "auto", which read_strip_item turns back into unset: it is not a number, and
// read_colour refuses it for lacking the leading #.
json::Value strip_item_json(const StripItem& item) {
  json::Object o;
  if (item.kind == StripItem::Kind::Picture) {
    o.emplace("asset", item.asset);
    o.emplace("kind", "picture");
    o.emplace("name", item.name);
    return json::Value(std::move(o));
  }
  o.emplace("align", item.align);
  o.emplace("case", item.letter_case);
  o.emplace("colour", item.colour ? json::Value(*item.colour) : json::Value("auto"));
  o.emplace("direction", item.direction);
  o.emplace("face", item.face);
  o.emplace("italic", item.italic);
  o.emplace("kind", "text");
  o.emplace("lines", json::Value(item.lines));
  o.emplace("name", item.name);
  o.emplace("overflow", item.overflow);
  o.emplace("size", item.size ? number_json(*item.size) : json::Value("auto"));
  o.emplace("text", item.text);
  o.emplace("tracking", number_json(item.tracking));
  o.emplace("weight", item.bold ? "bold" : "regular");
  return json::Value(std::move(o));
}

}  // namespace

// With no slash allowed and no dot at the front, an id is one plain name and cannot be a path such
// as "../x". The emptiness test comes first because front() is undefined on empty text.
bool is_asset_id(std::string_view text) {
  if (text.empty() || text.size() > 255 || text.front() == '.') return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_';
  });
}

// Gives one spelling for equal colours: "#Ab3" has each digit doubled and becomes "#aabb33", and
// "#AABB33" becomes the same. The length is tested before the first character is read, which also
// covers empty text.
std::optional<std::string> read_colour(std::string_view text) {
  if ((text.size() != 4 && text.size() != 7) || text[0] != '#') return std::nullopt;
  if (!std::all_of(text.begin() + 1, text.end(), is_hex)) return std::nullopt;
  std::string out = "#";
  for (char c : text.substr(1)) {
    out += lower(c);
    if (text.size() == 4) out += lower(c);
  }
  return out;
}

// The kind held by the definition decides how the stored value is read. Null is a proper empty
// value for images and the three list kinds but is refused for the others, and numbers out of
// range are pulled in, not refused.
ValueOutcome value_from_json(const ParamDef& def, const json::Value& stored) {
  return std::visit(
      [&](const auto& kind) -> ValueOutcome {
        using K = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<K, LengthKind>) {
          if (!stored.is_number()) return invalid();
          return clamp_double(stored.as_double(), kind.min, kind.max,
                              [&](double d) { return ParamValue(LengthValue{d, kind.unit}); });
        } else if constexpr (std::is_same_v<K, NumberKind>) {
          if (!stored.is_number()) return invalid();
          return clamp_double(stored.as_double(), kind.min, kind.max,
                              [](double d) { return ParamValue(NumberValue{d}); });
        } else if constexpr (std::is_same_v<K, IntegerKind>) {
          auto n = read_integer(stored);
          if (!n) return invalid();
          std::int64_t used = std::clamp(*n, kind.min, kind.max);
          return {used == *n ? ValueOutcome::Status::Accepted : ValueOutcome::Status::Clamped,
                  ParamValue(IntegerValue{used}), 0};
        } else if constexpr (std::is_same_v<K, BoolKind>) {
          if (!stored.is_bool()) return invalid();
          return accepted(BoolValue{stored.as_bool()});
        } else if constexpr (std::is_same_v<K, ChoiceKind>) {
          if (!stored.is_string()) return invalid();
          // A choice has no nearest value to fall back on, so a word not in the list is refused;
          // the status tells the caller.
          if (std::find(kind.choices.begin(), kind.choices.end(), stored.as_string()) == kind.choices.end()) {
            return invalid();
          }
          return accepted(ChoiceValue{stored.as_string()});
        } else if constexpr (std::is_same_v<K, ImageKind>) {
          if (stored.is_null()) return accepted(ImageValue{});
          if (stored.is_string() && is_asset_id(stored.as_string())) {
            return accepted(ImageValue{stored.as_string()});
          }
          return invalid();
        } else if constexpr (std::is_same_v<K, PicturesKind>) {
          if (stored.is_null()) return accepted(PicturesValue{});
          if (!stored.is_array()) return invalid();
          return read_pictures(stored.as_array());
        } else if constexpr (std::is_same_v<K, StripItemsKind>) {
          if (stored.is_null()) return accepted(StripItemsValue{});
          if (!stored.is_array()) return invalid();
          return read_strip_items(stored.as_array());
        } else if constexpr (std::is_same_v<K, ColourKind>) {
          if (!stored.is_string()) return invalid();
          auto colour = read_colour(stored.as_string());
          if (!colour) return invalid();
          return accepted(ColourValue{std::move(*colour)});
        } else {
          // The closing branch takes the one kind left over, the colour list. A new kind needs its
          // own branch above it, here and in default_value.
          if (stored.is_null()) return accepted(ColoursValue{});
          if (!stored.is_array()) return invalid();
          return read_colours(stored.as_array());
        }
      },
      def.kind);
}

// Defaults are taken as they stand, without the clamping and checks of value_from_json, so a
// definition must carry a default that fits its own range or choices. Kinds that accept null start
// out empty.
ParamValue default_value(const ParamDef& def) {
  return std::visit(
      [](const auto& kind) -> ParamValue {
        using K = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<K, LengthKind>) return LengthValue{kind.default_value, kind.unit};
        else if constexpr (std::is_same_v<K, NumberKind>) return NumberValue{kind.default_value};
        else if constexpr (std::is_same_v<K, IntegerKind>) return IntegerValue{kind.default_value};
        else if constexpr (std::is_same_v<K, BoolKind>) return BoolValue{kind.default_value};
        else if constexpr (std::is_same_v<K, ChoiceKind>) return ChoiceValue{kind.default_value};
        else if constexpr (std::is_same_v<K, ImageKind>) return ImageValue{};
        else if constexpr (std::is_same_v<K, PicturesKind>) return PicturesValue{};
        else if constexpr (std::is_same_v<K, StripItemsKind>) return StripItemsValue{};
        else if constexpr (std::is_same_v<K, ColourKind>) return ColourValue{kind.default_value};
        else return ColoursValue{};
      },
      def.kind);
}

// The way back from value_from_json. A length is written as its bare number, and its unit comes
// from the definition again on reading, so changing a definition's unit changes what stored
// numbers mean.
json::Value value_to_json(const ParamValue& value) {
  return std::visit(
      [](const auto& v) -> json::Value {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, LengthValue> || std::is_same_v<V, NumberValue>) {
          return number_json(v.value);
        } else if constexpr (std::is_same_v<V, IntegerValue>) {
          return json::Value(v.value);
        } else if constexpr (std::is_same_v<V, BoolValue>) {
          return json::Value(v.value);
        } else if constexpr (std::is_same_v<V, ChoiceValue> || std::is_same_v<V, ColourValue>) {
          return json::Value(v.value);
        } else if constexpr (std::is_same_v<V, ImageValue>) {
          // An unset image is written as null, which value_from_json accepts as the empty image.
          return v.asset ? json::Value(*v.asset) : json::Value();
        } else if constexpr (std::is_same_v<V, PicturesValue>) {
          json::Array a;
          for (const auto& e : v.entries) a.push_back(picture_json(e));
          return json::Value(std::move(a));
        } else if constexpr (std::is_same_v<V, StripItemsValue>) {
          json::Array a;
          for (const auto& i : v.items) a.push_back(strip_item_json(i));
          return json::Value(std::move(a));
        } else {
          json::Array a;
          for (const auto& c : v.values) a.emplace_back(c);
          return json::Value(std::move(a));
        }
      },
      value);
}

// Removes the key only when its value was understood, either null or a well-formed asset id. A
// missing key and an unusable value both give the default result, and an unusable value stays in
// the map.
TakenPicture take_picture_value(json::Object& map, std::string_view key) {
  auto it = map.find(key);
  if (it == map.end()) return {};
  if (it->second.is_null()) {
    map.erase(it);
    return {TakenPicture::Kind::Null, {}};
  }
  if (it->second.is_string() && is_asset_id(it->second.as_string())) {
    // The id is copied out before the erase, which destroys the string it comes from.
    TakenPicture out{TakenPicture::Kind::Asset, it->second.as_string()};
    map.erase(it);
    return out;
  }
  return {};
}

// Returns true whenever an old key was removed, even if it held null and no list was made from it.
bool convert_older_pictures(json::Object& map) {
  bool changed = false;
  TakenPicture opener = take_picture_value(map, "opener-image");
  if (opener.kind != TakenPicture::Kind::Unusable) changed = true;
  // A list already stored under the new key wins; the old picture has been taken out of the map by
  // then and is not merged in.
  if (opener.kind == TakenPicture::Kind::Asset && map.find("opener-images") == map.end()) {
    map.emplace("opener-images", json::Value(json::Array{picture_json({"Headpiece", opener.asset, true})}));
  }
  json::Array items;
  // Slots are read in order and gaps close up: with assets in slots 2 and 4 only, the list holds
  // "Pictogram 2" and then "Pictogram 4". The names keep the slot digit and so cannot clash.
  for (char n = '1'; n <= '5'; ++n) {
    std::string key = std::string("edge-strip-slot") + n;
    TakenPicture slot = take_picture_value(map, key);
    if (slot.kind != TakenPicture::Kind::Unusable) changed = true;
    if (slot.kind == TakenPicture::Kind::Asset) {
      StripItem item;
      item.kind = StripItem::Kind::Picture;
      item.name = std::string("Pictogram ") + n;
      item.asset = slot.asset;
      items.push_back(strip_item_json(item));
    }
  }
  // As with the opener, an existing list is kept and the slots already taken are gone. No empty
  // list is written when no slot held a picture.
  if (!items.empty() && map.find("edge-strip-items") == map.end()) {
    map.emplace("edge-strip-items", json::Value(std::move(items)));
  }
  return changed;
}

// Gives the first match, or null when the name is absent. The pointer leads into the list itself
// and is good only while that list lives and is not changed in a way that moves its elements.
const ParamValue* find_value(const ParamList& list, std::string_view name) {
  for (const auto& [n, v] : list) {
    if (n == name) return &v;
  }
  return nullptr;
}

}  // namespace marrowleaf::typeset
