// The streaming writer of one XHTML document: elements, attributes and escaping into a UTF-8
// buffer, plus the per-document state that the block, inline and ornament writers share.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "epub/pictures.h"
#include "epub/records.h"

namespace marrowleaf::epub {

// True for the characters XML cannot carry, which every text and attribute loses.
constexpr bool xml_drops(char32_t c) {
  if (c < 0x20) return c != 0x09 && c != 0x0A;
  if (c >= 0x7F && c <= 0x9F) return true;
  if (c >= 0xFDD0 && c <= 0xFDEF) return true;
  return (c & 0xFFFE) == 0xFFFE;
}

inline constexpr std::string_view kXmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

using Attr = std::pair<const char*, std::string_view>;
using Attrs = std::vector<Attr>;

class XhtmlWriter {
 public:
  XhtmlWriter(const DocumentContext& context, PictureRegistry& pictures, StyleRegistry& styles);

  // "<name" and the attributes, the tag left open.
  void start_tag(const char* name, const Attrs& attrs);
  // An element with content: the start tag, and the name on the open-element stack.
  void open(const char* name, const Attrs& attrs = {});
  // "<name …/>".
  void empty(const char* name, const Attrs& attrs = {});
  // The element holding one escaped text.
  void text_element(const char* name, const Attrs& attrs, std::string_view text);
  // Closes the innermost open element; nothing when none is open.
  void end_element();
  void end_all();
  // Closes the innermost open element and ends the line.
  void end_line() {
    end_element();
    line();
  }
  // Closes everything still open, ends the last line and hands out the text.
  std::string finish() {
    end_all();
    line();
    return std::move(buffer);
  }
  void escape_text(std::string_view text, bool attribute = false);
  void raw(std::string_view markup) { buffer.append(markup); }
  void line() { buffer.push_back('\n'); }

  std::string buffer;
  std::vector<const char*> open_elements;
  std::vector<const std::vector<model::Block>*> notes;
  std::vector<const std::vector<model::Block>*> pending_notes;
  const DocumentContext& context;
  PictureRegistry& pictures;
  StyleRegistry& styles;
  std::uint64_t heading_ids = 0;
  std::optional<std::uint8_t> scene_height_override;
  bool pending_clear = false;
  bool flush_next = false;
  bool inside_link = false;
  bool lead_in = true;
  OrnamentKind scene_break = OrnamentKind::Dinkus;
};

// Appends the text with the document escaping: markup characters as entities, characters XML
// cannot carry dropped; in attributes also quotation marks, and tab and line feed as spaces.
void append_escaped(std::string& out, std::string_view text, bool attribute);

// The head of a document: doctype, html start tag and the one-line head.
void write_xhtml_head(XhtmlWriter& w, std::string_view title, std::string_view stylesheet);

}  // namespace marrowleaf::epub
