// The SVG pictures of the e-book, rewritten event by event from the lenient XML tokenizer into
// well-formed XML that keeps only what the allow-lists name (see svg.h and svg_names.h). Every
// value is judged as the reading system will read it: character references and the internal
// subset's entities decoded, CSS escapes undone. The output is a fixed point: cleaned again, it
// comes out the same.
#include "svg.h"

#include <map>
#include <optional>
#include <unordered_set>
#include <vector>

#include "base/unicode.h"
#include "base/xml.h"
#include "model/link.h"
#include "svg_css.h"
#include "svg_names.h"

namespace marrowleaf::epub {

namespace xml = base::xml;
namespace unicode = base::unicode;

namespace {

constexpr std::string_view kSvgNamespace = "http://www.w3.org/2000/svg";
constexpr std::string_view kXlinkNamespace = "http://www.w3.org/1999/xlink";

// Text the entities may add to the picture, beyond its own size.
constexpr std::size_t kEntityAllowance = 65'536;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool starts_ascii_lower(std::string_view text, std::string_view lower) {
  if (text.size() < lower.size()) return false;
  for (std::size_t i = 0; i < lower.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

bool is_name_char(char c, bool first) {
  const auto u = static_cast<unsigned char>(c);
  if (unicode::is_ascii_letter(u) || c == '_' || c == ':' || u >= 0x80) return true;
  return !first && (unicode::is_ascii_digit(u) || c == '-' || c == '.');
}

bool is_name(std::string_view name) {
  if (name.empty()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (!is_name_char(name[i], i == 0)) return false;
  }
  return true;
}

// A character an XML name may hold: `first` for its first one. Colons are left out, since an
// id must be a name without them.
bool is_id_char(char32_t c, bool first) {
  if (unicode::is_ascii_letter(c) || c == U'_' || (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) ||
      (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) ||
      (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) || (c >= 0x2C00 && c <= 0x2FEF) ||
      (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) ||
      (c >= 0x10000 && c <= 0xEFFFF)) {
    return true;
  }
  return !first && (unicode::is_ascii_digit(c) || c == U'-' || c == U'.' || c == 0xB7 || (c >= 0x300 && c <= 0x36F) ||
                    (c >= 0x203F && c <= 0x2040));
}

// Whether the value is an XML id: a name without colons.
bool is_xml_id(std::string_view value) {
  if (value.empty()) return false;
  for (const unicode::Utf8Char c : unicode::Utf8Chars(value)) {
    if (!is_id_char(c.code_point, c.offset == 0)) return false;
  }
  return true;
}

// An XML id made of a value that is none: its characters kept where a name may hold them, "_"
// for the others, and a "_" before a first one that cannot begin a name. Empty for a value of
// white space alone.
std::string xml_id_from(std::string_view value) {
  const std::string_view trimmed = unicode::trim_white_space(value);
  std::string out;
  for (const unicode::Utf8Char c : unicode::Utf8Chars(trimmed)) {
    if (out.empty() && !is_id_char(c.code_point, true)) out.push_back('_');
    if (is_id_char(c.code_point, false)) out.append(trimmed.substr(c.offset, c.length));
    else out.push_back('_');
  }
  return out;
}

// The end of the reference opened by the "&" at `amp`: the position of its ";", or npos when
// no reference opens there. Only the name's own characters are read, so a run of bare "&"
// costs one step each.
std::size_t reference_end(std::string_view text, std::size_t amp) {
  std::size_t i = amp + 1;
  if (i < text.size() && text[i] == '#') ++i;
  const std::size_t start = i;
  while (i < text.size() && is_name_char(text[i], false)) ++i;
  return i > start && i < text.size() && text[i] == ';' ? i : std::string_view::npos;
}

bool is_raster_data_url(std::string_view url) {
  for (std::string_view type : {"data:image/png", "data:image/jpeg", "data:image/jpg", "data:image/gif", "data:image/webp"}) {
    if (starts_ascii_lower(url, type) && url.size() > type.size() && (url[type.size()] == ';' || url[type.size()] == ',')) {
      return true;
    }
  }
  return false;
}

// A character XML 1.0 can carry: the controls other than tab, line feed and carriage return
// are left out wherever text is read, so that nothing judged differs from what is written.
bool is_xml_char(char32_t c) { return c >= 0x20 || c == '\t' || c == '\n' || c == '\r'; }

void append_char(std::string& out, char32_t c) {
  if (is_xml_char(c)) unicode::append_utf8(out, c);
}

// Raw text without the controls XML cannot carry.
void append_raw(std::string& out, std::string_view text) {
  for (const char c : text) {
    if (is_xml_char(static_cast<unsigned char>(c))) out.push_back(c);
  }
}

// The general entities the internal subset gives as plain text (no markup, no references);
// parameter entities and external entities are not read, so any use of them is refused.
std::map<std::string, std::string, std::less<>> plain_entities(std::string_view doctype) {
  std::map<std::string, std::string, std::less<>> out;
  const std::size_t open = doctype.find('[');
  if (open == std::string_view::npos) return out;
  const std::string_view subset = doctype.substr(open + 1);
  std::size_t at = 0;
  while ((at = subset.find("<!ENTITY", at)) != std::string_view::npos) {
    std::size_t i = at + 8;
    at = i;
    while (i < subset.size() && is_space(subset[i])) ++i;
    if (i >= subset.size() || subset[i] == '%') continue;
    const std::size_t name_start = i;
    while (i < subset.size() && !is_space(subset[i]) && subset[i] != '"' && subset[i] != '\'') ++i;
    const std::string_view name = subset.substr(name_start, i - name_start);
    while (i < subset.size() && is_space(subset[i])) ++i;
    if (i >= subset.size() || (subset[i] != '"' && subset[i] != '\'')) continue;  // SYSTEM or PUBLIC
    const std::size_t close = subset.find(subset[i], i + 1);
    if (close == std::string_view::npos) break;
    const std::string_view value = subset.substr(i + 1, close - i - 1);
    at = close + 1;
    if (value.find_first_of("&<%") != std::string_view::npos || !is_name(name)) continue;
    std::string text;
    append_raw(text, value);
    out.emplace(std::string(name), std::move(text));  // the first declaration holds
  }
  return out;
}

void append_svg_escaped(std::string& out, std::string_view text, bool attribute) {
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += attribute ? "&quot;" : "\""; break;
      // In a value these are characters of their own: written as references, since a reader
      // would turn them into spaces.
      case '\t': out += attribute ? "&#9;" : "\t"; break;
      case '\n': out += attribute ? "&#10;" : "\n"; break;
      case '\r': out += "&#13;"; break;
      default: out.push_back(c);
    }
  }
}

class SvgRewriter {
 public:
  // `renamed`: the ids that are no XML ids, with the ids they are written as.
  SvgRewriter(std::string_view bytes, std::map<std::string, std::string, std::less<>> renamed)
      : reader_(bytes), allowance_(bytes.size() + kEntityAllowance), renamed_(std::move(renamed)) {}

  // The new names of the ids written so far that are no XML ids, each unlike every other id.
  std::map<std::string, std::string, std::less<>> renames() const {
    std::map<std::string, std::string, std::less<>> out;
    std::unordered_set<std::string> taken;
    for (const std::string& id : ids_seen_) {
      if (is_xml_id(id)) taken.insert(id);
    }
    for (const std::string& id : ids_seen_) {
      if (is_xml_id(id) || out.count(id) != 0) continue;
      const std::string base = xml_id_from(id);
      if (base.empty()) continue;
      std::string name = base;
      for (int n = 2; taken.count(name) != 0; ++n) name = base + "_" + std::to_string(n);
      taken.insert(name);
      out.emplace(id, std::move(name));
    }
    return out;
  }

  Result<std::string, SvgRefusal> run() {
    for (;;) {
      const xml::Event e = reader_.next();
      if (e.kind == xml::EventKind::Error) return err(SvgRefusal::Damaged);
      if (e.kind == xml::EventKind::EndOfInput) break;
      if (skip_until_) {
        if (e.kind == xml::EventKind::EndTag && reader_.depth() == *skip_until_) skip_until_.reset();
        continue;
      }
      if (style_) {
        style_event(e);
      } else {
        switch (e.kind) {
          case xml::EventKind::Doctype:
            if (!root_seen_) entities_ = plain_entities(e.text);
            break;
          case xml::EventKind::StartTag:
          case xml::EventKind::EmptyTag: tag(e); break;
          case xml::EventKind::EndTag:
            out_ += "</";
            out_ += names_.back();
            out_ += '>';
            names_.pop_back();
            if (reader_.depth() == 0) root_closed_ = true;
            break;
          case xml::EventKind::Reference:
            if (inside()) {
              std::string text;
              reference(e.name, text);
              append_svg_escaped(out_, text, false);
            }
            break;
          case xml::EventKind::Text:
          case xml::EventKind::CData:
            if (inside()) {
              std::string text;
              append_raw(text, e.text);
              append_svg_escaped(out_, text, false);
            }
            break;
          default: break;  // declarations, instructions and comments are left out
        }
      }
      if (refusal_) return err(*refusal_);
    }
    if (!root_seen_ || !root_closed_) return err(root_seen_ ? SvgRefusal::Damaged : SvgRefusal::NotSvg);
    out_.push_back('\n');
    return std::move(out_);
  }

 private:
  bool inside() const { return root_seen_ && !root_closed_; }

  void refuse(SvgRefusal why) {
    if (!refusal_) refusal_ = why;
  }

  // The text of a reference appended to `out`: a character, or an entity the subset gives,
  // counted against the allowance; the picture is refused for any other.
  void reference(std::string_view name, std::string& out) {
    if (name.starts_with('#') || xml::reference_character(name)) {
      if (auto c = xml::reference_character(name)) return append_char(out, *c);
      return refuse(SvgRefusal::Damaged);
    }
    auto it = entities_.find(name);
    if (it == entities_.end() || it->second.size() > allowance_) return refuse(SvgRefusal::Entities);
    allowance_ -= it->second.size();
    out += it->second;
  }

  // An attribute's raw value as a reader has it: references read, the white space characters
  // written as such made spaces; a lone "&" stands for itself. None when the picture is refused.
  std::optional<std::string> value(std::string_view raw) {
    std::string out;
    out.reserve(raw.size());
    for (std::size_t at = 0; at < raw.size();) {
      const char c = raw[at];
      if (c == '&') {
        if (const std::size_t semi = reference_end(raw, at); semi != std::string_view::npos) {
          reference(raw.substr(at + 1, semi - at - 1), out);
          if (refusal_) return std::nullopt;
          at = semi + 1;
          continue;
        }
      }
      if (is_space(c)) out.push_back(' ');
      else if (is_xml_char(static_cast<unsigned char>(c))) out.push_back(c);
      ++at;
    }
    return out;
  }

  // The element's name as written: unprefixed, when its prefix is one the root binds to SVG;
  // none for an element of another vocabulary.
  std::optional<std::string_view> svg_local(std::string_view name) const {
    const std::size_t colon = name.find(':');
    if (colon == std::string_view::npos) return name;
    if (svg_prefixes_.count(std::string(name.substr(0, colon))) == 0) return std::nullopt;
    return name.substr(colon + 1);
  }

  // The reference an href keeps on this element, or none. A link keeps only a target outside
  // the e-book: one to a part of the picture would be a link to a file outside the reading order,
  // which EPUB refuses.
  static std::optional<std::string> href(std::string_view local, std::string_view text) {
    const std::string_view target = unicode::trim_white_space(text);
    if (target.starts_with('#') && local != "image" && local != "a") return std::string(target);
    if ((local == "image" || local == "feImage") && is_raster_data_url(target)) return std::string(target);
    if (local == "a") return model::link_target(target);
    return std::nullopt;
  }

  // Whether the animation element is kept: it must change an attribute an animation may
  // change, or be a motion.
  bool kept_animation(std::string_view local, const std::vector<xml::Attribute>& attributes) {
    for (const xml::Attribute& a : attributes) {
      if (a.name != "attributeName") continue;
      const std::optional<std::string> target = value(a.value);
      return target && is_animatable(unicode::trim_white_space(*target));
    }
    return local == "animateMotion";
  }

  // The root's own namespace attributes: the SVG default namespace, the xlink one, and the
  // prefixes bound to SVG (whose elements are written unprefixed).
  bool root_namespaces(const std::vector<xml::Attribute>& attributes) {
    for (const xml::Attribute& a : attributes) {
      if (!a.name.starts_with("xmlns")) continue;
      const std::optional<std::string> text = value(a.value);
      if (!text) return false;
      if (a.name == "xmlns" && *text != kSvgNamespace) {
        refuse(SvgRefusal::NotSvg);
        return false;
      }
      if (a.name.starts_with("xmlns:") && *text == kSvgNamespace) svg_prefixes_.insert(std::string(a.name.substr(6)));
    }
    return true;
  }

  // The id an element keeps: an XML id, the first time it is given (a reader finds the first
  // element of an id), under its new name when it is none.
  std::optional<std::string> element_id(const std::string& value) {
    ids_seen_.push_back(value);
    std::string id = renamed(value);
    if (!is_xml_id(id) || !ids_written_.insert(id).second) return std::nullopt;
    return id;
  }

  std::string renamed(std::string_view id) const {
    const auto it = renamed_.find(id);
    return it != renamed_.end() ? it->second : std::string(id);
  }

  // Space-separated ids with the new names.
  std::string renamed_words(const std::string& words) const {
    if (renamed_.empty()) return words;
    std::string out;
    for (std::size_t at = 0; at <= words.size();) {
      const std::size_t end = std::min(words.find(' ', at), words.size());
      if (!out.empty()) out += ' ';
      out += renamed(std::string_view(words).substr(at, end - at));
      at = end + 1;
    }
    return out;
  }

  // Style text (plain, its escapes undone) whose url(#…) references carry the new names.
  std::string renamed_urls(std::string text) const {
    if (renamed_.empty()) return text;
    std::string out;
    std::size_t from = 0;
    for (std::size_t at = 0; at + 4 <= text.size(); ++at) {
      if (!starts_ascii_lower(std::string_view(text).substr(at), "url(")) continue;
      std::size_t i = at + 4;
      while (i < text.size() && is_space(text[i])) ++i;
      const char quote = i < text.size() && (text[i] == '"' || text[i] == '\'') ? text[i] : '\0';
      if (quote != '\0') ++i;
      if (i >= text.size() || text[i] != '#') continue;
      const std::size_t start = i + 1;
      std::size_t end = start;
      auto inside = [&](char c) { return quote != '\0' ? c != quote : c != ')' && !is_space(c); };
      while (end < text.size() && inside(text[end])) ++end;
      const auto it = renamed_.find(std::string_view(text).substr(start, end - start));
      if (it == renamed_.end()) continue;
      out.append(text, from, start - from);
      out += it->second;
      from = end;
      at = end - 1;
    }
    out.append(text, from, std::string::npos);
    return out;
  }

  void skip(const xml::Event& e) {
    if (e.kind == xml::EventKind::StartTag) skip_until_ = reader_.depth() - 1;
  }

  void tag(const xml::Event& e) {
    if (!is_name(e.name)) return refuse(SvgRefusal::Damaged);
    const bool root = !root_seen_;
    if (root_closed_) return refuse(SvgRefusal::NotSvg);
    const std::vector<xml::Attribute> attributes = xml::read_attributes(e.attributes);
    if (root && !root_namespaces(attributes)) return;
    const std::optional<std::string_view> local = svg_local(e.name);
    if (root && local != "svg") return refuse(SvgRefusal::NotSvg);
    if (!local || !is_svg_element(*local) || (is_svg_animation(*local) && !kept_animation(*local, attributes))) {
      if (refusal_) return;
      return skip(e);
    }
    if (*local == "style") return style_start(e, attributes);
    root_seen_ = true;
    std::string written = "<" + std::string(*local);
    seen_.clear();
    bool default_namespace = false, xlink_namespace = false;
    for (const xml::Attribute& a : attributes) {
      if (!is_name(a.name)) return refuse(SvgRefusal::Damaged);
      if (!seen_.insert(a.name).second) continue;  // a later duplicate
      const SvgAttribute kind = svg_attribute(a.name);
      if (kind == SvgAttribute::Unknown) continue;
      std::optional<std::string> text = value(a.value);
      if (!text) return;
      if (a.name.starts_with("xmlns")) {
        if (!root || (a.name == "xmlns:xlink" && *text != kXlinkNamespace)) continue;
        default_namespace = default_namespace || a.name == "xmlns";
        xlink_namespace = xlink_namespace || a.name == "xmlns:xlink";
      }
      switch (kind) {
        case SvgAttribute::Reference:
          text = href(*local, *text);
          if (text && text->starts_with('#')) text = "#" + renamed(text->substr(1));
          break;
        case SvgAttribute::Style: text = renamed_urls(clean_declarations(*text)); break;
        case SvgAttribute::Target: text = std::string(unicode::trim_white_space(*text)); break;
        case SvgAttribute::Value:
          if (safe_style_value(*text, false)) text = renamed_urls(*text);
          else text.reset();
          break;
        case SvgAttribute::Aria:
          text = aria_value(a.name, *text);
          if (text && is_aria_reference(a.name)) text = renamed_words(*text);
          break;
        default:
          if (a.name == "id") text = element_id(*text);
          break;
      }
      if (!text || (kind == SvgAttribute::Style && text->empty())) continue;
      written += ' ';
      written += a.name;
      written += "=\"";
      append_svg_escaped(written, *text, true);
      written += '"';
    }
    if (root && !default_namespace) written += " xmlns=\"" + std::string(kSvgNamespace) + "\"";
    if (root && !xlink_namespace) written += " xmlns:xlink=\"" + std::string(kXlinkNamespace) + "\"";
    out_ += written;
    if (e.kind == xml::EventKind::EmptyTag) {
      out_ += "/>";
      if (reader_.depth() == 0) root_closed_ = true;
    } else {
      out_ += '>';
      names_.emplace_back(*local);
    }
  }

  // A style element is held until its end, when its sheet is reduced; one of another
  // language than CSS is left out.
  void style_start(const xml::Event& e, const std::vector<xml::Attribute>& attributes) {
    for (const xml::Attribute& a : attributes) {
      if (a.name != "type") continue;
      const std::optional<std::string> type = value(a.value);
      if (!type) return;
      const std::string_view t = unicode::trim_white_space(*type);
      if (!t.empty() && t != "text/css") return skip(e);
    }
    if (e.kind == xml::EventKind::EmptyTag) return;
    style_.emplace();
    style_depth_ = reader_.depth() - 1;
  }

  // Inside a style element: its text is gathered as read; elements inside it are no CSS.
  void style_event(const xml::Event& e) {
    switch (e.kind) {
      case xml::EventKind::Text:
      case xml::EventKind::CData: append_raw(*style_, e.text); break;
      case xml::EventKind::Reference: reference(e.name, *style_); break;
      case xml::EventKind::EndTag:
        if (reader_.depth() != style_depth_) break;
        if (const std::string sheet = renamed_urls(clean_style_sheet(*style_)); !sheet.empty()) {
          out_ += "<style>";
          append_svg_escaped(out_, sheet, false);
          out_ += "</style>";
        }
        style_.reset();
        break;
      default: break;
    }
  }

  xml::Tokenizer reader_;
  std::size_t allowance_;
  std::string out_;
  std::map<std::string, std::string, std::less<>> entities_;
  std::unordered_set<std::string> svg_prefixes_;
  std::unordered_set<std::string_view> seen_;
  std::vector<std::string> names_;  // the written names of the open elements
  std::optional<std::size_t> skip_until_;
  std::optional<std::string> style_;
  std::size_t style_depth_ = 0;
  std::optional<SvgRefusal> refusal_;
  std::map<std::string, std::string, std::less<>> renamed_;
  std::vector<std::string> ids_seen_;            // the ids of the written elements, as given
  std::unordered_set<std::string> ids_written_;  // as written
  bool root_seen_ = false;
  bool root_closed_ = false;
};

}  // namespace

std::string_view svg_refusal_text(SvgRefusal refusal) {
  switch (refusal) {
    case SvgRefusal::NotUtf8: return "it is not UTF-8";
    case SvgRefusal::Damaged: return "its XML is damaged";
    case SvgRefusal::NotSvg: return "it is not one svg element";
    case SvgRefusal::Entities: return "it uses entities that cannot be written out";
  }
  return {};
}

Result<std::string, SvgRefusal> ebook_svg(std::string_view bytes) {
  if (!unicode::is_valid_utf8(bytes)) return err(SvgRefusal::NotUtf8);
  // Ids that are no XML ids, which the validator refuses, are renamed, and so are the references
  // to them; those may come before the id, so the picture is written a second time.
  SvgRewriter first(bytes, {});
  auto written = first.run();
  if (!written.ok()) return written;
  auto renamed = first.renames();
  if (renamed.empty()) return written;
  return SvgRewriter(bytes, std::move(renamed)).run();
}

}  // namespace marrowleaf::epub
