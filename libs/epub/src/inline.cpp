// Inline XHTML: typographic text, styled runs, links whose targets are checked and encoded, and
// footnote references (a note met inside a link is referenced after the link closes).
#include "inline.h"

#include <fmt/format.h>

#include "base/unicode.h"

namespace marrowleaf::epub {

namespace unicode = base::unicode;

namespace {

bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Percent-encoding of the part after the host; none when it holds a control character.
std::optional<std::string> encode_rest(std::string_view rest) {
  static constexpr std::string_view kKept = "!$&'()*+,-./:;=?@_~";
  std::string out;
  bool hash_seen = false;
  std::size_t i = 0;
  while (i < rest.size()) {
    const unicode::Utf8Char c = unicode::decode_utf8(rest, i);
    const char32_t cp = c.code_point;
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return std::nullopt;
    if (cp < 0x80 && (unicode::is_ascii_letter(cp) || unicode::is_ascii_digit(cp) ||
                      kKept.find(static_cast<char>(cp)) != std::string_view::npos)) {
      out.push_back(static_cast<char>(cp));
    } else if (cp == '#') {
      out += hash_seen ? "%23" : "#";
      hash_seen = true;
    } else if (cp == '%') {
      if (i + 2 < rest.size() && is_hex(rest[i + 1]) && is_hex(rest[i + 2])) {
        out.push_back('%');
      } else {
        out += "%25";
      }
    } else {
      for (std::size_t k = 0; k < c.length; ++k) {
        out += fmt::format("%{:02X}", static_cast<unsigned char>(rest[i + k]));
      }
    }
    i += c.length;
  }
  return out;
}

}  // namespace

std::optional<std::string> link_target(std::string_view url) {
  url = unicode::trim_white_space(url);
  const auto colon = url.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string scheme = unicode::ascii_lower(url.substr(0, colon));
  const std::string_view rest = url.substr(colon + 1);
  if (scheme == "http" || scheme == "https") {
    if (rest.substr(0, 2) != "//") return std::nullopt;
    const std::string_view after = rest.substr(2);
    const auto end = after.find_first_of("/?#");
    const std::string_view host = after.substr(0, end);
    bool alnum = false;
    for (char ch : host) {
      const auto c = static_cast<unsigned char>(ch);
      if (unicode::is_ascii_letter(c) || unicode::is_ascii_digit(c)) alnum = true;
      else if (c != '-' && c != '.' && c != ':') return std::nullopt;
    }
    if (!alnum) return std::nullopt;
    auto encoded = encode_rest(end == std::string_view::npos ? std::string_view{} : after.substr(end));
    if (!encoded) return std::nullopt;
    return scheme + "://" + std::string(host) + *encoded;
  }
  if (scheme == "mailto") {
    if (rest.empty()) return std::nullopt;
    auto encoded = encode_rest(rest);
    if (!encoded) return std::nullopt;
    return "mailto:" + *encoded;
  }
  return std::nullopt;
}

void write_note_ref(XhtmlWriter& w, const std::vector<model::Block>& note) {
  w.notes.push_back(&note);
  const std::string n = std::to_string(w.notes.size());
  const std::string id = "fnref" + n;
  const std::string href = "#fn" + n;
  w.open("sup");
  w.text_element("a", {{"epub:type", "noteref"}, {"role", "doc-noteref"}, {"id", id}, {"href", href}}, n);
  w.end_element();
}

namespace {

void styled(XhtmlWriter& w, const char* name, const Attrs& attrs,
            const std::vector<model::Inline>& content, model::QuoteState& state) {
  w.open(name, attrs);
  write_inlines(w, content, state);
  w.end_element();
}

}  // namespace

void write_inlines(XhtmlWriter& w, std::span<const model::Inline> runs, model::QuoteState& state) {
  using I = model::Inline;
  for (const I& run : runs) {
    if (const auto* t = run.get_if<I::Text>()) {
      w.escape_text(model::typographic_text(t->text, state, w.context.primary_language, w.context.quotes));
    } else if (const auto* e = run.get_if<I::Emphasis>()) {
      styled(w, "em", {}, e->content, state);
    } else if (const auto* s = run.get_if<I::Strong>()) {
      styled(w, "strong", {}, s->content, state);
    } else if (const auto* sc = run.get_if<I::SmallCaps>()) {
      styled(w, "span", {{"class", "smcp"}}, sc->content, state);
    } else if (const auto* r = run.get_if<I::Redacted>()) {
      styled(w, "span", {{"class", "redacted"}}, r->content, state);
    } else if (const auto* sup = run.get_if<I::Superscript>()) {
      styled(w, "sup", {}, sup->content, state);
    } else if (const auto* sub = run.get_if<I::Subscript>()) {
      styled(w, "sub", {}, sub->content, state);
    } else if (run.is<I::LineBreak>()) {
      w.empty("br");
      state.previous = U' ';
    } else if (const auto* link = run.get_if<I::Link>()) {
      const auto target = w.inside_link ? std::nullopt : link_target(link->url);
      if (!target) {
        write_inlines(w, link->content, state);
        continue;
      }
      w.inside_link = true;
      styled(w, "a", {{"href", *target}}, link->content, state);
      w.inside_link = false;
      std::vector<const std::vector<model::Block>*> pending;
      pending.swap(w.pending_notes);
      for (const auto* note : pending) write_note_ref(w, *note);
    } else if (const auto* note = run.get_if<I::Footnote>()) {
      if (w.inside_link) w.pending_notes.push_back(&note->blocks);
      else write_note_ref(w, note->blocks);
    }
  }
}

void write_inlines(XhtmlWriter& w, std::span<const model::Inline> runs) {
  model::QuoteState state{};
  write_inlines(w, runs, state);
}

}  // namespace marrowleaf::epub
