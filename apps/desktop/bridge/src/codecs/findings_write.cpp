// Finding objects put back in their member order, code by code.
#include "bridge/codecs/findings_write.h"

#include <initializer_list>
#include <span>
#include <string_view>

namespace marrowleaf::desktop {

namespace {

namespace json = model::json;

// Writes each finding object with its members in a fixed order that depends on the finding's code,
// for two families of findings, print and EPUB. write_list places the common members, own_keys
// looks the code up in one of the two tables and writes the keys named there, and member writes a
// single key together with the special cases for locations and counts. A code missing from its
// table loses nothing, because own_keys ends by writing the members that no table entry named.
// Values of an unexpected shape are passed through as they are.
struct CodeKeys {
  std::string_view code;
  std::initializer_list<std::string_view> keys;  // the code's own keys, in the order written
};

// "param" tells a picture of the design from one of the text; it is there only for the former.
const CodeKeys kPrintCodes[] = {
    {"MARGIN_INSIDE", {"retailer", "pages", "inside_mm", "required_mm"}},
    {"CONTENT_IN_MARGIN", {"retailer", "edge", "distance_mm", "required_mm", "pages"}},
    {"TOO_FEW_PAGES", {"retailer", "pages", "min"}},
    {"TOO_MANY_PAGES", {"retailer", "pages", "max"}},
    {"ODD_PAGE_COUNT", {"retailer", "pages"}},
    {"FONT_NOT_EMBEDDED", {"font"}},
    {"IMAGE_RESOLUTION", {"asset", "dpi", "min_dpi", "width_mm", "needed_px", "scaled_width_mm", "bleed"}},
    {"BLEED_REQUIRED", {"pictures"}},
    {"CAPTION_NOT_PRINTED", {"asset"}},
    {"MISSING_IMAGE", {"asset", "param"}},
    {"DAMAGED_IMAGE", {"asset", "param"}},
    {"METADATA_MISSING", {"field"}},
    {"INVALID_LANGUAGE", {"lang"}},
    {"INVALID_ISBN", {"field", "isbn"}},
    {"EMPTY_SECTION", {"kind", "title"}},
    {"CHAPTER_NUMBER", {"kind", "expected", "found", "counted"}},
    {"LEFTOVER_MARKER", {"marker", "context"}},
    {"MISSING_ALT_TEXT", {"asset"}},
    {"TITLES_NOT_PRINTED", {"count"}},
    {"CONTENTS_LONG", {"pages"}},
    {"TABLE_OVERFLOW", {"pages"}},
    {"PAGE_END_HYPHEN", {"pages"}},
    {"HYPHEN_RUN", {"pages", "longest"}},
    {"LARGE_PRINT_SMALL_TRIM", {"width_mm", "height_mm"}},
    {"NARROW_MARGINS_THICK_BOOK", {"pages"}},
    {"REDACTED_TEXT", {"blocks"}},
    {"LAYOUT_NOT_SETTLED", {}},
    {"NOTE_MISPLACED", {"note", "mark_page", "entry_page"}},
};

// Kept apart from the print table because own_keys searches only the table it is handed. An entry
// with an empty list writes the same members as a code that is not listed at all.
const CodeKeys kEpubCodes[] = {
    {"EPUB_NO_COVER", {}},
    {"EPUB_COVER_MISSING", {"asset"}},
    {"EPUB_COVER_UNSUPPORTED", {"asset", "format"}},
    {"EPUB_COVER_FORMAT", {"asset", "format"}},
    {"EPUB_COVER_TOO_LARGE", {"asset", "bytes"}},
    {"EPUB_COVER_TOO_SMALL", {"asset", "width", "height"}},
    {"EPUB_COVER_RATIO", {"asset", "width", "height"}},
    {"EPUB_TABLE_TOO_LARGE", {"number", "rows", "columns", "characters"}},
    {"EPUB_TABLE_LARGE", {"number", "rows", "columns", "longest_cell"}},
    {"EPUB_ODD_SPACES", {"count"}},
    {"EPUB_IMAGE_FORMAT", {"asset", "format"}},
    {"EPUB_SVG_MANY", {"count"}},
    {"EPUB_ALT_TOO_LONG", {"asset", "length"}},
    {"EPUB_SVG_UNSAFE", {"asset", "reason"}},
};

// write_list places these four itself, so own_keys must skip them or they would appear twice in
// the object.
constexpr std::string_view kCommonKeys[] = {"severity", "code", "location", "message"};

bool is_common(std::string_view key) {
  for (auto k : kCommonKeys)
    if (k == key) return true;
  return false;
}

// Writes in the order of the list, not of the object. A listed key that is absent is skipped, and
// a key of the object that is not listed is dropped.
void write_fields(json::Writer& w, const json::Value& object, std::initializer_list<std::string_view> keys) {
  for (auto key : keys) {
    if (const json::Value* v = object.find(key)) {
      w.key(key);
      w.value(*v);
    }
  }
}

// "kind" first, then the place's own keys.
void write_location(json::Writer& w, const json::Value& location) {
  // Without a textual kind there is no order to choose, so the whole value is written unchanged.
  const json::Value* kind = location.find("kind");
  if (kind == nullptr || !kind->is_string()) {
    w.value(location);
    return;
  }
  w.begin_object();
  write_fields(w, location, {"kind"});
  // The kind decides which keys survive: {"block": 3, "section": 1, "kind": "block"} comes out as
  // kind, section, block. Kinds other than page and block keep just their index.
  if (kind->as_string() == "page") write_fields(w, location, {"index", "label"});
  else if (kind->as_string() == "block") write_fields(w, location, {"section", "block"});
  else write_fields(w, location, {"index"});
  w.end_object();
}

// Each entry "index" then "title".
void write_counted(json::Writer& w, const json::Value& counted) {
  w.begin_array();
  for (const json::Value& entry : counted.as_array()) {
    // An entry that is not an object is still written, so the array keeps its length and order.
    if (!entry.is_object()) {
      w.value(entry);
      continue;
    }
    w.begin_object();
    write_fields(w, entry, {"index", "title"});
    w.end_object();
  }
  w.end_array();
}

void member(json::Writer& w, const json::Value& finding, std::string_view key) {
  const json::Value* value = finding.find(key);
  if (value == nullptr) return;
  // Left out rather than written empty or null.
  if (key == "location" && value->is_null()) return;
  if (key == "counted" && value->is_array() && value->as_array().empty()) return;
  // The key goes out only after the early returns above, since a key without a value would break
  // the JSON.
  w.key(key);
  if (key == "location") write_location(w, *value);
  else if (key == "counted" && value->is_array()) write_counted(w, *value);
  else w.value(*value);
}

// The code's own keys, then any member the table does not name (kept, in byte order).
void own_keys(json::Writer& w, const json::Value& finding, std::span<const CodeKeys> codes) {
  const json::Value* code = finding.find("code");
  // Assigning this list copies a view, not the elements. They belong to the static tables, so the
  // view stays valid after the loop.
  std::initializer_list<std::string_view> keys;
  if (code != nullptr && code->is_string()) {
    for (const auto& c : codes)
      if (c.code == code->as_string()) keys = c.keys;
  }
  for (auto key : keys) member(w, finding, key);
  if (!finding.is_object()) return;
  // With code HYPHEN_RUN and members extra, longest and pages, the table gives pages and longest
  // first, and this loop then adds extra.
  for (const auto& [key, value] : finding.as_object()) {
    if (is_common(key)) continue;
    bool named = false;
    for (auto k : keys) named = named || k == key;
    // Going through member keeps the rule for an empty "counted" in force even when the code's
    // entry does not list that key.
    if (!named) member(w, finding, key);
  }
}

void write_list(json::Writer& w, const std::vector<json::Value>& findings, bool epub) {
  w.begin_array();
  for (const json::Value& finding : findings) {
    if (!finding.is_object()) {
      w.value(finding);
      continue;
    }
    w.begin_object();
    member(w, finding, "severity");
    // The place of the location is the one difference in layout: EPUB findings have it between
    // severity and code, print findings after the code's own keys and before the message.
    if (epub) member(w, finding, "location");
    member(w, finding, "code");
    own_keys(w, finding, epub ? std::span<const CodeKeys>(kEpubCodes) : std::span<const CodeKeys>(kPrintCodes));
    if (!epub) member(w, finding, "location");
    member(w, finding, "message");
    w.end_object();
  }
  w.end_array();
}

}  // namespace

void write_findings(json::Writer& w, const std::vector<json::Value>& findings) { write_list(w, findings, false); }

void write_epub_findings(json::Writer& w, const std::vector<json::Value>& findings) {
  write_list(w, findings, true);
}

}  // namespace marrowleaf::desktop
