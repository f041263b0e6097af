// The argument readers against what the book file writer produces, and against trees too deep
// to read; the small writers' exact texts are checked through mlf-dev (bridge_codecs.sh).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app_api/project.h"
#include "app_api/workspace.h"
#include "bridge/codecs/args_read.h"
#include "bridge/codecs/settings_read.h"
#include "model/book_json.h"
#include "model/json_text.h"

namespace marrowleaf::desktop {
namespace {

namespace json = model::json;

json::Value parsed(const std::string& text) { return json::parse(text).value(); }

// Gives the blocks as the book file writer puts them. The writer's scope closes before the text is
// taken from the sink.
std::string written(const std::vector<model::Block>& blocks) {
  json::StringSink sink;
  {
    json::Writer w(sink, false);
    EXPECT_TRUE(model::write_blocks(w, blocks));
  }
  return sink.take();
}

// Three books: the fixture record, read from the source tree, and the built-in samples in English
// and German. Each sample is copied out of its workspace, which is gone at the end of the loop
// step.
std::vector<model::Book> fixture_books() {
  std::vector<model::Book> books;
  std::ifstream file(std::string(MLF_SOURCE_DIR) + "/libs/model/tests/fixtures/records/everything.json");
  std::stringstream text;
  text << file.rdbuf();
  books.push_back(model::read_book(parsed(text.str())).value());
  for (const char* language : {"en", "de"}) {
    app::Workspace ws;
    app::open_sample(ws, language);
    books.push_back(*ws.project->book);
  }
  return books;
}

// A round trip: blocks go through the book file writer and the parser, and the argument readers
// must give back equal values. It checks the whole list, each block alone and, for paragraphs, the
// run list alone, so a difference shows at the smallest reader that has it.
TEST(Codecs, BlocksAndRunsOfTheBookFileReadBackEqual) {
  for (const auto& book : fixture_books()) {
    for (const auto& section : book.sections) {
      const auto value = parsed(written(section.blocks));
      auto blocks = read_block_list(value);
      ASSERT_TRUE(blocks) << blocks.error();
      EXPECT_EQ(*blocks, section.blocks);
      for (std::size_t i = 0; i < section.blocks.size(); ++i) {
        // The written array has one element per block in the same order, so index i means the same
        // block on both sides.
        auto block = read_block(value.as_array()[i]);
        ASSERT_TRUE(block) << block.error();
        EXPECT_EQ(*block, section.blocks[i]);
        const auto* p = std::get_if<model::Block::Paragraph>(&section.blocks[i].value);
        if (p == nullptr) continue;
        auto runs = read_inline_list(*value.as_array()[i].find("content"));
        ASSERT_TRUE(runs) << runs.error();
        EXPECT_EQ(*runs, p->content);
      }
    }
  }
}

// Value trees built in code are not bounded by the parser.
json::Value nested_runs(std::size_t levels) {
  // The innermost list holds a single text run; each pass wraps what is there in a list with one
  // strong run.
  json::Value runs = json::Array{json::Object{{"type", "text"}, {"text", "x"}}};
  for (std::size_t i = 0; i < levels; ++i) {
    runs = json::Array{json::Object{{"type", "strong"}, {"content", std::move(runs)}}};
  }
  return runs;
}

// The same deep run list is put where different readers meet it: alone, inside an operation,
// inside a list of operations, inside a block and inside the metadata. Each must refuse it with
// the same text.
TEST(Codecs, TreesTooDeepAreRefused) {
  const auto deep = nested_runs(200);
  EXPECT_EQ(read_inline_list(deep).error(), "recursion limit exceeded");
  json::Object op{{"type", "edit-paragraph"}, {"at", json::Array{0u, 0u}}, {"content", deep}};
  EXPECT_EQ(read_op(json::Value(op)).error(), "recursion limit exceeded");
  EXPECT_EQ(read_ops(json::Value(json::Array{json::Value(op)})).error(), "recursion limit exceeded");
  json::Object paragraph{{"type", "paragraph"}, {"content", deep}};
  EXPECT_EQ(read_block_list(json::Value(json::Array{json::Value(paragraph)})).error(), "recursion limit exceeded");
  // Authors are not runs, so this tree is wrong in its types as well. The expected error shows
  // that the depth is reported ahead of the type mismatch.
  json::Object metadata{{"title", "t"}, {"authors", deep}};
  EXPECT_EQ(read_metadata_argument(json::Value(metadata)).error(), "recursion limit exceeded");
  // Two levels per run (the list and the run's object): 63 runs nest 127 levels, within bounds.
  EXPECT_TRUE(read_inline_list(nested_runs(63)));
  // One more run adds two levels, 129 instead of 127, and that is enough to cross the limit. These
  // two lines pin the bound from both sides.
  EXPECT_TRUE(deeper_than(nested_runs(64), kMaxArgumentDepth));
  EXPECT_FALSE(deeper_than(nested_runs(63), kMaxArgumentDepth));
}

// An operation may come as an object with named members or as an array with the type first and the
// members by position. Both must read to equal values.
TEST(Codecs, EveryOperationReadsInBothForms) {
  struct Row {
    const char* object;
    const char* array;
  };
  // Some pairs also fix defaults. The wrap-blocks object leaves out a member that the array gives
  // as 1, and the set-image object leaves out three that the array gives as null, "inline" and
  // "outside". For set-section-title a null title equals a missing last element. The
  // edit-paragraph row shows the position as an object against the short pair.
  const Row rows[] = {
      {R"({"type":"move-section","from":1,"to":2})", R"(["move-section",1,2])"},
      {R"({"type":"split-section","at":[0,1],"title":"T"})", R"(["split-section",[0,1],"T"])"},
      {R"({"type":"merge-sections","section":3})", R"(["merge-sections",3])"},
      {R"({"type":"merge-sections-keep-title","section":3})", R"(["merge-sections-keep-title",3])"},
      {R"({"type":"set-block-kind","at":[0,1],"level":2})", R"(["set-block-kind",[0,1],2])"},
      {R"({"type":"wrap-blocks","at":[0,1],"form":"verse"})", R"(["wrap-blocks",[0,1],1,"verse"])"},
      {R"({"type":"edit-nested","at":[0,1],"child":2,"content":[]})", R"(["edit-nested",[0,1],2,[]])"},
      {R"({"type":"set-section-design","section":0,"name":"n","value":1})", R"(["set-section-design",0,"n",1])"},
      {R"({"type":"set-kind-design","kind":"chapter","name":"n"})", R"(["set-kind-design","chapter","n"])"},
      {R"({"type":"set-section-kind","section":0,"kind":"epilogue"})", R"(["set-section-kind",0,"epilogue"])"},
      {R"({"type":"set-section-title","section":0,"title":null})", R"(["set-section-title",0])"},
      {R"({"type":"set-section-numbering","section":0,"numbering":{"type":"none"}})",
       R"(["set-section-numbering",0,{"type":"none"}])"},
      {R"({"type":"edit-paragraph","at":{"section":0,"block":1},"content":[]})", R"(["edit-paragraph",[0,1],[]])"},
      {R"({"type":"edit-table-cell","at":[0,1],"row":1,"cell":2,"content":[]})",
       R"(["edit-table-cell",[0,1],1,2,[]])"},
      {R"({"type":"insert-block","at":[0,1],"block":{"type":"page-break"}})",
       R"(["insert-block",[0,1],{"type":"page-break"}])"},
      {R"({"type":"remove-block","at":[0,1]})", R"(["remove-block",[0,1]])"},
      {R"({"type":"set-image","at":[0,1],"alt":""})", R"(["set-image",[0,1],null,"inline","outside",""])"},
      {R"({"type":"set-metadata","metadata":{"title":"T","authors":[],"lang":"en"}})",
       R"(["set-metadata",{"title":"T","authors":[],"lang":"en"}])"},
  };
  std::size_t index = 0;
  for (const auto& row : rows) {
    auto from_object = read_op(parsed(row.object));
    auto from_array = read_op(parsed(row.array));
    ASSERT_TRUE(from_object) << row.object << ": " << from_object.error();
    ASSERT_TRUE(from_array) << row.array << ": " << from_array.error();
    EXPECT_EQ(*from_object, *from_array) << row.object;
    // The rows must stand in the order of the operation variant's alternatives: the first row
    // reads to index 0, the eighteenth to 17. A new operation therefore gets its row at the same
    // place as in the variant.
    EXPECT_EQ(from_object->value.index(), index++) << row.object;
  }
}

// The dispatcher's reading takes the parsed tree apart; it must give what reading in place gives.
TEST(Codecs, OpsTakenFromTheParsedTreeReadAsInPlace) {
  // Reads one text both ways and compares the outcome: both accept with equal values, or both
  // refuse with the same error. The text is parsed twice because one reader consumes its tree.
  // EXPECT is used because ASSERT needs a function returning void; the result goes back so that
  // callers can assert more.
  auto both = [](const std::string& text) {
    auto in_place = read_ops(parsed(text));
    auto taken = read_parsed_ops(parsed(text));
    EXPECT_EQ(in_place.ok(), taken.ok()) << text;
    if (in_place.ok() && taken.ok()) EXPECT_EQ(*in_place, *taken) << text;
    if (!in_place.ok() && !taken.ok()) EXPECT_EQ(in_place.error(), taken.error()) << text;
    return taken;
  };
  // Every block of the fixture books (extra keys, tables, pictures, footnotes), inserted.
  for (const auto& book : fixture_books()) {
    for (const auto& section : book.sections) {
      const std::string blocks = written(section.blocks);
      const auto value = parsed(blocks);
      // Builds the list of operations as text. The first block gives
      // [{"type":"insert-block","at":[0,0],"block":...}, the next follows after a comma, and the
      // closing bracket is added in the call below. The operations are only read, not applied, so
      // the positions need not exist in a book.
      std::string ops = "[";
      for (std::size_t i = 0; i < section.blocks.size(); ++i) {
        json::StringSink sink;
        {
          // Each block is written back from its parsed value, so members that a typed block would
          // hold elsewhere stay in the text as they were.
          json::Writer w(sink, false);
          w.value(value.as_array()[i]);
        }
        if (i > 0) ops += ',';
        ops += R"({"type":"insert-block","at":[0,)" + std::to_string(i) + R"(],"block":)" + sink.str() + "}";
      }
      auto read = both(ops + "]");
      ASSERT_TRUE(read) << read.error();
      // The sizes must match before the loop below indexes both lists. A section without blocks
      // gives "[]" and no operations.
      ASSERT_EQ(read->size(), section.blocks.size());
      for (std::size_t i = 0; i < read->size(); ++i)
        EXPECT_EQ(std::get<app::Op::InsertBlock>((*read)[i].value).block, section.blocks[i]);
    }
  }
  // Texts and design values long enough to live outside their strings, and refusals after an
  // operation that was already taken apart.
  const std::string long_text = "a text well past the length a string holds in place";
  // These rows compare the two readings only; whether a row is accepted or refused is not asserted
  // here. Several put a good operation before a doubtful one, so that the first has already given
  // up its strings when the second is read. The last row is a lone operation instead of a list.
  const char* rows[] = {
      R"([{"type":"set-section-design","section":0,"name":"a name well past sixteen bytes",
          "value":{"list":["a value well past sixteen bytes",{"k":"another long enough text"}]}}])",
      R"([["set-kind-design","chapter","a name well past sixteen bytes","a value well past sixteen"]])",
      R"([{"type":"set-metadata","metadata":{"title":"A title well past sixteen bytes","authors":[],
          "lang":"en","keywords":"left for the extra map"}}])",
      R"([{"type":"split-section","at":[0,1],"title":"a title well past sixteen bytes"},
          {"type":"split-section","at":[0,1],"title":"again"}])",
      R"([{"type":"edit-paragraph","at":[0,0],"content":[{"type":"text","text":"a text well past sixteen"}]},
          {"type":"edit-paragraph","at":[0,0],"content":[{"type":"text","text":7}]}])",
      R"([{"type":"remove-block","at":[0,1]},{"type":"remove-block","at":[0,1],"extra":"not taken"}])",
      R"([{"type":"remove-block","at":[0,1]},{"type":"no-such-operation"}])",
      R"([{"type":"remove-block","at":[0,1]},"a lone text well past sixteen bytes"])",
      R"({"type":"remove-block","at":[0,1]})",
  };
  for (const char* row : rows) both(row);
  // Puts the long text into a run nested in another run, in the array form of the operation.
  // Unlike the rows above, this one must also be accepted.
  auto runs = both(R"([["edit-paragraph",[0,0],[{"type":"emphasis","content":[{"type":"text","text":")" +
                   long_text + R"("}]}]]])");
  ASSERT_TRUE(runs) << runs.error();
}

TEST(Codecs, SettingsChangeAndPrefs) {
  auto change = read_settings_change(parsed(R"({"theme":"modern","trim":[148,210],"target":{"bleed":true}})"));
  ASSERT_TRUE(change) << change.error();
  EXPECT_EQ(change->theme, "modern");
  // Both numbers are whole and exact in a float, so comparing for equality is sound.
  EXPECT_EQ(change->trim, (model::TrimSize{148.0f, 210.0f}));
  ASSERT_TRUE(change->target);
  EXPECT_TRUE(change->target->bleed);
  // A member that is not given stays unset, which is different from being set to something empty.
  EXPECT_FALSE(change->params);
  // An empty array is the array form with every member left out, so it reads as a change that
  // changes nothing.
  EXPECT_EQ(read_settings_change(parsed("[]")).value(), app::SettingsChange{});
  // At the top level null means the same as leaving the member out. Inside params null is a value
  // of its own: the key "a" is kept and holds a JSON null.
  auto nulls = read_settings_change(parsed(R"({"theme":null,"trim":null,"target":null,"params":{"a":null}})"));
  ASSERT_TRUE(nulls) << nulls.error();
  EXPECT_FALSE(nulls->theme || nulls->trim || nulls->target);
  EXPECT_EQ(nulls->params->at("a"), json::Value());

  // The array form fills the members by position: the language first, then the update check. The
  // member left out reads as false.
  auto prefs = read_prefs(parsed(R"(["de",true])"));
  ASSERT_TRUE(prefs) << prefs.error();
  EXPECT_EQ(prefs->ui_language, "de");
  EXPECT_TRUE(prefs->update_check);
  EXPECT_FALSE(prefs->welcome_seen);
  // The error text is compared word for word, so a change in the reader's wording shows up here.
  EXPECT_EQ(read_prefs(parsed("3")).error(), "invalid type: integer `3`, expected struct Prefs");
}

}  // namespace
}  // namespace marrowleaf::desktop
