// Reading the book's records from JSON: each case reads a value in a given setting and
// expects either the reader's exact message or the compact text the record writes back.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "model/book_json.h"
#include "model/json_text.h"

namespace marrowleaf::model {
namespace {

// Where the value under test stands; "@" in the wrapper is replaced by it.
enum class At {
  // Book, Metadata, Section and Style go to their reader as they stand. The other members name a
  // place inside a larger value, so their expected text shows that whole value: a numbering or an
  // epigraph run comes back within its section, a trim within its style, and blocks and runs
  // within a list of blocks.
  Book,           // the whole book.json
  Metadata,       // a book's metadata
  Section,        // one section
  Numbering,      // a section's numbering
  Style,          // the book's style
  Trim,           // the style's trim
  // The place matters because nesting changes the rules. A block with the tag 0 is refused here,
  // while under Quoted, ListItem or FootnoteBlock the same number is taken as the index of a block
  // name.
  Blocks,         // a block directly in a section's blocks
  Quoted,         // a block inside a block quotation
  ListItem,       // a block inside a list item
  FootnoteBlock,  // a block inside a footnote in a paragraph
  EpigraphRun,    // a run directly in an epigraph's text
  ParagraphRun,   // a run inside a paragraph
};

// One row of a table. A message stands in expected without a prefix, while a record that was read
// and written back starts with "ok: ", so the two outcomes cannot be confused. The comparison
// covers the whole string, so key order, spacing and number format all count.
struct Case {
  At at;
  std::string input;
  std::string expected;  // the message, or the record written back compact ("ok: …")
};

// Metadata whose written form equals its own text. That is why it can be pasted into the input and
// into the expected output of the same case, as the book cases do.
constexpr std::string_view kMeta = R"({"title":"T","authors":[],"lang":"en"})";

// Puts the input into the surroundings its place calls for and returns JSON text, not yet parsed.
// The result must fit the reader that run picks for the same At value, so the two switches have to
// be changed together.
std::string wrap(At at, std::string_view input) {
  std::string shape;
  switch (at) {
    case At::Book:
    case At::Metadata:
    case At::Section:
    case At::Style:
      return std::string(input);
    case At::Numbering: shape = R"({"kind":"chapter","numbering":@,"blocks":[]})"; break;
    case At::Trim: shape = R"({"theme":"classic","trim":@})"; break;
    case At::Blocks: shape = "[@]"; break;
    case At::Quoted: shape = R"([{"type":"block-quote","blocks":[@]}])"; break;
    // The outer array holds the items and the inner one the blocks of a single item, hence the
    // doubled brackets.
    case At::ListItem: shape = R"([{"type":"list","ordered":true,"items":[[@]]}])"; break;
    case At::FootnoteBlock:
      shape = R"([{"type":"paragraph","content":[{"type":"footnote","blocks":[@]}]}])";
      break;
    case At::EpigraphRun: shape = R"({"kind":"chapter","epigraph":{"text":[@]},"blocks":[]})"; break;
    case At::ParagraphRun: shape = R"([{"type":"paragraph","content":[@]}])"; break;
  }
  // The marker is looked up before the input goes in, so an "@" inside the input is left alone. A
  // place added without a shape would leave the string empty; find would then give npos and
  // replace would throw std::out_of_range.
  const auto at_sign = shape.find('@');
  return shape.replace(at_sign, 1, input);
}

// Turns a read result into the text that a case compares. An error is passed on word for word; a
// value goes through the matching write function, passed in as a callable so that one template
// serves each record type. A successful case therefore tests the reader and the writer together,
// including the defaults the reader fills in and the members the writer leaves out.
template <typename T, typename W>
std::string outcome(const Result<T, std::string>& read, W write) {
  if (!read.ok()) return read.error();
  json::StringSink sink;
  {
    // With false the writer puts no spaces or line breaks between tokens, which is the form the
    // expected strings are spelled in. The inner scope ends the writer's life before the text is
    // taken from the sink.
    json::Writer w(sink, false);
    auto written = write(w, read.value());
    // The prefix keeps a failure of the writer apart from a message of the reader, which is
    // returned bare.
    if (!written.ok()) return "write failed: " + written.error();
  }
  return "ok: " + sink.str();
}

// Takes a case from text to outcome: wrap, parse, read with the reader for the outermost value,
// write back. The reader is chosen by what the wrapper makes, not by the value under test, so a
// bad numbering also has to pass its message up unchanged through read_section.
std::string run(At at, std::string_view input) {
  auto parsed = json::parse(wrap(at, input));
  // No table expects this prefix. If it turns up in a failure, the wrapped input is not JSON that
  // the parser accepts, and the case itself is the first place to look.
  if (!parsed.ok()) return "parse error: " + parsed.error().text();
  const json::Value& v = parsed.value();
  switch (at) {
    case At::Book:
      return outcome(read_book(v), [](json::Writer& w, const Book& b) { return write_book(w, b); });
    case At::Metadata:
      return outcome(read_metadata(v), [](json::Writer& w, const Metadata& m) { return write_metadata(w, m); });
    case At::Section:
    case At::Numbering:
    case At::EpigraphRun:
      return outcome(read_section(v), [](json::Writer& w, const Section& s) { return write_section(w, s); });
    case At::Style:
    case At::Trim:
      return outcome(read_style_settings(v),
                     [](json::Writer& w, const StyleSettings& s) { return write_style_settings(w, s); });
    // Takes the places whose wrapper is a list of blocks: Blocks, Quoted, ListItem, FootnoteBlock
    // and ParagraphRun. A new At member also lands here unless it gets a label of its own above.
    // read_blocks is called without a mode, so the outermost blocks follow the stricter rules for
    // tags, and the looser ones start only further in.
    default:
      return outcome(read_blocks(v),
                     [](json::Writer& w, const std::vector<Block>& b) { return write_blocks(w, b); });
  }
}

// GoogleTest finds this by argument-dependent lookup and uses it to print the parameter; without
// it a failure would show the bytes of the struct. It has to stay in the same namespace as Case to
// be found.
void PrintTo(const Case& c, std::ostream* os) { *os << c.input; }

// An empty fixture that ties the tables to the one test body below. Each table is attached to it
// with its own instantiation, so a new table needs no new test code.
class RecordsRead : public ::testing::TestWithParam<Case> {};

// Runs once for each row. The generated names carry the row's position, not its content, as in
// Metadata/RecordsRead.GivesTheExpectedRecordOrMessage/0, so a row added in the middle renumbers
// those after it. The input is printed on failure to identify the row.
TEST_P(RecordsRead, GivesTheExpectedRecordOrMessage) {
  const Case& c = GetParam();
  EXPECT_EQ(run(c.at, c.input), c.expected) << c.input;
}

// These rows separate absent, null and empty. A null subtitle or series counts as absent, but null
// for the imprint, the credits, the title or the authors is an error. Empty strings are kept and
// written back. An imprint is written only if something in it is set: {} and {"credits":[]}
// vanish, while {"address":""} stays. Keys that the record does not know are dropped at each level
// here, unlike in the style and the book, which carry them along.
const Case kMetadataCases[] = {
    {At::Metadata, std::string(kMeta), R"(ok: {"title":"T","authors":[],"lang":"en"})"},
    {At::Metadata, R"({"title":"T","lang":"en"})", "missing field `authors`"},
    {At::Metadata, R"({"authors":[]})", "missing field `title`"},
    {At::Metadata, R"({"title":"T","subtitle":null,"authors":[],"lang":"en"})",
     R"(ok: {"title":"T","authors":[],"lang":"en"})"},
    {At::Metadata, R"({"title":"T","subtitle":"","authors":["",""],"lang":"en"})",
     R"(ok: {"title":"T","subtitle":"","authors":["",""],"lang":"en"})"},
    {At::Metadata, R"({"title":"T","authors":[],"lang":"en","imprint":{}})",
     R"(ok: {"title":"T","authors":[],"lang":"en"})"},
    {At::Metadata, R"({"title":"T","authors":[],"lang":"en","imprint":{"credits":[]}})",
     R"(ok: {"title":"T","authors":[],"lang":"en"})"},
    {At::Metadata, R"({"title":"T","authors":[],"lang":"en","imprint":{"address":""}})",
     R"(ok: {"title":"T","authors":[],"lang":"en","imprint":{"address":""}})"},
    {At::Metadata, R"({"title":"T","authors":[],"lang":"en","imprint":null})",
     "invalid type: null, expected struct Imprint"},
    {At::Metadata, R"({"title":"T","authors":[],"lang":"en","imprint":{"credits":null}})",
     "invalid type: null, expected a sequence"},
    {At::Metadata, R"({"title":"T","authors":[],"lang":"en","series":null})",
     R"(ok: {"title":"T","authors":[],"lang":"en"})"},
    {At::Metadata, R"({"title":"T","authors":[],"lang":"en","series":{"name":"S"}})",
     R"(ok: {"title":"T","authors":[],"lang":"en","series":{"name":"S"}})"},
    {At::Metadata, R"({"title":"T","authors":[],"lang":"en","series":["S",2]})",
     R"(ok: {"title":"T","authors":[],"lang":"en","series":{"name":"S","number":2}})"},
    {At::Metadata, R"({"title":"T","authors":[],"lang":"en","series":{"name":"S","number":-1}})",
     "invalid value: integer `-1`, expected u32"},
    {At::Metadata, R"({"title":"T","authors":[],"lang":"en","series":{"name":"S","number":4294967296}})",
     "invalid value: integer `4294967296`, expected u32"},
    {At::Metadata, R"({"title":"T","authors":[],"lang":"en","series":{"name":"S","number":4294967295}})",
     R"(ok: {"title":"T","authors":[],"lang":"en","series":{"name":"S","number":4294967295}})"},
    {At::Metadata, R"({"title":"T","authors":[],"lang":"en","series":["S",1,2]})",
     "invalid length 3, expected fewer elements in array"},
    // Elements are read before surplus ones are counted, so a bad element is reported first.
    {At::Metadata, R"({"title":"T","authors":[],"lang":"en","series":["S","x",3]})",
     "invalid type: string \"x\", expected u32"},
    {At::Metadata, R"({"title":"T","authors":[],"lang":"en","series":[]})",
     "invalid length 0, expected struct Series with 2 elements"},
    {At::Metadata,
     R"({"title":"T","authors":[],"lang":"en","isbn":"x","imprint":{"email":"e","credits":[{"name":"N","role":"R","x":1}]}})",
     R"(ok: {"title":"T","authors":[],"lang":"en","imprint":{"credits":[{"role":"R","name":"N"}]}})"},
    {At::Metadata, R"({"title":"T","authors":[],"lang":"en","imprint":{"credits":[["R"]]}})",
     "invalid length 1, expected struct Credit with 2 elements"},
    {At::Metadata, R"({"title":"T","authors":[],"lang":"en","imprint":{"credits":[{"name":"N"}]}})",
     "missing field `role`"},
    {At::Metadata, R"({"title":"T","authors":[],"lang":"en","imprint":{"credits":["x"]}})",
     "invalid type: string \"x\", expected struct Credit"},
    {At::Metadata, R"({"title":"T","authors":[],"lang":"en","imprint":["a",null,null,[["R","N"]]]})",
     R"(ok: {"title":"T","authors":[],"lang":"en","imprint":{"address":"a","credits":[{"role":"R","name":"N"}]}})"},
    {At::Metadata, R"({"title":"T","authors":[],"lang":"en","imprint":[]})",
     R"(ok: {"title":"T","authors":[],"lang":"en"})"},
    {At::Metadata, R"({"title":"T","authors":[],"lang":"en","imprint":[null,null,null,[],null,null,1]})",
     "invalid length 7, expected fewer elements in array"},
    {At::Metadata, R"(["T"])", "invalid length 2, expected struct Metadata with 12 elements"},
    {At::Metadata, R"([])", "invalid length 0, expected struct Metadata with 12 elements"},
    {At::Metadata, R"(["T",null,[]])", "invalid length 3, expected struct Metadata with 12 elements"},
    {At::Metadata, R"(["T",null,["A"],"en"])", R"(ok: {"title":"T","authors":["A"],"lang":"en"})"},
    {At::Metadata, R"(["T",null,[],"en",null,null,null,null,null,null,null,{},0])",
     "invalid length 13, expected fewer elements in array"},
    {At::Metadata, R"({"title":null,"authors":[],"lang":"en"})", "invalid type: null, expected a string"},
    {At::Metadata, R"({"title":"T","authors":null,"lang":"en"})", "invalid type: null, expected a sequence"},
    {At::Metadata, R"({"title":"T","authors":[1],"lang":"en"})", "invalid type: integer `1`, expected a string"},
    {At::Metadata, "5", "invalid type: integer `5`, expected struct Metadata"},
    {At::Metadata, R"({"title":"T","lang":"en","series":{}})", "missing field `name`"},
    // Keys are visited in byte order ("authors" before "title"); missing members come last.
    {At::Metadata, R"({"title":3,"authors":5})", "invalid type: integer `5`, expected a sequence"},
    {At::Metadata, R"({"title":"T","authors":[],"subtitle":3})", "invalid type: integer `3`, expected a string"},
};
INSTANTIATE_TEST_SUITE_P(Metadata, RecordsRead, ::testing::ValuesIn(kMetadataCases));

// The message lists the names in the enumeration's order, and the comparison is exact. Adding,
// renaming or moving a section kind therefore means changing this text as well.
constexpr std::string_view kKinds =
    "`half-title`, `title-page`, `copyright`, `dedication`, `epigraph`, `table-of-contents`, "
    "`foreword`, `preface`, `prologue`, `part`, `chapter`, `epilogue`, `afterword`, "
    "`acknowledgments`, `about-the-author`, `also-by`, `other`";

// Expected for "chapters" as a plain word and also for {"chapters":1}, which shows that the name
// is checked before the value under it. It is built at program start, and such objects are set up
// in the order they are defined in a file, so it has to stand above the table that copies it.
const std::string kUnknownKind = "unknown variant `chapters`, expected one of " + std::string(kKinds);

// A missing numbering becomes automatic and is always written, but null in its place is refused; a
// null title or epigraph simply counts as absent. An empty style is left out, and a filled one
// comes back with its keys sorted at each depth, so {"b":1,"a":{"y":2,"x":[]}} starts with a, and
// x precedes y inside it. A kind may be a word or an object with that word as its single key and
// null as the value.
const Case kSectionCases[] = {
    {At::Section, R"({"kind":"chapter","blocks":[]})",
     R"(ok: {"kind":"chapter","numbering":{"type":"auto"},"blocks":[]})"},
    {At::Section, R"({"kind":"chapter","blocks":[],"numbering":null})",
     "invalid type: null, expected adjacently tagged enum Numbering"},
    {At::Section, R"({"kind":"chapter","blocks":[],"style":null})", "invalid type: null, expected a map"},
    {At::Section, R"({"kind":"chapter","blocks":[],"style":{}})",
     R"(ok: {"kind":"chapter","numbering":{"type":"auto"},"blocks":[]})"},
    {At::Section, R"({"kind":"chapter","blocks":[],"style":{"b":1,"a":{"y":2,"x":[]}}})",
     R"(ok: {"kind":"chapter","numbering":{"type":"auto"},"style":{"a":{"x":[],"y":2},"b":1},"blocks":[]})"},
    {At::Section, R"({"kind":"part","blocks":[],"id":"s-1","title":""})",
     R"(ok: {"kind":"part","title":"","numbering":{"type":"auto"},"blocks":[]})"},
    {At::Section, R"({"kind":"chapter","title":null,"epigraph":null,"blocks":[]})",
     R"(ok: {"kind":"chapter","numbering":{"type":"auto"},"blocks":[]})"},
    {At::Section, R"({"kind":"chapters","blocks":[]})", kUnknownKind},
    {At::Section, R"({"kind":{"part":null},"blocks":[]})",
     R"(ok: {"kind":"part","numbering":{"type":"auto"},"blocks":[]})"},
    {At::Section, R"({"kind":{"part":1},"blocks":[]})", "invalid type: integer `1`, expected unit"},
    // Outside blocks an empty object is no unit.
    {At::Section, R"({"kind":{"part":{}},"blocks":[]})", "invalid type: map, expected unit"},
    {At::Section, R"({"kind":{},"blocks":[]})", "invalid value: map, expected map with a single key"},
    {At::Section, R"({"kind":{"part":null,"chapter":null},"blocks":[]})",
     "invalid value: map, expected map with a single key"},
    {At::Section, R"({"kind":{"chapters":1},"blocks":[]})", kUnknownKind},
    {At::Section, R"({"kind":9,"blocks":[]})", "invalid type: integer `9`, expected string or map"},
    {At::Section, R"({})", "missing field `kind`"},
    {At::Section, R"({"kind":"chapter"})", "missing field `blocks`"},
    {At::Section, R"({"kind":"chapter","blocks":null})", "invalid type: null, expected a sequence"},
    {At::Section, R"(["chapter"])", "invalid length 5, expected struct Section with 6 elements"},
    {At::Section, R"(["chapter","T",["explicit",3],[[]],{"k":true},[]])",
     R"(ok: {"kind":"chapter","title":"T","numbering":{"type":"explicit","value":3},"epigraph":{"text":[]},"style":{"k":true},"blocks":[]})"},
    {At::Section, R"(["chapter",null,{"type":"auto"},null,{},[],1])", "invalid length 7, expected fewer elements in array"},
    {At::Section, R"({"kind":"chapter","blocks":[],"epigraph":{"attribution":"A"}})", "missing field `text`"},
    {At::Section, R"({"kind":"chapter","blocks":[],"epigraph":[[{"type":"text","text":"q"}],"A"]})",
     R"(ok: {"kind":"chapter","numbering":{"type":"auto"},"epigraph":{"text":[{"type":"text","text":"q"}],"attribution":"A"},"blocks":[]})"},
    {At::Section, R"({"kind":"chapter","blocks":[],"epigraph":[]})",
     "invalid length 0, expected struct Epigraph with 2 elements"},

    {At::Numbering, R"({"type":"explicit"})", "missing field `value`"},
    {At::Numbering, R"({"type":"auto","value":null})",
     R"(ok: {"kind":"chapter","numbering":{"type":"auto"},"blocks":[]})"},
    {At::Numbering, R"({"type":"none","value":3})", "invalid type: integer `3`, expected unit variant Numbering::None"},
    {At::Numbering, R"({"type":"auto","value":{}})", "invalid type: map, expected unit variant Numbering::Auto"},
    {At::Numbering, R"({"value":0,"type":"explicit","other":1})",
     R"(ok: {"kind":"chapter","numbering":{"type":"explicit","value":0},"blocks":[]})"},
    {At::Numbering, R"({"type":"explicit","value":3.0})", "invalid type: floating point `3.0`, expected u32"},
    {At::Numbering, R"({"type":"explicit","value":-1})", "invalid value: integer `-1`, expected u32"},
    {At::Numbering, R"({"type":"explicit","value":4294967296})", "invalid value: integer `4294967296`, expected u32"},
    {At::Numbering, R"({"type":"manual"})", "unknown variant `manual`, expected one of `auto`, `none`, `explicit`"},
    {At::Numbering, R"({"value":3})", "missing field `type`"},
    {At::Numbering, R"({"type":{"explicit":null},"value":2})",
     R"(ok: {"kind":"chapter","numbering":{"type":"explicit","value":2},"blocks":[]})"},
    {At::Numbering, R"({"type":5})", "invalid type: integer `5`, expected string or map"},
    {At::Numbering, R"(["explicit",7])",
     R"(ok: {"kind":"chapter","numbering":{"type":"explicit","value":7},"blocks":[]})"},
    {At::Numbering, R"(["none",null])", R"(ok: {"kind":"chapter","numbering":{"type":"none"},"blocks":[]})"},
    {At::Numbering, R"(["auto"])", "invalid length 1, expected adjacently tagged enum Numbering"},
    {At::Numbering, R"([])", "invalid length 0, expected adjacently tagged enum Numbering"},
    {At::Numbering, R"(["auto",null,1])", "invalid length 3, expected fewer elements in array"},
    {At::Numbering, R"(["auto",1,1])", "invalid type: integer `1`, expected unit variant Numbering::Auto"},
    // The tag is checked before the length, and read as a plain enumeration outside blocks.
    {At::Numbering, R"([5,null])", "invalid type: integer `5`, expected string or map"},
    {At::Numbering, R"(["manual"])", "unknown variant `manual`, expected one of `auto`, `none`, `explicit`"},
    {At::Numbering, R"({"type":{"explicit":{}},"value":1})", "invalid type: map, expected unit"},
    {At::Numbering, R"("auto")", "invalid type: string \"auto\", expected adjacently tagged enum Numbering"},
};
// Two details of the array forms above are easy to trip over. ["chapter"] reports length 5 because
// title, numbering, epigraph and style may be missing and the blocks at index 5 may not. A
// numbering written as an array needs both elements, so ["none",null] passes and ["auto"] does
// not, although the object form can omit the value. The value is checked before surplus elements:
// ["auto",1,1] complains about the 1, not about the length. An explicit value must be an integer,
// so 3.0 is refused.
INSTANTIATE_TEST_SUITE_P(Section, RecordsRead, ::testing::ValuesIn(kSectionCases));

// The written form has an empty params map even where the input had none. The sizes are held as
// 32-bit floats and written in the shortest digits that identify the float: widened to a double,
// 152.4 would appear as 152.39999389648438.
constexpr std::string_view kNewStyle = R"(ok: {"theme":"classic","trim":{"width_mm":152.4,"height_mm":228.6},"params":{}})";

// Unknown keys survive here: they follow the known members in byte order, so zeta and alpha come
// back as alpha, zeta, and a custom theme keeps its extra key too. The same order puts "A" before
// "a" inside params. params is always written, kinds only if it has entries, and an entry with an
// empty map counts. A params_version of 0 is kept, while null means absent. The style and the
// custom theme must be objects; the trim may also be an array.
const Case kStyleCases[] = {
    {At::Style, R"({"theme":"classic","trim":{"width_mm":152.4,"height_mm":228.6}})", std::string(kNewStyle)},
    {At::Style, R"({"trim":{"width_mm":1,"height_mm":2}})", "missing field `theme`"},
    {At::Style, R"({})", "missing field `theme`"},
    {At::Style, R"({"theme":"x"})", "missing field `trim`"},
    {At::Style, R"([])", "invalid type: sequence, expected struct StyleSettings"},
    {At::Style, R"({"theme":"c","trim":[1,2],"kinds":{}})",
     R"(ok: {"theme":"c","trim":{"width_mm":1.0,"height_mm":2.0},"params":{}})"},
    {At::Style, R"({"theme":"c","trim":[1,2],"kinds":{"parts":{"a":1},"chapters":{}}})",
     R"(ok: {"theme":"c","trim":{"width_mm":1.0,"height_mm":2.0},"params":{},"kinds":{"chapters":{},"parts":{"a":1}}})"},
    {At::Style, R"({"theme":"c","trim":[1,2],"params":{"z":1,"A":12.0,"a":[{"b":0,"a":null}]}})",
     R"(ok: {"theme":"c","trim":{"width_mm":1.0,"height_mm":2.0},"params":{"A":12.0,"a":[{"a":null,"b":0}],"z":1}})"},
    {At::Style, R"({"zeta":{"b":2,"a":1},"alpha":null,"theme":"c","trim":[1,2],"custom_theme":{"id":"i","name":"n","hash":"h","more":1}})",
     R"(ok: {"theme":"c","trim":{"width_mm":1.0,"height_mm":2.0},"params":{},"custom_theme":{"id":"i","name":"n","hash":"h","more":1},"alpha":null,"zeta":{"a":1,"b":2}})"},
    {At::Style, R"({"theme":"c","trim":[1,2],"params_version":null,"custom_theme":null})",
     R"(ok: {"theme":"c","trim":{"width_mm":1.0,"height_mm":2.0},"params":{}})"},
    {At::Style, R"({"theme":"c","trim":[1,2],"params_version":0})",
     R"(ok: {"theme":"c","trim":{"width_mm":1.0,"height_mm":2.0},"params":{},"params_version":0})"},
    {At::Style, R"({"theme":"c","trim":[1,2],"params_version":2.0})", "invalid type: floating point `2.0`, expected u32"},
    {At::Style, R"({"theme":"c","trim":[1,2],"params_version":4294967296})",
     "invalid value: integer `4294967296`, expected u32"},
    {At::Style, R"({"theme":"c","trim":[1,2],"params":null})", "invalid type: null, expected a map"},
    {At::Style, R"({"theme":"c","trim":[1,2],"kinds":null})", "invalid type: null, expected a map"},
    {At::Style, R"({"theme":"c","trim":[1,2],"kinds":{"chapters":[]}})", "invalid type: sequence, expected a map"},
    {At::Style, R"({"theme":null,"trim":[1,2]})", "invalid type: null, expected a string"},
    {At::Style, R"({"theme":"c","trim":[1,2],"custom_theme":{"id":"i","name":"n"}})", "missing field `hash`"},
    {At::Style, R"({"theme":"c","trim":[1,2],"custom_theme":[]})", "invalid type: sequence, expected struct CustomThemeLink"},
    {At::Style, R"({"theme":"c","trim":[1,2],"custom_theme":{"id":"i","name":"n","hash":5}})",
     "invalid type: integer `5`, expected a string"},

    {At::Trim, R"({"width_mm":6,"height_mm":152.4})",
     R"(ok: {"theme":"classic","trim":{"width_mm":6.0,"height_mm":152.4},"params":{}})"},
    {At::Trim, R"([127,228.6])", R"(ok: {"theme":"classic","trim":{"width_mm":127.0,"height_mm":228.6},"params":{}})"},
    {At::Trim, R"({"width_mm":-1e-7,"height_mm":1.0000001})",
     R"(ok: {"theme":"classic","trim":{"width_mm":-1e-7,"height_mm":1.0000001},"params":{}})"},
    // Beyond the float range: held at the largest float, so that the book can be written.
    {At::Trim, R"([1e39,-1e300])",
     R"(ok: {"theme":"classic","trim":{"width_mm":3.4028235e38,"height_mm":-3.4028235e38},"params":{}})"},
    {At::Trim, R"([18446744073709551615,-9223372036854775808])",
     R"(ok: {"theme":"classic","trim":{"width_mm":1.8446744e19,"height_mm":-9.223372e18},"params":{}})"},
    {At::Trim, R"([148])", "invalid length 1, expected struct TrimSize with 2 elements"},
    {At::Trim, R"([])", "invalid length 0, expected struct TrimSize with 2 elements"},
    {At::Trim, R"([1,2,3])", "invalid length 3, expected fewer elements in array"},
    {At::Trim, R"(null)", "invalid type: null, expected struct TrimSize"},
    {At::Trim, R"({"width_mm":"6","height_mm":1})", "invalid type: string \"6\", expected f32"},
    {At::Trim, R"({"width_mm":1,"height_mm":null})", "invalid type: null, expected f32"},
    {At::Trim, R"({"width_mm":1,"depth":1})", "missing field `height_mm`"},
};
// For the trim, integers are accepted and come back as floats, so 6 is written as 6.0, but a
// number in quotes is refused. Signs are kept and small values use an exponent, as in -1e-7. Large
// integers lose digits to the float's precision: 18446744073709551615 is written as 1.8446744e19.
// Since both sizes are required, [148] stops at index 1 and [] at index 0.
INSTANTIATE_TEST_SUITE_P(Style, RecordsRead, ::testing::ValuesIn(kStyleCases));

// The order carries meaning beyond the message: where a tag may be a number, it is the position in
// this list, so 0 is a paragraph, 2 a scene break and 8 a page break, and 9 is out of range.
// Moving a name would change how such input is read. The leading "one of" belongs to the constant,
// so that it fits right after "expected".
constexpr std::string_view kBlockNames =
    "one of `paragraph`, `heading`, `scene-break`, `block-quote`, `verse`, `image`, `list`, "
    "`table`, `page-break`";
// Shared by a block at the top and one inside a quotation: the looser rules for numeric tags do
// not change the message for an unknown word. It must stay above the table, which copies it at
// start-up.
const std::string kUnknownBlock = "unknown variant `quote`, expected " + std::string(kBlockNames);

// Blocks keep unknown keys and write them sorted after their own members, even a level on a
// paragraph. Defaults are left out on writing: an image loses placement "inline" and side
// "outside", though its empty alt is always written. Absent and empty differ for a caption, where
// null vanishes and [] stays, and a width of 0 is kept too. Inside a block an empty object passes
// for a unit, so {"left":{}} means left, which a section's kind would refuse. Members are read in
// byte order, so a bad content is reported before a bad level.
const Case kBlockCases[] = {
    {At::Blocks, R"({"type":"scene-break"})", R"(ok: [{"type":"scene-break"}])"},
    {At::Blocks, R"({"note":1,"type":"page-break"})", R"(ok: [{"type":"page-break","note":1}])"},
    {At::Blocks, R"({"type":"image","asset":"a"})", R"(ok: [{"type":"image","asset":"a","alt":""}])"},
    {At::Blocks, R"({"type":"image","asset":"a","placement":"inline","side":"outside","width":null,"caption":null})",
     R"(ok: [{"type":"image","asset":"a","alt":""}])"},
    {At::Blocks, R"({"type":"image","asset":"a","caption":[],"width":0,"side":{"left":{}},"placement":{"page":null}})",
     R"(ok: [{"type":"image","asset":"a","alt":"","caption":[],"width":0,"placement":"page","side":"left"}])"},
    // Inside a block as outside: kind, number of keys, name, then the value under the key.
    {At::Blocks, R"({"type":"image","asset":"a","placement":{"page":null,"bleed":null}})",
     "invalid value: map, expected map with a single key"},
    {At::Blocks, R"({"type":"image","asset":"a","side":{"top":1}})",
     "unknown variant `top`, expected one of `outside`, `inside`, `left`, `right`"},
    {At::Blocks, R"({"type":"image","asset":"a","side":{"left":[]}})", "invalid type: sequence, expected unit"},
    {At::Blocks, R"({"type":"image","asset":"a","side":null})", "invalid type: null, expected string or map"},
    {At::Blocks, R"({"type":"image","asset":"a","alt":null})", "invalid type: null, expected a string"},
    {At::Blocks, R"({"type":"image","asset":"a","placement":null})", "invalid type: null, expected string or map"},
    {At::Blocks, R"({"type":"image","asset":"a","placement":2})", "invalid type: integer `2`, expected string or map"},
    {At::Blocks, R"({"type":"image","asset":"a","placement":{"bleed":1}})", "invalid type: integer `1`, expected unit"},
    {At::Blocks, R"({"type":"image","asset":"a","placement":"top"})",
     "unknown variant `top`, expected one of `inline`, `beside`, `page`, `bleed`"},
    {At::Blocks, R"({"type":"image","asset":"a","width":256})", "invalid value: integer `256`, expected u8"},
    {At::Blocks, R"({"type":"image"})", "missing field `asset`"},
    {At::Blocks, R"({"type":"verse","lines":[],"indents":null})", "invalid type: null, expected a sequence"},
    {At::Blocks, R"({"type":"verse","lines":[[],[],[]],"indents":[]})", R"(ok: [{"type":"verse","lines":[[],[],[]]}])"},
    {At::Blocks, R"({"type":"verse","lines":[[],[],[]],"indents":[3]})",
     R"(ok: [{"type":"verse","lines":[[],[],[]],"indents":[3]}])"},
    {At::Blocks, R"({"type":"verse","lines":[null]})", "invalid type: null, expected a sequence"},
    {At::Blocks, R"({"type":"verse","indents":[1,-1]})", "invalid value: integer `-1`, expected u8"},
    {At::Blocks, R"({"type":"paragraph","content":null})", "invalid type: null, expected a sequence"},
    {At::Blocks, R"({"type":"heading","level":255,"content":[]})", R"(ok: [{"type":"heading","level":255,"content":[]}])"},
    {At::Blocks, R"({"type":"heading","level":256,"content":[]})", "invalid value: integer `256`, expected u8"},
    {At::Blocks, R"({"type":"heading","level":-1,"content":[]})", "invalid value: integer `-1`, expected u8"},
    {At::Blocks, R"({"type":"heading","level":50.0,"content":[]})", "invalid type: floating point `50.0`, expected u8"},
    {At::Blocks, R"({"type":"heading","level":-9223372036854775808})",
     "invalid value: integer `-9223372036854775808`, expected u8"},
    {At::Blocks, R"({"type":"heading","level":-0})", "invalid type: floating point `-0.0`, expected u8"},
    {At::Blocks, R"({"type":"heading","level":1e300})", "invalid type: floating point `1e300`, expected u8"},
    {At::Blocks, R"({"type":"heading","level":false})", "invalid type: boolean `false`, expected u8"},
    {At::Blocks, R"({"type":"heading","level":"\u0000\t\r\u007f'"})",
     "invalid type: string \"\\0\\t\\r\\u{7f}'\", expected u8"},
    {At::Blocks, R"({"type":"heading","level":"a\"b\\c\n\u001b\u0085"})",
     "invalid type: string \"a\\\"b\\\\c\\n\\u{1b}\\u{85}\", expected u8"},
    {At::Blocks, R"({"type":"heading","content":[]})", "missing field `level`"},
    {At::Blocks, R"({"type":"heading"})", "missing field `level`"},
    {At::Blocks, R"({"type":"heading","level":300,"content":5})", "invalid type: integer `5`, expected a sequence"},
    {At::Blocks, R"({"type":"list"})", "missing field `ordered`"},
    {At::Blocks, R"({"type":"list","ordered":1,"items":[]})", "invalid type: integer `1`, expected a boolean"},
    {At::Blocks, R"({"type":"block-quote"})", "missing field `blocks`"},
    {At::Blocks, R"({"content":[]})", "missing field `type`"},
    {At::Blocks, R"({"type":"quote"})", kUnknownBlock},
    {At::Blocks, R"({"type":"Paragraph","content":[]})",
     "unknown variant `Paragraph`, expected " + std::string(kBlockNames)},
    {At::Blocks, R"({"type":0,"content":[]})", "invalid type: integer `0`, expected variant identifier"},
    {At::Blocks, R"({"type":null})", "invalid type: null, expected variant identifier"},
    {At::Blocks, R"(["paragraph",[]])", "invalid type: sequence, expected struct variant Block::Paragraph"},
    {At::Blocks, R"(["scene-break"])", "invalid type: sequence, expected struct variant Block::SceneBreak"},
    {At::Blocks, R"(["table"])", "invalid type: sequence, expected struct Table"},
    {At::Blocks, R"([])", "missing field `type`"},
    {At::Blocks, R"([7])", "invalid type: integer `7`, expected variant identifier"},
    {At::Blocks, R"(5)", "invalid type: integer `5`, expected internally tagged enum Block"},
    {At::Blocks, R"(null)", "invalid type: null, expected internally tagged enum Block"},
    {At::Blocks, R"({"zeta":1,"content":[],"type":"paragraph","align":"center","B":null,"level":2})",
     R"(ok: [{"type":"paragraph","content":[],"B":null,"align":"center","level":2,"zeta":1}])"},

    // Inside quotations, list items and footnotes the tag may be the variant's index.
    {At::Quoted, R"({"type":0,"content":[]})",
     R"(ok: [{"type":"block-quote","blocks":[{"type":"paragraph","content":[]}]}])"},
    {At::ListItem, R"({"type":8})", R"(ok: [{"type":"list","ordered":true,"items":[[{"type":"page-break"}]]}])"},
    {At::FootnoteBlock, R"({"type":2,"x":1})",
     R"(ok: [{"type":"paragraph","content":[{"type":"footnote","blocks":[{"type":"scene-break","x":1}]}]}])"},
    {At::Quoted, R"({"type":9})", "invalid value: integer `9`, expected variant index 0 <= i < 9"},
    {At::Quoted, R"({"type":-1})", "invalid type: integer `-1`, expected variant identifier"},
    {At::Quoted, R"({"type":1.0})", "invalid type: floating point `1.0`, expected variant identifier"},
    {At::Quoted, R"([0,[]])", "invalid type: sequence, expected struct variant Block::Paragraph"},
    {At::Quoted, R"([9])", "invalid value: integer `9`, expected variant index 0 <= i < 9"},
    {At::Quoted, R"({"type":"quote"})", kUnknownBlock},

    {At::Blocks, R"({"type":"table"})", R"(ok: [{"type":"table","columns":[],"rows":[]}])"},
    {At::Blocks, R"({"type":"table","header_rows":0,"caption":null,"rows":[[{}]]})",
     R"(ok: [{"type":"table","columns":[],"rows":[[{"content":[]}]]}])"},
    {At::Blocks, R"({"type":"table","rows":[[{"colspan":0,"rowspan":1,"align":null,"z":2,"a":1}]],"header_rows":3})",
     R"(ok: [{"type":"table","columns":[],"header_rows":3,"rows":[[{"content":[],"colspan":0,"a":1,"z":2}]]}])"},
    {At::Blocks, R"({"type":"table","columns":[{"align":{"center":null}},{"align":{"center":{}}},{}],"caption":[]})",
     R"(ok: [{"type":"table","columns":[{"align":"center"},{"align":"center"},{"align":"left"}],"rows":[],"caption":[]}])"},
    {At::Blocks, R"({"type":"table","columns":[{"align":null}]})", "invalid type: null, expected string or map"},
    {At::Blocks, R"({"type":"table","columns":[{"align":1}]})", "invalid type: integer `1`, expected string or map"},
    {At::Blocks, R"({"type":"table","columns":[{"align":"justify"}]})",
     "unknown variant `justify`, expected one of `left`, `center`, `right`"},
    {At::Blocks, R"({"type":"table","columns":[[]]})", "invalid type: sequence, expected struct TableColumn"},
    {At::Blocks, R"({"type":"table","columns":null})", "invalid type: null, expected a sequence"},
    {At::Blocks, R"({"type":"table","rows":[null]})", "invalid type: null, expected a sequence"},
    {At::Blocks, R"({"type":"table","rows":[[null]]})", "invalid type: null, expected struct TableCell"},
    {At::Blocks, R"({"type":"table","rows":[[{"content":null}]]})", "invalid type: null, expected a sequence"},
    {At::Blocks, R"({"type":"table","header_rows":"1"})", "invalid type: string \"1\", expected u32"},
    {At::Blocks, R"({"type":"table","rows":[[{"rowspan":null}]]})", "invalid type: null, expected u32"},
    {At::Blocks, R"({"type":"table","rows":[[{"colspan":1.5}]]})", "invalid type: floating point `1.5`, expected u32"},
    // A cell's runs are read as inside a block: their tag may be an index.
    {At::Blocks, R"({"type":"table","rows":[[{"content":[{"type":0,"text":"x"}]}]],"caption":[[9]]})",
     R"(ok: [{"type":"table","columns":[],"rows":[[{"content":[{"type":"text","text":"x"}]}]],"caption":[{"type":"line-break"}]}])"},
    {At::Blocks, R"({"type":"table","note":{"b":[],"a":{}},"rows":[],"columns":[{"align":"right","w":1}]})",
     R"(ok: [{"type":"table","columns":[{"align":"right","w":1}],"rows":[],"note":{"a":{},"b":[]}}])"},
};
// In tables the defaults depend on the member. Header rows of 0 and a rowspan of 1 are left out,
// but a colspan of 0 is written because it is not the default. A cell's null align counts as
// absent, while a column's is an error; a column without one gets "left", which is written out.
// Blocks cannot be given as arrays, yet the tag in the first element is still examined first: []
// lacks its type, [7] has a bad tag, and ["table"] fails for being a sequence.
INSTANTIATE_TEST_SUITE_P(Blocks, RecordsRead, ::testing::ValuesIn(kBlockCases));

// As with the blocks, the position in this list is the numeric tag: 0 is text, 1 emphasis, 7 a
// link, 8 a footnote and 9 a line break, with 10 the first value out of range. A new name put
// anywhere but at the end shifts the tags after it.
constexpr std::string_view kRunNames =
    "one of `text`, `emphasis`, `strong`, `small-caps`, `redacted`, `superscript`, `subscript`, "
    "`link`, `footnote`, `line-break`";

// Counterpart of the ParagraphRun wrapper for expected output. The argument is the inside of the
// content array as the writer gives it, so several runs would need their own commas.
std::string in_paragraph(std::string_view runs) {
  return "ok: [{\"type\":\"paragraph\",\"content\":[" + std::string(runs) + "]}]";
}
// Counterpart of the EpigraphRun wrapper. It is not the same text with another filling: the input
// has no numbering, and the writer adds the automatic one between kind and epigraph.
std::string in_epigraph(std::string_view runs) {
  return R"(ok: {"kind":"chapter","numbering":{"type":"auto"},"epigraph":{"text":[)" + std::string(runs) +
         R"(]},"blocks":[]})";
}

// Runs differ from blocks in two ways. Unknown keys are dropped, so "size" on a text is gone after
// writing. And a run may be an array of its tag followed by its fields in order, as in
// ["link","u",[]]. The lengths in messages leave out the tag: ["link","u"] reports 1 where 2 are
// expected, and ["text","a","b"] reports 2 where 1 is. Fields are read before surplus ones are
// counted, so ["text",5,6] complains about the 5.
const Case kRunCases[] = {
    {At::ParagraphRun, R"({"type":"line-break","text":"x"})", in_paragraph(R"({"type":"line-break"})")},
    {At::ParagraphRun, R"({"type":"text","text":"","size":3})", in_paragraph(R"({"type":"text","text":""})")},
    {At::ParagraphRun, R"(["line-break"])", in_paragraph(R"({"type":"line-break"})")},
    {At::ParagraphRun, R"(["line-break",1])", "invalid length 1, expected 0 elements in sequence"},
    {At::ParagraphRun, R"([])", "missing field `type`"},
    {At::ParagraphRun, R"({"text":"a"})", "missing field `type`"},
    {At::ParagraphRun, R"({"type":"Text","text":"a"})", "unknown variant `Text`, expected " + std::string(kRunNames)},
    {At::ParagraphRun, R"({"type":"bold"})", "unknown variant `bold`, expected " + std::string(kRunNames)},
    {At::ParagraphRun, R"({"type":1,"content":[]})", in_paragraph(R"({"type":"emphasis","content":[]})")},
    {At::ParagraphRun, R"({"type":10})", "invalid value: integer `10`, expected variant index 0 <= i < 10"},
    {At::ParagraphRun, R"({"type":-1})", "invalid type: integer `-1`, expected variant identifier"},
    {At::ParagraphRun, R"({"type":true})", "invalid type: boolean `true`, expected variant identifier"},
    {At::ParagraphRun, R"({"type":"link","content":[]})", "missing field `url`"},
    {At::ParagraphRun, R"({"type":"link"})", "missing field `url`"},
    {At::ParagraphRun, R"({"type":"link","url":"u"})", "missing field `content`"},
    {At::ParagraphRun, R"({"type":"footnote"})", "missing field `blocks`"},
    {At::ParagraphRun, R"("text")", "invalid type: string \"text\", expected internally tagged enum Inline"},
    {At::ParagraphRun, R"(null)", "invalid type: null, expected internally tagged enum Inline"},
    {At::ParagraphRun, R"({"type":"text","text":5})", "invalid type: integer `5`, expected a string"},
    {At::ParagraphRun, R"({"type":"strong","content":{}})", "invalid type: map, expected a sequence"},
    {At::ParagraphRun, R"({"type":"footnote","blocks":{}})", "invalid type: map, expected a sequence"},
    {At::ParagraphRun, R"(["text"])", "invalid length 0, expected struct variant Inline::Text with 1 element"},
    {At::ParagraphRun, R"(["link","u"])", "invalid length 1, expected struct variant Inline::Link with 2 elements"},
    {At::ParagraphRun, R"(["footnote"])", "invalid length 0, expected struct variant Inline::Footnote with 1 element"},
    {At::ParagraphRun, R"(["small-caps"])", "invalid length 0, expected struct variant Inline::SmallCaps with 1 element"},
    {At::ParagraphRun, R"(["text","a","b"])", "invalid length 2, expected 1 element in sequence"},
    {At::ParagraphRun, R"(["link","u",[],1])", "invalid length 3, expected 2 elements in sequence"},
    {At::ParagraphRun, R"(["text",5,6])", "invalid type: integer `5`, expected a string"},
    {At::ParagraphRun, R"(["link","u",[["text","x"]]])",
     in_paragraph(R"({"type":"link","url":"u","content":[{"type":"text","text":"x"}]})")},
    {At::ParagraphRun, R"([7,"u",[[0,"x"]]])",
     in_paragraph(R"({"type":"link","url":"u","content":[{"type":"text","text":"x"}]})")},
    {At::ParagraphRun, R"({"type":8,"blocks":[{"type":0,"content":[{"type":9}]}]})",
     in_paragraph(R"({"type":"footnote","blocks":[{"type":"paragraph","content":[{"type":"line-break"}]}]})")},

    // Directly in an epigraph's text the tag must be a word; below it, buffered rules hold.
    {At::EpigraphRun, R"({"type":1,"content":[]})", "invalid type: integer `1`, expected variant identifier"},
    {At::EpigraphRun, R"([1,[]])", "invalid type: integer `1`, expected variant identifier"},
    {At::EpigraphRun, R"({"type":"strong","content":[{"type":1,"content":[]}]})",
     in_epigraph(R"({"type":"strong","content":[{"type":"emphasis","content":[]}]})")},
    {At::EpigraphRun, R"(["emphasis",[[0,"x"]]])",
     in_epigraph(R"({"type":"emphasis","content":[{"type":"text","text":"x"}]})")},
    {At::EpigraphRun, R"(["text","a","b"])", "invalid length 2, expected 1 element in sequence"},
    {At::EpigraphRun, R"({"type":"footnote","blocks":[{"type":0,"content":[]}]})",
     in_epigraph(R"({"type":"footnote","blocks":[{"type":"paragraph","content":[]}]})")},
    {At::EpigraphRun, R"({"type":"text","text":"q"})", in_epigraph(R"({"type":"text","text":"q"})")},
};
// The same run can pass or fail by its place. {"type":1,"content":[]} is emphasis in a paragraph,
// but an error directly in an epigraph; one level down, inside a strong run of that epigraph, it
// is emphasis again. Arrays and numbers also combine: [7,"u",[[0,"x"]]] is a link to u that holds
// the text x, and it is written back as objects with names for tags.
INSTANTIATE_TEST_SUITE_P(Runs, RecordsRead, ::testing::ValuesIn(kRunCases));

// A bare member without outer braces, made to be joined into a book's text. It already has the
// empty params map, so what is read and what is written are the same and one constant serves for
// both.
constexpr std::string_view kNewStyleJson = R"("style":{"theme":"classic","trim":{"width_mm":152.4,"height_mm":228.6},"params":{}})";

// The unknown keys stand first and out of order on purpose, with a nested object that is unsorted
// as well. The expected text has them after the style, alpha before zeta, and a before b inside,
// so the case would fail if the writer merely repeated the input order.
const std::string kBookWithExtras = R"({"zeta":[1,{"b":0,"a":null}],"alpha":null,"format_version":2,"metadata":)" +
                                    std::string(kMeta) + R"(,"sections":[],)" + std::string(kNewStyleJson) + "}";

// Wrong values are reported before missing members: "sections":null fails on its type even though
// the metadata is missing too. Present members are read in byte order, so an empty metadata object
// is reported before the empty style. Missing ones follow the order in which the record is
// written, hence sections before style. A book must be an object; [2] is refused outright. The
// last row gives one key twice in a paragraph: the later value, 2, wins and is written once.
const Case kBookCases[] = {
    {At::Book, kBookWithExtras,
     "ok: {\"format_version\":2,\"metadata\":" + std::string(kMeta) + ",\"sections\":[]," +
         std::string(kNewStyleJson) + R"(,"alpha":null,"zeta":[1,{"a":null,"b":0}]})"},
    {At::Book, R"({"format_version":2})", "missing field `metadata`"},
    {At::Book, R"({"format_version":2,"metadata":{},"style":{}})", "missing field `title`"},
    {At::Book, R"({"format_version":2,"metadata":)" + std::string(kMeta) + "}", "missing field `sections`"},
    {At::Book, R"({"format_version":2,"sections":[],"metadata":)" + std::string(kMeta) + "}", "missing field `style`"},
    {At::Book, R"({"metadata":)" + std::string(kMeta) + R"(,"sections":[],)" + std::string(kNewStyleJson) + "}",
     "missing field `format_version`"},
    {At::Book, R"({"format_version":2,"sections":null})", "invalid type: null, expected a sequence"},
    {At::Book, R"({"format_version":"2"})", "invalid type: string \"2\", expected u32"},
    {At::Book, R"([2])", "invalid type: sequence, expected struct Book"},
    {At::Book, R"({"format_version":2,"metadata":)" + std::string(kMeta) +
                   R"(,"sections":[{"kind":"chapter","blocks":[{"type":"paragraph","content":[],"id":1,"id":2}]}],)" +
                   std::string(kNewStyleJson) + "}",
     "ok: {\"format_version\":2,\"metadata\":" + std::string(kMeta) +
         R"(,"sections":[{"kind":"chapter","numbering":{"type":"auto"},"blocks":[{"type":"paragraph","content":[],"id":2}]}],)" +
         std::string(kNewStyleJson) + "}"},
};
INSTANTIATE_TEST_SUITE_P(Book, RecordsRead, ::testing::ValuesIn(kBookCases));

// No record has an enumeration of one or two names yet; the message has a form for each.
TEST(RecordsReadMessages, UnknownValueListsOneTwoOrMoreNames) {
  // The rows use the first one, two or three of these names. "b-c" shows that a hyphen goes into
  // the message unchanged.
  constexpr const char* kNames[] = {"a", "b-c", "d"};
  const struct {
    std::size_t count;
    std::string_view expected;
  } cases[] = {
      {1, "unknown variant `x`, expected `a`"},
      {2, "unknown variant `x`, expected `a` or `b-c`"},
      {3, "unknown variant `x`, expected one of `a`, `b-c`, `d`"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(unknown_variant("x", Names(kNames, c.count)), c.expected);
    std::size_t index = 0;
    // The same text must come out when an actual value is read, not just when the message is built
    // directly. The index is an output that read_enum needs; it is not checked, since no name
    // matches.
    EXPECT_EQ(read_enum(json::Value("x"), Names(kNames, c.count), index, ReadMode::Tree).error(), c.expected);
  }
}

// The tables reach the looser rules only through nesting; here they are asked for directly. The
// same parsed value is read twice, so the mode alone accounts for the different result.
TEST(RecordsReadModes, ListsReadAsInsideABlockTakeNumericTags) {
  // auto makes runs an object of its own, so it remains valid after the temporary parse result is
  // gone.
  const auto runs = json::parse(R"([{"type":1,"content":[]}])").value();
  EXPECT_EQ(read_inlines(runs).error(), "invalid type: integer `1`, expected variant identifier");
  // ASSERT ends the test here if the read fails, so the next line does not take an element from a
  // result that holds an error.
  ASSERT_TRUE(read_inlines(runs, ReadMode::Buffered).ok());
  EXPECT_TRUE(read_inlines(runs, ReadMode::Buffered).value()[0].is<Inline::Emphasis>());
  const auto blocks = json::parse(R"([{"type":2}])").value();
  EXPECT_FALSE(read_blocks(blocks).ok());
  // Tag 2 is the third block name, scene-break. The line before shows that the default mode
  // refuses the same input.
  EXPECT_TRUE(read_blocks(blocks, ReadMode::Buffered).value()[0].is<Block::SceneBreak>());
}

}  // namespace
}  // namespace marrowleaf::model
