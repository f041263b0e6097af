// The SVG pictures of the e-book, rewritten event by event from the lenient XML tokenizer into
// well-formed XML that keeps only what is safe to carry (see svg.h).
#include "svg.h"

#include <algorithm>
#include <initializer_list>
#include <map>
#include <optional>
#include <vector>

#include "base/unicode.h"
#include "base/xml.h"
#include "model/link.h"

namespace marrowleaf::epub {

namespace xml = base::xml;
namespace unicode = base::unicode;

namespace {

constexpr std::string_view kSvgNamespace = "http://www.w3.org/2000/svg";
constexpr std::string_view kXlinkNamespace = "http://www.w3.org/1999/xlink";

// Text the entities may add to the picture, beyond its own size.
constexpr std::size_t kEntityAllowance = 65'536;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool equal_ascii_lower(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

bool starts_ascii_lower(std::string_view text, std::string_view lower) {
  return text.size() >= lower.size() && equal_ascii_lower(text.substr(0, lower.size()), lower);
}

bool is_name(std::string_view name) {
  if (name.empty()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    const bool start = unicode::is_ascii_letter(c) || c == '_' || c == ':' || c >= 0x80;
    if (!start && (i == 0 || !(unicode::is_ascii_digit(c) || c == '-' || c == '.'))) return false;
  }
  return true;
}

bool is_one_of(std::string_view local, std::initializer_list<std::string_view> names) {
  for (std::string_view name : names) {
    if (equal_ascii_lower(local, name)) return true;
  }
  return false;
}

// Elements left out with everything inside them: scripts, foreign content, and the elements of
// other vocabularies that embed, load or submit anything.
bool is_dropped_element(std::string_view local) {
  return is_one_of(local, {"script", "foreignobject", "handler", "listener", "iframe", "frame", "frameset", "embed",
                           "object", "applet", "audio", "video", "canvas", "link", "base", "meta", "form", "input",
                           "button", "textarea", "select"});
}

// Attributes that name something to load or go to, as href does.
bool is_reference(std::string_view local) {
  return is_one_of(local, {"href", "src", "srcset", "data", "poster", "action", "formaction", "background", "codebase",
                           "archive", "longdesc", "usemap", "cite", "ping", "manifest", "profile"});
}

bool is_animation(std::string_view local) {
  return local == "set" || local == "animate" || local == "animateMotion" || local == "animateTransform" ||
         local == "animateColor";
}

// A CSS or attribute text (its references read) that may load something: a url() of
// something other than a part of the picture, an @import, or CSS escapes before a parenthesis
// (which could spell either).
bool refers_outside(std::string_view text) {
  if (text.find('\\') != std::string_view::npos && text.find('(') != std::string_view::npos) return true;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (starts_ascii_lower(text.substr(at), "@import")) return true;
    if (!starts_ascii_lower(text.substr(at), "url(")) continue;
    std::size_t i = at + 4;
    while (i < text.size() && (is_space(text[i]) || text[i] == '"' || text[i] == '\'')) ++i;
    if (i >= text.size() || text[i] != '#') return true;
  }
  return false;
}

bool is_raster_data_url(std::string_view url) {
  for (std::string_view type : {"data:image/png", "data:image/jpeg", "data:image/jpg", "data:image/gif", "data:image/webp"}) {
    if (starts_ascii_lower(url, type) && url.size() > type.size() && (url[type.size()] == ';' || url[type.size()] == ',')) {
      return true;
    }
  }
  return false;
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
    out.emplace(std::string(name), std::string(value));  // the first declaration holds
  }
  return out;
}

void append_svg_escaped(std::string& out, std::string_view text, bool attribute) {
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += attribute ? ">" : "&gt;"; break;
      case '"': out += attribute ? "&quot;" : "\""; break;
      default: out.push_back(c);
    }
  }
}

class SvgRewriter {
 public:
  explicit SvgRewriter(std::string_view bytes) : reader_(bytes), allowance_(bytes.size() + kEntityAllowance) {}

  Result<std::string, SvgRefusal> run() {
    for (;;) {
      const xml::Event e = reader_.next();
      if (e.kind == xml::EventKind::Error) return err(SvgRefusal::Damaged);
      if (e.kind == xml::EventKind::EndOfInput) break;
      if (refusal_) return err(*refusal_);
      if (skip_until_) {
        if (e.kind == xml::EventKind::EndTag && reader_.depth() == *skip_until_) skip_until_.reset();
        continue;
      }
      if (style_) {
        if (!style_event(e)) continue;
      }
      switch (e.kind) {
        case xml::EventKind::Doctype: entities_ = plain_entities(e.text); break;
        case xml::EventKind::StartTag:
        case xml::EventKind::EmptyTag: tag(e); break;
        case xml::EventKind::EndTag:
          out_ += "</";
          out_ += e.name;
          out_ += '>';
          if (reader_.depth() == 0) root_closed_ = true;
          break;
        case xml::EventKind::Text:
          if (inside()) append_svg_escaped(out_, e.text, false);
          break;
        case xml::EventKind::Reference:
          if (inside()) reference(e.name);
          break;
        case xml::EventKind::CData:
          if (inside()) {
            out_ += "<![CDATA[";
            out_ += e.text;
            out_ += "]]>";
          }
          break;
        default: break;  // declarations, instructions and comments are left out
      }
      if (refusal_) return err(*refusal_);
    }
    if (refusal_) return err(*refusal_);
    if (!root_seen_ || !root_closed_) return err(root_seen_ ? SvgRefusal::Damaged : SvgRefusal::NotSvg);
    out_.push_back('\n');
    return std::move(out_);
  }

 private:
  bool inside() const { return root_seen_ && !root_closed_; }

  void refuse(SvgRefusal why) {
    if (!refusal_) refusal_ = why;
  }

  // The text of an entity the subset gives, counted against the allowance; none (and the
  // picture refused) for any other.
  std::optional<std::string_view> entity(std::string_view name) {
    auto it = entities_.find(name);
    if (it == entities_.end() || it->second.size() > allowance_) {
      refuse(SvgRefusal::Entities);
      return std::nullopt;
    }
    allowance_ -= it->second.size();
    return it->second;
  }

  void reference(std::string_view name) {
    if (name.starts_with('#') || xml::reference_character(name)) {
      if (!xml::reference_character(name)) return refuse(SvgRefusal::Damaged);
      out_ += '&';
      out_ += name;
      out_ += ';';
      return;
    }
    if (auto text = entity(name)) append_svg_escaped(out_, *text, false);
  }

  // An attribute's raw value with its references read; a lone "&" stands for itself.
  std::optional<std::string> value(std::string_view raw) {
    std::string out;
    std::size_t at = 0;
    while (at < raw.size()) {
      const std::size_t amp = raw.find('&', at);
      out.append(raw.substr(at, amp == std::string_view::npos ? std::string_view::npos : amp - at));
      if (amp == std::string_view::npos) break;
      const std::size_t semi = raw.find(';', amp + 1);
      const std::string_view name =
          semi == std::string_view::npos ? std::string_view{} : raw.substr(amp + 1, semi - amp - 1);
      if (!name.empty() && (name.starts_with('#') || is_name(name))) {
        if (auto c = xml::reference_character(name)) {
          unicode::append_utf8(out, *c);
        } else if (name.starts_with('#')) {
          refuse(SvgRefusal::Damaged);
          return std::nullopt;
        } else if (auto text = entity(name)) {
          out.append(*text);
        } else {
          return std::nullopt;
        }
        at = semi + 1;
      } else {
        out.push_back('&');
        at = amp + 1;
      }
    }
    return out;
  }

  // Whether the element is written at all: some are left out with their content.
  bool kept_element(const xml::Event& e, const std::vector<xml::Attribute>& attributes) {
    const std::string_view local = xml::local_name(e.name);
    if (is_dropped_element(local)) return false;
    if (is_animation(local)) {
      for (const xml::Attribute& a : attributes) {
        if (a.name == "attributeName" && xml::local_name(a.value) == "href") return false;
      }
    }
    return true;
  }

  void tag(const xml::Event& e) {
    if (!is_name(e.name)) return refuse(SvgRefusal::Damaged);
    const bool root = !root_seen_;
    if (root_closed_ || (root && xml::local_name(e.name) != "svg")) return refuse(SvgRefusal::NotSvg);
    const std::vector<xml::Attribute> attributes = xml::read_attributes(e.attributes);
    if (!root && !kept_element(e, attributes)) {
      if (e.kind == xml::EventKind::StartTag) skip_until_ = reader_.depth() - 1;
      return;
    }
    root_seen_ = true;
    const std::string_view local = xml::local_name(e.name);
    std::string written = "<" + std::string(e.name);
    std::vector<std::string_view> names;
    bool default_namespace = false, xlink_namespace = false;
    for (const xml::Attribute& a : attributes) {
      if (!is_name(a.name)) return refuse(SvgRefusal::Damaged);
      if (std::find(names.begin(), names.end(), a.name) != names.end()) continue;
      names.push_back(a.name);
      const std::string_view attribute_local = xml::local_name(a.name);
      if (starts_ascii_lower(attribute_local, "on") || a.name == "xml:base") continue;
      std::optional<std::string> text = value(a.value);
      if (!text) return refuse(SvgRefusal::Entities);
      if (a.name == "xmlns" && root && e.name == "svg" && *text != kSvgNamespace) return refuse(SvgRefusal::NotSvg);
      if (is_reference(attribute_local)) {
        const bool href = attribute_local == "href";
        const std::string_view target = unicode::trim_white_space(*text);
        if (href && (target.starts_with('#') || (local != "a" && is_raster_data_url(target)))) {
          text = std::string(target);
        } else if (auto link = href && local == "a" ? model::link_target(target) : std::nullopt) {
          text = std::move(*link);
        } else {
          continue;
        }
      }
      if (refers_outside(*text)) continue;
      default_namespace = default_namespace || a.name == "xmlns";
      xlink_namespace = xlink_namespace || a.name == "xmlns:xlink";
      written += ' ';
      written += a.name;
      written += "=\"";
      append_svg_escaped(written, *text, true);
      written += '"';
    }
    if (root && !default_namespace && e.name == "svg") {
      written += " xmlns=\"" + std::string(kSvgNamespace) + "\"";
    }
    if (root && !xlink_namespace) written += " xmlns:xlink=\"" + std::string(kXlinkNamespace) + "\"";
    if (local == "style" && e.kind == xml::EventKind::StartTag) {
      style_ = std::move(written) + ">";
      style_depth_ = reader_.depth() - 1;
      return;
    }
    out_ += written;
    out_ += e.kind == xml::EventKind::EmptyTag ? "/>" : ">";
    if (e.kind == xml::EventKind::EmptyTag && reader_.depth() == 0) root_closed_ = true;
  }

  // Inside a style element: its text is held, as written and as read, until the end, when the
  // whole element is kept or left out. False when the event is used up here.
  bool style_event(const xml::Event& e) {
    switch (e.kind) {
      case xml::EventKind::Text:
        append_svg_escaped(*style_, e.text, false);
        style_text_ += e.text;
        break;
      case xml::EventKind::CData:
        *style_ += "<![CDATA[";
        *style_ += e.text;
        *style_ += "]]>";
        style_text_ += e.text;
        break;
      case xml::EventKind::Reference:
        if (auto c = xml::reference_character(e.name)) {
          *style_ += '&';
          *style_ += e.name;
          *style_ += ';';
          unicode::append_utf8(style_text_, *c);
        } else if (e.name.starts_with('#')) {
          refuse(SvgRefusal::Damaged);
        } else if (auto text = entity(e.name)) {
          append_svg_escaped(*style_, *text, false);
          style_text_ += *text;
        }
        break;
      case xml::EventKind::EndTag:
        if (reader_.depth() != style_depth_) return false;
        if (!refers_outside(style_text_)) {
          out_ += *style_;
          out_ += "</";
          out_ += e.name;
          out_ += '>';
        }
        style_.reset();
        style_text_.clear();
        break;
      default: break;  // nothing else belongs in a style sheet
    }
    return false;
  }

  xml::Tokenizer reader_;
  std::size_t allowance_;
  std::string out_;
  std::map<std::string, std::string, std::less<>> entities_;
  std::optional<std::size_t> skip_until_;
  std::optional<std::string> style_;
  std::string style_text_;
  std::size_t style_depth_ = 0;
  std::optional<SvgRefusal> refusal_;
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
  return SvgRewriter(bytes).run();
}

}  // namespace marrowleaf::epub
