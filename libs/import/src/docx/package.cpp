// Opening a Word package, reading its parts within their limits and the import's budget,
// resolving relationships, and the attribute readings of the Word reader.
#include "docx/package.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "unicode_text.h"

namespace marrowleaf::import::docx {

namespace {

using base::xml::AttributeReader;

// Valid input is copied in one step. Otherwise each character is decoded and written anew, so the
// output is built from code points and not from the faulty bytes.
void append_lenient_utf8(std::string& out, std::string_view bytes) {
  if (text::is_valid_utf8(bytes)) {
    out.append(bytes);
    return;
  }
  std::size_t at = 0;
  while (at < bytes.size()) {
    text::Utf8Char c = text::decode_utf8(bytes, at);
    text::append_utf8(out, c.code_point);
    at += c.length;
  }
}

void append_utf16(std::string& out, std::string_view bytes, bool big_endian) {
  // Halving the size leaves an odd last byte unread, so unit() stays within the input.
  std::size_t units = bytes.size() / 2;
  auto unit = [&](std::size_t i) -> std::uint32_t {
    auto a = static_cast<unsigned char>(bytes[2 * i]);
    auto b = static_cast<unsigned char>(bytes[2 * i + 1]);
    return big_endian ? (a << 8 | b) : (b << 8 | a);
  };
  for (std::size_t i = 0; i < units; ++i) {
    std::uint32_t u = unit(i);
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
      std::uint32_t low = unit(i + 1);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // Each half of a surrogate pair gives ten bits. For D83D DE00 that is 0x10000 + 0xF400 +
        // 0x200, which is U+1F600. The extra step of i passes over the low half.
        text::append_utf8(out, static_cast<char32_t>(0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00)));
        ++i;
        continue;
      }
    }
    // A surrogate without its partner has no UTF-8 form and becomes the replacement character
    // U+FFFD.
    if (u >= 0xD800 && u <= 0xDFFF) u = 0xFFFD;
    text::append_utf8(out, static_cast<char32_t>(u));
  }
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Bytes are gathered first and read as UTF-8 afterwards, because one character can span several
// escapes: %C3%A9 is a single é. A percent sign without two hex digits after it is kept as it
// stands.
std::string percent_decode(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      bytes.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 2;
    } else {
      bytes.push_back(text[i]);
    }
  }
  std::string out;
  append_lenient_utf8(out, bytes);
  return out;
}

std::string too_large_for_budget(const std::string& stored) {
  return stored + " is too large (the document unpacks to more than 1 GiB)";
}

}  // namespace

// The index is keyed by the lower-case name, since part names are matched without regard to ASCII
// case, and keeps the position and the stored spelling. If two entries differ only in case, the
// later one wins.
Result<DocxPackage, ImportError> open_docx_package(std::string_view bytes) {
  if (bytes.empty()) return err(ImportError::empty());
  auto reader = base::zip::Reader::from_bytes(bytes);
  if (!reader) return err(ImportError::not_docx("not a zip archive (" + reader.error().text() + ")"));
  DocxPackage package{std::move(reader.value()), {}, kUnpackBudget};
  const auto& entries = package.archive.entries();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    package.index[text::ascii_lower(entries[i].name)] = {i, entries[i].name};
  }
  return package;
}

// Returns the name as spelled in the archive, which can differ in case from the one asked for.
std::optional<std::string> find_part(const DocxPackage& package, std::string_view name) {
  while (name.starts_with('/')) name.remove_prefix(1);
  auto it = package.index.find(text::ascii_lower(name));
  if (it == package.index.end()) return std::nullopt;
  return it->second.second;
}

// A part that is not in the index returns the untouched default result. From there on the state is
// Error until the content has been read in full, so each early return needs to set just the
// message.
PartRead<std::string> read_part_bytes(DocxPackage& package, std::string_view name, std::uint64_t limit) {
  PartRead<std::string> out;
  while (name.starts_with('/')) name.remove_prefix(1);
  auto it = package.index.find(text::ascii_lower(name));
  if (it == package.index.end()) return out;
  const auto& [position, stored] = it->second;
  out.state = PartRead<std::string>::State::Error;
  auto entry = package.archive.open(position);
  if (!entry) {
    out.error = entry.error().text();
    return out;
  }
  std::uint64_t declared = package.archive.entries()[position].size;
  // The part's own limit is tested before the shared budget, so a part too large by itself is
  // reported with its size and not blamed on the rest of the document.
  if (declared > limit) {
    out.error = stored + " is too large (" + std::to_string(declared) + " bytes)";
    return out;
  }
  std::uint64_t effective = std::min(limit, package.budget_left);
  if (declared > effective) {
    out.error = too_large_for_budget(stored);
    return out;
  }
  // The declared size is only what the archive states, so the read is bounded again. With a limit
  // of 100 and 30 left in the budget, the read may give at most 30 bytes, and an overrun is
  // reported as the budget's because 30 is below 100.
  auto data = entry.value().read_all(effective);
  if (!data) {
    if (data.error().kind == base::zip::ZipError::Kind::TooLarge) {
      out.error = effective < limit ? too_large_for_budget(stored) : stored + " is too large";
    } else {
      out.error = data.error().text();
    }
    return out;
  }
  package.budget_left -= std::min<std::uint64_t>(package.budget_left, data.value().size());
  out.state = PartRead<std::string>::State::Content;
  out.content = std::move(data.value());
  return out;
}

// The byte order mark alone chooses the encoding, and it is removed from the text. An encoding
// named in the XML declaration is not consulted, and input without a mark is read as UTF-8.
std::string decode_part_text(std::string_view bytes) {
  std::string out;
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  if (bytes.size() >= 2 && byte(0) == 0xFE && byte(1) == 0xFF) {
    append_utf16(out, bytes.substr(2), true);
  } else if (bytes.size() >= 2 && byte(0) == 0xFF && byte(1) == 0xFE) {
    append_utf16(out, bytes.substr(2), false);
  } else if (bytes.size() >= 3 && byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF) {
    append_lenient_utf8(out, bytes.substr(3));
  } else {
    append_lenient_utf8(out, bytes);
  }
  return out;
}

PartRead<std::string> read_part_text(DocxPackage& package, std::string_view name) {
  // The budget is charged for the raw bytes, before decoding changes their length.
  PartRead<std::string> read = read_part_bytes(package, name, kTextPartLimit);
  if (read.ok()) read.content = decode_part_text(read.content);
  return read;
}

// A repeated id replaces the earlier relationship but keeps its place, so the order seen by
// first_internal is that of first appearance.
void Relationships::put(std::string id, Relationship relationship) {
  auto it = by_id_.find(id);
  if (it != by_id_.end()) {
    entries_[it->second].second = std::move(relationship);
    return;
  }
  // The index is taken before the entry is added, so that it points to the new entry, and the id
  // is copied here before the next line moves it.
  by_id_.emplace(id, entries_.size());
  entries_.emplace_back(std::move(id), std::move(relationship));
}

// The pointer refers to an entry inside this object and must not outlive it. An unknown id gives
// null.
const Relationship* Relationships::find(std::string_view id) const {
  auto it = by_id_.find(std::string(id));
  return it == by_id_.end() ? nullptr : &entries_[it->second].second;
}

const Relationship* Relationships::first_internal(RelationshipKind kind) const {
  for (const auto& [id, r] : entries_) {
    if (r.kind == kind && !r.external) return &r;
  }
  return nullptr;
}

// Just the last segment of the type address is compared, so the same kind is found under different
// prefixes, as in the transitional and strict forms of the format. The comparison is
// case-sensitive.
RelationshipKind relationship_kind(std::string_view type) {
  std::size_t slash = type.rfind('/');
  std::string_view last = slash == std::string_view::npos ? type : type.substr(slash + 1);
  struct Row {
    std::string_view segment;
    RelationshipKind kind;
  };
  static constexpr Row kRows[] = {
      {"officeDocument", RelationshipKind::OfficeDocument},
      {"core-properties", RelationshipKind::CoreProperties},
      {"extended-properties", RelationshipKind::ExtendedProperties},
      {"styles", RelationshipKind::Styles},
      {"numbering", RelationshipKind::Numbering},
      {"footnotes", RelationshipKind::Footnotes},
      {"endnotes", RelationshipKind::Endnotes},
      {"image", RelationshipKind::Image},
      {"hyperlink", RelationshipKind::Hyperlink},
  };
  for (const Row& row : kRows) {
    if (row.segment == last) return row.kind;
  }
  return RelationshipKind::Other;
}

// Turns a target into a part name without a leading slash. From the folder "word",
// "media/a%20b.png" becomes "word/media/a b.png" and "../custom/x.xml" becomes "custom/x.xml". A
// target that starts with a slash ignores the folder.
std::string resolve_target(std::string_view base_folder, std::string_view target) {
  std::string decoded = percent_decode(target);
  // The segments are views into decoded and base_folder, so both must stay alive and unchanged
  // until the join at the end.
  std::vector<std::string_view> segments;
  auto push_segments = [&](std::string_view path, bool apply_dots) {
    std::size_t at = 0;
    while (at <= path.size()) {
      std::size_t slash = path.find('/', at);
      std::size_t end = slash == std::string_view::npos ? path.size() : slash;
      std::string_view segment = path.substr(at, end - at);
      if (segment.empty() || (apply_dots && segment == ".")) {
      } else if (apply_dots && segment == "..") {
        // A ".." at the root has nothing to remove and is ignored, so the result cannot climb
        // above the package.
        if (!segments.empty()) segments.pop_back();
      } else {
        segments.push_back(segment);
      }
      if (slash == std::string_view::npos) break;
      at = slash + 1;
    }
  };
  if (!std::string_view(decoded).starts_with('/')) push_segments(base_folder, false);
  push_segments(decoded, true);
  std::string out;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (i > 0) out += '/';
    out.append(segments[i]);
  }
  return out;
}

std::string_view part_folder(std::string_view part_name) {
  // The search starts after the first character, so the slash in "/document.xml" does not count as
  // a folder. "word/document.xml" gives "word", and "/word/document.xml" gives "/word".
  std::size_t slash = part_name.size() > 1 ? part_name.find('/', 1) : std::string_view::npos;
  if (slash == std::string_view::npos) return {};
  return part_name.substr(0, part_name.rfind('/'));
}

// "word/document.xml" gives "word/_rels/document.xml.rels". An empty part name gives
// "_rels/.rels", the relationships of the package itself.
std::string relationships_part_name(std::string_view part_name) {
  std::string_view folder = part_folder(part_name);
  if (!folder.empty()) return std::string(folder) + "/_rels/" + std::string(part_name.substr(folder.size() + 1)) + ".rels";
  std::string_view file = part_name.starts_with('/') ? part_name.substr(1) : part_name;
  return "_rels/" + std::string(file) + ".rels";
}

// A relationships part that is absent or unreadable gives an empty list instead of an error. If
// the XML breaks off, the relationships read up to that point are kept.
Relationships read_relationships(DocxPackage& package, std::string_view part_name) {
  Relationships out;
  std::string_view folder = part_folder(part_name);
  PartRead<std::string> text = read_part_text(package, relationships_part_name(part_name));
  if (!text.ok()) return out;
  base::xml::Tokenizer tokens(text.content);
  while (true) {
    base::xml::Event e = tokens.next();
    if (e.kind == base::xml::EventKind::EndOfInput || e.kind == base::xml::EventKind::Error) break;
    if (e.kind != base::xml::EventKind::StartTag && e.kind != base::xml::EventKind::EmptyTag) continue;
    if (base::xml::local_name(e.name) != "Relationship") continue;
    auto id = attribute_value(e.attributes, "Id");
    auto target = attribute_value(e.attributes, "Target");
    if (!id || !target) continue;
    Relationship r;
    r.external = attribute_value(e.attributes, "TargetMode") == std::optional<std::string>("External");
    r.kind = relationship_kind(attribute_value(e.attributes, "Type").value_or(""));
    // External targets stay as written because they are addresses and not part names. Internal
    // ones are resolved against the folder of the part that owns the relationships.
    r.target = r.external ? *target : resolve_target(folder, *target);
    out.put(std::move(*id), std::move(r));
  }
  return out;
}

// Nothing is returned both when there is no such relationship and when its part cannot be read, so
// a caller cannot tell the two apart.
std::optional<std::string> related_part_text(DocxPackage& package, const Relationships& relationships,
                                             RelationshipKind kind) {
  const Relationship* r = relationships.first_internal(kind);
  if (!r) return std::nullopt;
  PartRead<std::string> text = read_part_text(package, r->target);
  if (!text.ok()) return std::nullopt;
  return std::move(text.content);
}

Result<std::string, std::string> main_document_part(const DocxPackage& package,
                                                    const Relationships& package_relationships) {
  // The relationship counts only if its target is really in the package. Otherwise the usual name
  // is tried before giving up.
  if (const Relationship* r = package_relationships.first_internal(RelationshipKind::OfficeDocument)) {
    if (find_part(package, r->target)) return r->target;
  }
  if (find_part(package, "word/document.xml")) return std::string("word/document.xml");
  return err(std::string("it has no main document part"));
}

const Relationship* relationship_by_id(const Relationships& relationships, std::string_view id) {
  return relationships.find(id);
}

// The prefix is ignored and the first match wins, so "val" finds w:val, but two attributes that
// differ only in prefix cannot be told apart. If the references in a value cannot be decoded, the
// raw text is returned.
std::optional<std::string> attribute_value(std::string_view attributes, std::string_view local) {
  AttributeReader reader(attributes);
  while (auto a = reader.next()) {
    if (base::xml::local_name(a->name) != local) continue;
    if (auto decoded = base::xml::decode_references(a->value)) return std::move(*decoded);
    return std::string(a->value);
  }
  return std::nullopt;
}

// Reads whole numbers exactly and falls back to a decimal reading for the rest. " 12.7 " gives 12,
// "-0.5" gives 0, and a whole number beyond 64 bits ends at the nearest limit. Text left over
// after the number gives nothing.
std::optional<std::int64_t> parse_integer(std::string_view raw) {
  std::string_view t = text::trim_white_space(raw);
  if (t.empty()) return std::nullopt;
  std::string_view body = t;
  bool negative = false;
  if (body[0] == '+' || body[0] == '-') {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  if (body.empty()) return std::nullopt;
  // One sign has already been taken off, so a second one, as in "+-5", is refused. Otherwise
  // from_chars would accept the minus in the decimal reading.
  if (body[0] != '+' && body[0] != '-') {
    std::uint64_t magnitude = 0;
    auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), magnitude);
    if (ec == std::errc() && end == body.data() + body.size()) {
      constexpr std::uint64_t kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
      if (!negative && magnitude <= kMax) return static_cast<std::int64_t>(magnitude);
      // The negative range reaches one further than the positive one. That last magnitude does not
      // fit in int64_t before negation, so the minimum is returned directly.
      if (negative && magnitude <= kMax + 1) {
        return magnitude == kMax + 1 ? std::numeric_limits<std::int64_t>::min()
                                     : -static_cast<std::int64_t>(magnitude);
      }
    }
  } else {
    return std::nullopt;
  }
  // A decimal number, truncated towards zero and saturated.
  double value = 0;
  auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
  if (end != body.data() + body.size()) return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    std::size_t e = body.find_first_of("eE");
    // from_chars reports too large and too small alike, so the sign of the exponent decides:
    // 1e-400 becomes 0 and 1e400 becomes infinity, which is then cut to the maximum.
    bool tiny = e != std::string_view::npos && e + 1 < body.size() && body[e + 1] == '-';
    value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
  } else if (ec != std::errc()) {
    return std::nullopt;
  }
  if (negative) value = -value;
  if (std::isnan(value)) return 0;
  // As a double this constant rounds up to 2 to the power 63. Cutting off here keeps the cast
  // below within range, where it would otherwise be undefined.
  if (value >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
  if (value <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(std::trunc(value));
}

// Unlike parse_integer, this refuses surrounding spaces, fractions and overflow. from_chars does
// not take a leading plus, so it is removed first, and "+-5" is refused before the minus could be
// read as a sign.
std::optional<std::int64_t> strict_integer(std::string_view v) {
  if (v.starts_with('+')) {
    v.remove_prefix(1);
    if (v.starts_with('-')) return std::nullopt;
  }
  std::int64_t out = 0;
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), out);
  if (ec != std::errc() || end != v.data() + v.size() || v.empty()) return std::nullopt;
  return out;
}

bool is_vml_true(std::string_view v) {
  const std::string lower = text::lower_case(v);
  return lower == "t" || lower == "true" || lower == "1" || lower == "on";
}

std::optional<std::int64_t> integer_attribute(std::string_view attributes, std::string_view local) {
  auto value = attribute_value(attributes, local);
  if (!value) return std::nullopt;
  return parse_integer(*value);
}

// A missing val means on, as in a bare bold element. Values other than the four listed also count
// as on, and the comparison is case-sensitive.
bool toggle_attribute(std::string_view attributes) {
  auto value = attribute_value(attributes, "val");
  if (!value) return true;
  return !(*value == "0" || *value == "off" || *value == "none" || *value == "false");
}

std::optional<char32_t> entity_character(std::string_view name) { return base::xml::reference_character(name); }

// A missing val means Continue, as does a value other than "restart".
MergeMark merge_mark(std::string_view attributes) {
  return attribute_value(attributes, "val") == std::optional<std::string>("restart") ? MergeMark::Restart
                                                                                    : MergeMark::Continue;
}

// Text directions other than these two count as rotated, including unknown ones.
bool is_rotated(std::string_view t) { return !(t == "lrTb" || t == "lrTbV"); }
bool is_special_note(std::string_view t) { return t != "normal"; }
bool is_true_flag(std::string_view t) { return t == "true" || t == "1"; }

}  // namespace marrowleaf::import::docx
