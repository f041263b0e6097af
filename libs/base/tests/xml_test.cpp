// The pull tokenizer: the events of small documents, and where each kind of error is reported.
#include "base/xml.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace marrowleaf::base::xml {
namespace {

// Events as short words: <a>, <a/>, </a>, t"..", &name;, cdata"..", !"..", ?decl, ?pi, doctype,
// eof, err@offset.
std::string render(std::string_view text) {
  // Drives one tokenizer to its end and joins the events with single spaces. Only EndOfInput and
  // Error return, so the loop relies on the tokenizer reaching one of them; nothing after a first
  // error is rendered.
  Tokenizer t(text);
  std::string out;
  while (true) {
    Event e = t.next();
    if (!out.empty()) out += ' ';
    switch (e.kind) {
      case EventKind::StartTag: out += "<" + std::string(e.name) + ">"; break;
      case EventKind::EmptyTag: out += "<" + std::string(e.name) + "/>"; break;
      case EventKind::EndTag: out += "</" + std::string(e.name) + ">"; break;
      case EventKind::Text: out += "t\"" + std::string(e.text) + "\""; break;
      case EventKind::Reference: out += "&" + std::string(e.name) + ";"; break;
      case EventKind::CData: out += "cdata\"" + std::string(e.text) + "\""; break;
      case EventKind::Comment: out += "!\"" + std::string(e.text) + "\""; break;
      case EventKind::Declaration: out += "?decl"; break;
      case EventKind::Instruction: out += "?" + std::string(e.name); break;
      case EventKind::Doctype: out += "doctype"; break;
      case EventKind::EndOfInput: out += "eof"; return out;
      case EventKind::Error: out += "err@" + std::to_string(e.offset); return out;
    }
  }
}

TEST(XmlTokenizer, EventsOfDocuments) {
  // Offsets count bytes from the start of the document. In "<a><b></a>" the two start tags take
  // three bytes each, so the end tag that does not match the open <b> is reported at 6. In "<a>x <
  // y</a>" the text "x " is delivered first, and the error follows at the "<" at 5.
  struct Case {
    const char* text;
    const char* events;
  } cases[] = {
      {"<?xml version=\"1.0\"?><a x='1'>hi</a>", "?decl <a> t\"hi\" </a> eof"},
      {"<w:p><w:t>a&amp;b</w:t></w:p>", "<w:p> <w:t> t\"a\" &amp; t\"b\" </w:t> </w:p> eof"},
      {"<a>&unknown;&#x41;</a>", "<a> &unknown; &#x41; </a> eof"},
      // A lone "&" is text, also at the end and before markup.
      {"<a>fish & chips &</a>", "<a> t\"fish & chips &\" </a> eof"},
      {"<a>&;</a>", "<a> t\"&;\" </a> eof"},
      {"<a/><b x=\"/>\"/>", "<a/> <b/> eof"},
      {"<a><![CDATA[<x>]]><!-- c --></a>", "<a> cdata\"<x>\" !\" c \" </a> eof"},
      {"<!DOCTYPE a [<!ENTITY x \"y>\">]><a/>", "doctype <a/> eof"},
      {"<?pi data?><a/>", "?pi <a/> eof"},
      // Elements still open at the end are no error.
      {"<a><b>text", "<a> <b> t\"text\" eof"},
      {"", "eof"},
      // Errors: where the bad construct begins.
      {"<a>x < y</a>", "<a> t\"x \" err@5"},
      {"<a><!x></a>", "<a> err@3"},
      {"<a><!-- open", "<a> err@3"},
      {"<a><![CDATA[x", "<a> err@3"},
      {"<a x='1>", "err@0"},
      {"<a><b></a>", "<a> <b> err@6"},
      {"</a>", "err@0"},
      {"<a></a  >", "<a> </a> eof"},
      {"<a>x</a", "<a> t\"x\" err@4"},
      {"<a", "err@0"},
      {"<", "err@0"},
      {"<a <b>", "err@0"},
      {"<?pi", "err@0"},
  };
  for (const Case& c : cases) EXPECT_EQ(render(c.text), c.events) << c.text;
}

TEST(XmlTokenizer, OffsetsAndRepeatedEnd) {
  // The text starts at 0, the tag at 2, and the end is reported at 6, the length of the input.
  // Asking again after the end gives the end again, so a caller may call next() once too often.
  Tokenizer t("ab<c/>");
  EXPECT_EQ(t.next().offset, 0u);
  EXPECT_EQ(t.next().offset, 2u);
  Event end = t.next();
  EXPECT_EQ(end.kind, EventKind::EndOfInput);
  EXPECT_EQ(end.offset, 6u);
  EXPECT_EQ(t.next().kind, EventKind::EndOfInput);
}

// A malformed attribute is passed over and reading resumes at the next one, as with the bare
// "checked" or the unquoted a=1. An unclosed quote leaves nothing to resume at, so the list ends
// there. Values come back raw: "&amp;" is still a reference, which the caller has to decode.
TEST(XmlAttributes, ReadLazilyAndPassOverMalformed) {
  struct Case {
    const char* raw;
    std::vector<std::pair<std::string, std::string>> expected;
  } cases[] = {
      {" a=\"1\" b='2'", {{"a", "1"}, {"b", "2"}}},
      {" w:val = \"x y\"", {{"w:val", "x y"}}},
      {" checked b=\"1\"", {{"b", "1"}}},
      {" a=1 b=\"2\"", {{"b", "2"}}},
      {" =\"x\" c=\"3\"", {{"c", "3"}}},
      {" a=\"&amp;\"", {{"a", "&amp;"}}},
      {" a=\"open", {}},
      {"", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<std::string, std::string>> got;
    for (const Attribute& a : read_attributes(c.raw)) got.emplace_back(a.name, a.value);
    EXPECT_EQ(got, c.expected) << c.raw;
  }
}

TEST(XmlText, LineEndsReferencesAndLocalNames) {
  EXPECT_EQ(normalized_text("a\r\nb\rc\n"), "a\nb\nc\n");
  // The first \r stands alone and the second pairs with \n, which makes two line ends, not three
  // or one.
  EXPECT_EQ(normalized_text("\r\r\n"), "\n\n");
  EXPECT_EQ(decode_references("a&lt;b&#65;&#x42;"), "a<bAB");
  // Decoding is all or nothing: a name that XML does not predefine, or a lone "&" as in the next
  // line, gives no result instead of partly decoded text.
  EXPECT_EQ(decode_references("x&nbsp;"), std::nullopt);
  EXPECT_EQ(decode_references("x & y"), std::nullopt);
  // Zero, surrogates and values past U+10FFFF name no XML character, and the hex marker must be a
  // lower-case x.
  EXPECT_EQ(reference_character("#0"), std::nullopt);
  EXPECT_EQ(reference_character("#xD800"), std::nullopt);
  EXPECT_EQ(reference_character("#x110000"), std::nullopt);
  EXPECT_EQ(reference_character("#X41"), std::nullopt);
  // This number does not fit in 32 bits, so the range has to be checked before the sum of digits
  // can wrap round.
  EXPECT_EQ(reference_character("#99999999999"), std::nullopt);
  EXPECT_EQ(local_name("w:p"), "p");
  // Only the part up to the first colon is cut off; later colons stay in the name.
  EXPECT_EQ(local_name("a:b:c"), "b:c");
  EXPECT_EQ(local_name("p"), "p");
}

}  // namespace
}  // namespace marrowleaf::base::xml
