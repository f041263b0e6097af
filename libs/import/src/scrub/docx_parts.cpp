// The parts of the Word copy written anew from what the import's readers take of them: the
// style table, the numbering formats, the three core properties, the relationships and the
// content types. Read again, each gives the reader the same records, and written again from
// those, the same bytes.
#include <algorithm>
#include <map>

#include <fmt/format.h>

#include "scrub/docx_copy.h"
#include "unicode_text.h"

namespace marrowleaf::import::scrub {

namespace part_writers {

constexpr std::string_view kWordNamespace = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
// A prefix with its trailing slash, so that a kind's word is appended as it is; relationships_copy
// uses another prefix for the core properties alone.
constexpr std::string_view kRelationshipTypes = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
constexpr std::string_view kWordTypes = "application/vnd.openxmlformats-officedocument.wordprocessingml.";

// Three states are kept apart: unset writes nothing, so the value is still inherited; true writes
// the bare element; false writes an explicit 0, which switches an inherited value off. Bold set to
// false gives w:b with w:val="0".
void toggle(std::string& o, std::string_view element, const std::optional<bool>& value) {
  if (!value) return;
  o += fmt::format("<w:{}{}/>", element, *value ? "" : " w:val=\"0\"");
}

// Only values that are set leave a trace, so a record with none set gives an empty string.
// styles_copy relies on that to leave out the enclosing w:pPr.
std::string paragraph_properties(const docx::ParagraphProperties& p) {
  std::string o;
  toggle(o, "pageBreakBefore", p.page_break_before);
  if (p.numbering_level || p.numbering_id) {
    o += "<w:numPr>";
    if (p.numbering_level) o += fmt::format("<w:ilvl w:val=\"{}\"/>", *p.numbering_level);
    if (p.numbering_id) o += fmt::format("<w:numId w:val=\"{}\"/>", *p.numbering_id);
    o += "</w:numPr>";
  }
  if (p.bottom_border) o += fmt::format("<w:pBdr><w:bottom w:val=\"{}\"/></w:pBdr>", *p.bottom_border ? "single" : "none");
  // Both distances share one element, opened when either is set. The tests ask whether a value is
  // present, not whether it is nonzero: a space_before of 0 with no space_after still writes
  // w:before="0".
  if (p.space_before || p.space_after) {
    o += "<w:spacing";
    if (p.space_before) o += fmt::format(" w:before=\"{}\"", *p.space_before);
    if (p.space_after) o += fmt::format(" w:after=\"{}\"", *p.space_after);
    o += "/>";
  }
  if (p.left || p.right || p.first_line) {
    o += "<w:ind";
    if (p.left) o += fmt::format(" w:left=\"{}\"", *p.left);
    if (p.right) o += fmt::format(" w:right=\"{}\"", *p.right);
    if (p.first_line) o += fmt::format(" w:firstLine=\"{}\"", *p.first_line);
    o += "/>";
  }
  if (p.alignment) {
    // The enumerator's value is the index, so these names must stand in the enum's order, and an
    // enumerator added there needs a name here, or the lookup runs past the array.
    constexpr std::string_view kNames[] = {"left", "center", "right", "both"};
    o += fmt::format("<w:jc w:val=\"{}\"/>", kNames[static_cast<std::size_t>(*p.alignment)]);
  }
  if (p.outline_level) o += fmt::format("<w:outlineLvl w:val=\"{}\"/>", *p.outline_level);
  return o;
}

// Built like paragraph_properties: an empty result means that nothing is set, and styles_copy
// tests for it before writing w:rPr.
std::string run_properties(const docx::RunProperties& r) {
  std::string o;
  toggle(o, "b", r.bold);
  toggle(o, "i", r.italic);
  toggle(o, "caps", r.all_caps);
  toggle(o, "smallCaps", r.small_caps);
  toggle(o, "vanish", r.hidden);
  // Only dark or not dark is known here, so one fixed value stands for each. A false value is
  // still written, as "auto", because leaving it out would let a based-on style's dark colour
  // through.
  if (r.dark_colour) o += fmt::format("<w:color w:val=\"{}\"/>", *r.dark_colour ? "000000" : "auto");
  if (r.size) o += fmt::format("<w:sz w:val=\"{}\"/>", *r.size);
  if (r.black_highlight) o += fmt::format("<w:highlight w:val=\"{}\"/>", *r.black_highlight ? "black" : "none");
  if (r.underline) o += fmt::format("<w:u w:val=\"{}\"/>", *r.underline ? "single" : "none");
  if (r.dark_shading) {
    // With the pattern "clear" only the fill shows, so the fill alone carries the answer and the
    // pattern colour stays "auto".
    o += fmt::format("<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"{}\"/>", *r.dark_shading ? "000000" : "auto");
  }
  if (r.vertical) {
    constexpr std::string_view kNames[] = {"baseline", "superscript", "subscript"};
    o += fmt::format("<w:vertAlign w:val=\"{}\"/>", kNames[static_cast<std::size_t>(*r.vertical)]);
  }
  return o;
}

// A name that reads as the style's does: the role's own word, or the copy's id for a name
// that names no role (the import reads nothing else of a name).
std::string style_name(const std::string& name, const std::string& copy_id) {
  // The name is read by the import's own reader and then replaced by a fixed word for what was
  // read, so no part of the manuscript's wording reaches the copy.
  docx::StyleNameReading reading = docx::read_style_name(name);
  switch (reading.role) {
    case docx::StyleRole::Heading:
      // Levels count from 0 in the reading and from 1 in the name: level 0 gives "heading 1".
      return fmt::format("heading {}", reading.level + 1);
    case docx::StyleRole::Contents:
      // The level of a contents style is not carried over; each one becomes "toc 1".
      return "toc 1";
    case docx::StyleRole::Title:
      return "title";
    case docx::StyleRole::Subtitle:
      return "subtitle";
    case docx::StyleRole::Quotation:
      return reading.hint == docx::StyleHint::Epigraph ? "motto" : "quote";
    case docx::StyleRole::Caption:
      return "caption";
    case docx::StyleRole::Verse:
      return "verse";
    case docx::StyleRole::None:
      break;
  }
  // A dedication is recognised by its hint alone, without a role, so it is tested only once the
  // switch has found no role.
  return reading.hint == docx::StyleHint::Dedication ? "dedication" : copy_id;
}

// The length must match exactly and only ASCII letters count, whatever the locale.
bool letters(std::string_view s, std::size_t size) {
  return s.size() == size && std::all_of(s.begin(), s.end(), [](char c) {
           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
         });
}

bool digits(std::string_view s, std::size_t size) {
  return s.size() == size && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Expects the extension in lower case and without its dot. An empty result means an unknown type,
// which content_types_copy answers with an entry for that single part.
std::string_view picture_type(std::string_view lower_extension) {
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {"png", "image/png"},     {"jpg", "image/jpeg"},     {"jpeg", "image/jpeg"},   {"jpe", "image/jpeg"},
      {"jfif", "image/jpeg"},   {"gif", "image/gif"},      {"bmp", "image/bmp"},     {"tif", "image/tiff"},
      {"tiff", "image/tiff"},   {"emf", "image/x-emf"},    {"wmf", "image/x-wmf"},   {"emz", "image/x-emz"},
      {"wmz", "image/x-wmz"},   {"svg", "image/svg+xml"}, {"webp", "image/webp"},   {"ico", "image/x-icon"}};
  for (const auto& [extension, type] : kTypes) {
    if (extension == lower_extension) return type;
  }
  return {};
}

// Returns the table's own string, never the argument, so what is written comes from this closed
// list and needs no escaping. A format not listed, the empty one included, becomes "decimal".
std::string_view numbering_format(std::string_view format) {
  static constexpr std::string_view kFormats[] = {
      "bullet",     "none",         "decimal",      "upperRoman",   "lowerRoman",        "upperLetter",
      "lowerLetter", "ordinal",     "cardinalText", "ordinalText",  "decimalZero",       "decimalFullWidth",
      "decimalHalfWidth", "decimalEnclosedCircle", "decimalEnclosedFullstop", "decimalEnclosedParen",
      "chicago",    "hex",          "russianLower", "russianUpper", "hebrew1",           "hebrew2",
      "arabicAlpha", "arabicAbjad", "aiueo",        "iroha",        "japaneseCounting",  "chineseCounting",
      "koreanCounting", "thaiLetters", "hindiNumbers", "numberInDash", "custom"};
  for (std::string_view f : kFormats) {
    if (f == format) return f;
  }
  return "decimal";
}

}  // namespace part_writers

// The encoding is only named: it goes in as given, and the returned bytes are not converted to it.
std::string xml_declaration(std::string_view encoding) {
  return fmt::format("<?xml version=\"1.0\" encoding=\"{}\" standalone=\"yes\"?>\n", encoding);
}

// Appends to what out already holds. Working byte by byte is sound for UTF-8, since the bytes of a
// multibyte character are all above 0x7F and match none of the cases.
void append_escaped(std::string& out, std::string_view text, bool attribute) {
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        if (attribute) {
          out += "&quot;";
        } else {
          out += c;
        }
        break;
      case '\t':
      case '\n':
      case '\r':
        // An attribute keeps them only as references.
        if (attribute) {
          // An XML parser turns a literal tab or line break in an attribute into a space, so a
          // newline goes out as the reference with number 10.
          out += fmt::format("&#{};", static_cast<int>(c));
        } else {
          out += c;
        }
        break;
      default:
        out += c;
    }
  }
}

std::optional<std::string> copy_language(std::string_view tag) {
  using namespace part_writers;
  tag = text::trim_white_space(tag);
  // Tested before the split, because its one-letter first subtag would be refused below.
  if (text::ascii_lower(tag) == "x-none") return std::string(tag);
  std::vector<std::string_view> subtags;
  // The bound includes tag.size(), so an empty tag still gives one empty subtag and subtags[0]
  // exists. A trailing separator gives an empty last subtag: "en-" splits into "en" and "", and is
  // refused.
  for (std::size_t at = 0; at <= tag.size();) {
    std::size_t sep = tag.find_first_of("-_", at);
    if (sep == std::string_view::npos) sep = tag.size();
    subtags.push_back(tag.substr(at, sep - at));
    at = sep + 1;
  }
  if (subtags.size() > 4 || !(letters(subtags[0], 2) || letters(subtags[0], 3))) return std::nullopt;
  for (std::size_t i = 1; i < subtags.size(); ++i) {
    std::string_view s = subtags[i];
    // After the language come only two letters, four letters or three digits: "sr-Latn-RS" and
    // "es-419" pass, while "de-DE-1996" fails on its four digits.
    if (!letters(s, 2) && !letters(s, 4) && !digits(s, 3)) return std::nullopt;
  }
  // Case and separator stay as written, so "en_US" keeps its underscore. Only ASCII letters,
  // digits, "-" and "_" can get this far, which is why styles_copy writes the result unescaped.
  return std::string(tag);
}

std::string styles_copy(const docx::StyleTable& styles, std::uint64_t seed) {
  using namespace part_writers;
  std::string o = xml_declaration("UTF-8");
  o += fmt::format("<w:styles xmlns:w=\"{}\">", kWordNamespace);
  // The properties are built before their wrappers, since the wrappers are written only when there
  // is something to put in them.
  const std::string run = run_properties(styles.default_run);
  const std::string paragraph = paragraph_properties(styles.default_paragraph);
  const std::optional<std::string> language =
      styles.default_language ? copy_language(*styles.default_language) : std::nullopt;
  if (!run.empty() || language || !paragraph.empty()) {
    o += "<w:docDefaults>";
    // The language sits among the run properties, so a language alone is enough to open this
    // element.
    if (!run.empty() || language) {
      o += "<w:rPrDefault><w:rPr>" + run;
      if (language) o += fmt::format("<w:lang w:val=\"{}\"/>", *language);
      o += "</w:rPr></w:rPrDefault>";
    }
    if (!paragraph.empty()) o += "<w:pPrDefault><w:pPr>" + paragraph + "</w:pPr></w:pPrDefault>";
    o += "</w:docDefaults>";
  }
  // The default first, as an empty paragraph style: the style of its id, written after it,
  // takes its place in the table whatever its type.
  if (styles.default_paragraph_style) {
    o += fmt::format("<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"{}\"/>",
                     copy_style_id(*styles.default_paragraph_style, seed));
  }
  // Sorting by the copy's id, not the manuscript's, keeps the order stable: copy_style_id leaves
  // its own ids unchanged, so a second pass sorts them the same way. If two ids gave the same copy
  // id, emplace would keep the first. The pointers refer into styles, which must outlive the map.
  std::map<std::string, const docx::StyleRecord*> by_id;
  for (const auto& [id, record] : styles.styles) by_id.emplace(copy_style_id(id, seed), &record);
  for (const auto& [id, record] : by_id) {
    constexpr std::string_view kTypes[] = {"paragraph", "character", "table"};
    // The kind is an index, so kTypes must follow the enum's order. The id needs no escaping: it
    // is empty, "Normal", or "S" with hexadecimal digits.
    o += fmt::format("<w:style w:type=\"{}\" w:styleId=\"{}\"><w:name w:val=\"", kTypes[static_cast<std::size_t>(record->kind)], id);
    append_escaped(o, style_name(record->name, id), true);
    o += "\"/>";
    // Mapped by the same function and seed as the style ids themselves, so the reference still
    // meets its style; another seed here would break the chain of inheritance.
    if (record->based_on) o += fmt::format("<w:basedOn w:val=\"{}\"/>", copy_style_id(*record->based_on, seed));
    const std::string p = paragraph_properties(record->paragraph);
    const std::string r = run_properties(record->run);
    if (!p.empty()) o += "<w:pPr>" + p + "</w:pPr>";
    if (!r.empty()) o += "<w:rPr>" + r + "</w:rPr>";
    o += "</w:style>";
  }
  return o + "</w:styles>";
}

std::string numbering_copy(const docx::NumberingTable& numbering) {
  using namespace part_writers;
  std::string o = xml_declaration("UTF-8");
  o += fmt::format("<w:numbering xmlns:w=\"{}\">", kWordNamespace);
  // The abstract number whose element is open, none at first. Levels of one abstract number must
  // follow each other in the table: keys (0,0), (0,1), (1,0) give two elements, the first with two
  // levels.
  std::optional<std::int64_t> open;
  for (const auto& [key, format] : numbering.level_formats) {
    // An empty optional differs from any number, so the first entry opens an element without
    // closing one before it.
    if (open != key.first) {
      if (open) o += "</w:abstractNum>";
      open = key.first;
      o += fmt::format("<w:abstractNum w:abstractNumId=\"{}\">", key.first);
    }
    o += fmt::format("<w:lvl w:ilvl=\"{}\"><w:numFmt w:val=\"{}\"/></w:lvl>", key.second, numbering_format(format));
  }
  // The loop closes an element only when the next begins, so the last is closed here; an empty
  // table has none to close.
  if (open) o += "</w:abstractNum>";
  // Instances come after the abstract numbers they point to, the order the numbering schema asks
  // for.
  for (const auto& [instance, abstract] : numbering.instances) {
    o += fmt::format("<w:num w:numId=\"{}\"><w:abstractNumId w:val=\"{}\"/></w:num>", instance, abstract);
  }
  return o + "</w:numbering>";
}

std::string core_copy(const docx::CoreProperties& core) {
  std::string o = xml_declaration("UTF-8");
  o += "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
       "xmlns:dc=\"http://purl.org/dc/elements/1.1/\">";
  auto element = [&](std::string_view name, const std::optional<std::string>& value) {
    // An absent property writes no element, while one that is present but empty writes an empty
    // element, so the two stay distinct.
    if (!value) return;
    o += fmt::format("<dc:{}>", name);
    append_escaped(o, *value, false);
    o += fmt::format("</dc:{}>", name);
  };
  element("title", core.title);
  element("creator", core.creator);
  element("language", core.language ? copy_language(*core.language) : std::nullopt);
  return o + "</cp:coreProperties>";
}

std::string relationships_copy(std::span<const RelationshipCopy> relationships) {
  using namespace part_writers;
  using Kind = docx::RelationshipKind;
  std::string o = xml_declaration("UTF-8");
  o += "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  for (const RelationshipCopy& r : relationships) {
    std::string type;
    switch (r.kind) {
      case Kind::OfficeDocument: type = "officeDocument"; break;
      case Kind::CoreProperties: type = "core-properties"; break;
      case Kind::ExtendedProperties: type = "extended-properties"; break;
      case Kind::Styles: type = "styles"; break;
      case Kind::Numbering: type = "numbering"; break;
      case Kind::Footnotes: type = "footnotes"; break;
      case Kind::Endnotes: type = "endnotes"; break;
      case Kind::Image: type = "image"; break;
      case Kind::Hyperlink: type = "hyperlink"; break;
      // A relationship of no known kind is given one by its use: an image if it is read as a
      // picture, otherwise a hyperlink.
      case Kind::Other: type = r.picture ? "image" : "hyperlink"; break;
    }
    type = r.kind == Kind::CoreProperties ? "http://schemas.openxmlformats.org/package/2006/relationships/metadata/" + type
                                           : std::string(kRelationshipTypes) + type;
    o += fmt::format("<Relationship Id=\"{}\" Type=\"{}\" Target=\"", r.id, type);
    // A target may be an external address, where an ampersand between query parameters is common
    // and would break the XML unescaped. The id is written as it is, so callers must pass one that
    // needs no escaping.
    append_escaped(o, r.target, true);
    o += r.external ? "\" TargetMode=\"External\"/>" : "\"/>";
  }
  return o + "</Relationships>";
}

std::string content_types_copy(std::span<const NamedPart> parts) {
  using namespace part_writers;
  std::string o = xml_declaration("UTF-8");
  o += "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
       "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
       "<Default Extension=\"xml\" ContentType=\"application/xml\"/>";
  // Keyed by extension, so ten PNG pictures share one Default entry. The views stored as values
  // point into picture_type's static table and stay valid.
  std::map<std::string, std::string_view> extensions;
  // Gathered apart, because the loop is still finding extensions while it writes these, and the
  // Default entries are to come first.
  std::string overrides;
  for (const NamedPart& part : parts) {
    std::string type;
    switch (part.role) {
      case PartRole::Main: type = std::string(kWordTypes) + "document.main+xml"; break;
      case PartRole::Core: type = "application/vnd.openxmlformats-package.core-properties+xml"; break;
      case PartRole::Styles: type = std::string(kWordTypes) + "styles+xml"; break;
      case PartRole::Numbering: type = std::string(kWordTypes) + "numbering+xml"; break;
      case PartRole::Footnotes: type = std::string(kWordTypes) + "footnotes+xml"; break;
      case PartRole::Endnotes: type = std::string(kWordTypes) + "endnotes+xml"; break;
      case PartRole::Picture: {
        // Without a slash rfind gives npos, and adding 1 wraps to 0, so the whole name is taken.
        // "word/media/image1.PNG" gives "image1.PNG" and then "png"; a dot in a folder's name is
        // not mistaken for the extension's.
        std::string_view file = std::string_view(part.name).substr(part.name.rfind('/') + 1);
        std::size_t dot = file.rfind('.');
        std::string extension = dot == std::string_view::npos ? "" : text::ascii_lower(file.substr(dot + 1));
        std::string_view picture = picture_type(extension);
        if (!picture.empty()) {
          // The type stays empty here, so the part gets no Override below: the Default for its
          // extension covers it.
          extensions.emplace(extension, picture);
        } else {
          type = "application/octet-stream";
        }
        break;
      }
      // The relationship parts are covered by the "rels" Default above, and the content types part
      // does not list itself, so these roles get no entry of their own.
      default:
        break;
    }
    if (type.empty()) continue;
    overrides += "<Override PartName=\"/";
    append_escaped(overrides, part.name, true);
    overrides += fmt::format("\" ContentType=\"{}\"/>", type);
  }
  for (const auto& [extension, type] : extensions) {
    o += fmt::format("<Default Extension=\"{}\" ContentType=\"{}\"/>", extension, type);
  }
  return o + overrides + "</Types>";
}

}  // namespace marrowleaf::import::scrub
