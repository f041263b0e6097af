// meta.json's reader, from the ordered, positioned parse of its text (a repeated member key
// must be seen, which a value tree cannot show), and lossy UTF-8 for book.json.
#include "project_meta.h"

#include <fmt/format.h>

#include "base/unicode.h"
#include "model/read.h"

namespace marrowleaf::model {

namespace {

// Turns a byte offset in the parsed text into the line and column that end each message.
std::string at(const json::Document& doc, std::string message, std::size_t offset) {
  const json::Position p = doc.position(offset);
  return fmt::format("{} at line {} column {}", message, p.line, p.column);
}

}  // namespace

// One pass over the members in document order, stopping at the first error. The have_ flags tell a
// repeated key from a first one, which the values in meta cannot.
Result<Meta, std::string> read_meta(std::string_view text) {
  auto parsed = json::parse_document(text);
  if (!parsed.ok()) return err(parsed.error().text());
  const json::Document& doc = *parsed;
  const json::Node& root = doc.root;
  if (root.kind != json::Kind::Object) {
    const std::string found = root.kind == json::Kind::Array ? "sequence" : describe(root.scalar);
    return err(at(doc, invalid_type(found, "struct Meta"), root.start));
  }
  Meta meta;  // created_with "" and no modified unless given
  bool have_version = false, have_created = false, have_modified = false;
  for (const json::Member& m : root.members) {
    const json::Node& v = m.value;
    if (m.key == "format_version") {
      // Tested before the value is looked at, so a second key fails whatever it holds, at the
      // position of that second key.
      if (have_version) return err(at(doc, duplicate_field(m.key), m.key_start));
      have_version = true;
      // The range is checked before the cast, which would turn 4294967296 into 0. The number 0
      // passes here, as does a version newer than this program reads; Opener compares the latter
      // afterwards.
      if (v.kind == json::Kind::Unsigned && v.scalar.as_unsigned() <= 0xFFFFFFFFu) {
        meta.format_version = static_cast<std::uint32_t>(v.scalar.as_unsigned());
      } else if (v.kind == json::Kind::Unsigned || v.kind == json::Kind::Negative) {
        // An integer that does not fit, such as -1 or 4294967296, is a bad value; a string, null
        // or fraction is a bad type.
        return err(at(doc, invalid_value(v.scalar, "u32"), v.end));
      } else {
        return err(at(doc, invalid_type(v.to_value(), "u32"), v.end));
      }
    } else if (m.key == "created_with") {
      if (have_created) return err(at(doc, duplicate_field(m.key), m.key_start));
      have_created = true;
      if (v.kind != json::Kind::String) return err(at(doc, invalid_type(v.to_value(), "a string"), v.end));
      meta.created_with = v.scalar.as_string();
    } else if (m.key == "modified") {
      if (have_modified) return err(at(doc, duplicate_field(m.key), m.key_start));
      have_modified = true;
      // Null reads like an absent member, yet have_modified is already set, so another "modified"
      // after it is still a duplicate.
      if (v.kind == json::Kind::Null) {
        meta.modified.reset();
      } else if (v.kind == json::Kind::String) {
        meta.modified = v.scalar.as_string();
      } else {
        return err(at(doc, invalid_type(v.to_value(), "a string"), v.end));
      }
    } else {
      // Unknown members such as "print_target" are kept as trees, and meta_to_json writes them
      // back after the known ones.
      meta.extra.insert_or_assign(m.key, v.to_value());
    }
  }
  // Known only once all members are seen, hence the position at the object's end.
  if (!have_version) return err(at(doc, missing_field("format_version"), root.end));
  return meta;
}

std::string utf8_lossy(std::string bytes) {
  // Valid text, the usual case, goes back without being rebuilt.
  if (base::unicode::is_valid_utf8(bytes)) return bytes;
  std::string out;
  // A replacement takes three bytes and may stand for one, so the result can outgrow the input;
  // the string then grows further by itself.
  out.reserve(bytes.size() + 16);
  const std::string_view text(bytes);
  for (std::size_t i = 0; i < text.size();) {
    const auto c = base::unicode::decode_utf8(text, i);
    const std::string_view piece = text.substr(i, c.length);
    // The decoder gives U+FFFD both for ill-formed bytes and for a real U+FFFD in the text; only
    // the source bytes tell them apart. The bytes 61 FF 62 become 61 EF BF BD 62.
    if (c.code_point == base::unicode::kReplacementCharacter && piece != "\xEF\xBF\xBD") {
      base::unicode::append_utf8(out, base::unicode::kReplacementCharacter);
    } else {
      out.append(piece);
    }
    i += c.length;
  }
  return out;
}

}  // namespace marrowleaf::model
