// The XHTML writer: elements, attributes and the escaping every document of the e-book uses.
#include "xhtml.h"

#include "base/unicode.h"

namespace marrowleaf::epub {

// Streams one XHTML document into a string as the calls arrive. A start tag is written at once,
// and its name goes on a stack when the element has content, so end_element can write the matching
// end tag without being told the name. Text and attribute values go through append_escaped, while
// raw markup is appended as given. The context and both registries are held by reference and must
// outlive the writer; two options are copied into members.
XhtmlWriter::XhtmlWriter(const DocumentContext& context_, PictureRegistry& pictures_,
                         StyleRegistry& styles_)
    : context(context_), pictures(pictures_), styles(styles_) {
  lead_in = context.options->lead_in;
  scene_break = context.options->scene_break;
}

void append_escaped(std::string& out, std::string_view text, bool attribute) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      switch (byte) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"':
          if (attribute) out += "&quot;";
          else out.push_back('"');
          break;
        case '\t':
        case '\n': out.push_back(attribute ? ' ' : static_cast<char>(byte)); break;
        default:
          // A carriage return lands here and is dropped, so "a\r\nb" becomes "a\nb" in text and "a
          // b" in an attribute.
          if (byte >= 0x20 && byte != 0x7F) out.push_back(static_cast<char>(byte));
      }
      ++i;
      continue;
    }
    const base::unicode::Utf8Char c = base::unicode::decode_utf8(text, i);
    // An ill-formed sequence decodes to U+FFFD over its bytes: it is dropped rather than copied.
    const bool ill_formed = c.code_point == base::unicode::kReplacementCharacter &&
                            text.substr(i, c.length) != "\xEF\xBF\xBD";
    // A U+FFFD spelled out in the input as EF BF BD does not count as ill-formed and is kept.
    if (!ill_formed && !xml_drops(c.code_point)) out.append(text.substr(i, c.length));
    i += c.length;
  }
}

void XhtmlWriter::start_tag(const char* name, const Attrs& attrs) {
  buffer.push_back('<');
  buffer += name;
  for (const auto& [key, value] : attrs) {
    buffer.push_back(' ');
    buffer += key;
    buffer += "=\"";
    append_escaped(buffer, value, true);
    buffer.push_back('"');
  }
}

void XhtmlWriter::open(const char* name, const Attrs& attrs) {
  start_tag(name, attrs);
  buffer.push_back('>');
  // The stack keeps the pointer, not a copy, so the name must stay valid until end_element writes
  // it, as a string literal does.
  open_elements.push_back(name);
}

void XhtmlWriter::empty(const char* name, const Attrs& attrs) {
  start_tag(name, attrs);
  buffer += "/>";
}

void XhtmlWriter::text_element(const char* name, const Attrs& attrs, std::string_view text) {
  open(name, attrs);
  escape_text(text);
  end_element();
}

void XhtmlWriter::end_element() {
  if (open_elements.empty()) return;
  buffer += "</";
  buffer += open_elements.back();
  buffer.push_back('>');
  open_elements.pop_back();
}

void XhtmlWriter::end_all() {
  while (!open_elements.empty()) end_element();
}

void XhtmlWriter::escape_text(std::string_view text, bool attribute) {
  append_escaped(buffer, text, attribute);
}

void write_xhtml_head(XhtmlWriter& w, std::string_view title, std::string_view stylesheet) {
  w.raw("<!DOCTYPE html>\n");
  w.open("html", {{"xmlns", "http://www.w3.org/1999/xhtml"},
                  {"xmlns:epub", "http://www.idpf.org/2007/ops"},
                  {"lang", w.context.lang_tag},
                  {"xml:lang", w.context.lang_tag}});
  w.line();
  w.open("head");
  w.text_element("title", {}, title);
  w.empty("link", {{"rel", "stylesheet"}, {"type", "text/css"}, {"href", stylesheet}});
  // Closes head alone: html stays on the stack, so what follows lands inside it and finish closes
  // it.
  w.end_line();
}

}  // namespace marrowleaf::epub
