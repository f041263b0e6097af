// Kind-group and section values, the colour cycle, plain pages and printed section numbers.
#include <gtest/gtest.h>

#include "model/json_text.h"
#include "typeset/scopes.h"

namespace marrowleaf::typeset {
namespace {

using model::Numbering;
using model::SectionKind;

json::Object O(const std::string& text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v && v->is_object()) << text;
  return v ? v->as_object() : json::Object{};
}

// The style text becomes the section's own values; the default "{}" means that the section sets
// none.
model::Section scoped_section(SectionKind kind, const std::string& style = "{}", Numbering numbering = {}) {
  model::Section s;
  s.kind = kind;
  s.style = O(style);
  s.numbering = numbering;
  return s;
}

SectionParams params(const model::Book& book) {
  auto design = resolve_design(book.style);
  EXPECT_TRUE(design);
  return resolve_section_params(book, *design);
}

// "-" means that the lookup gave no value for this section. Values other than choices and colours
// are returned as compact JSON, so a boolean reads "true" or "false".
std::string choice(const SectionParams& p, std::size_t i, std::string_view name) {
  const ParamValue* v = section_param(p, i, name);
  if (!v) return "-";
  if (const auto* c = std::get_if<ChoiceValue>(v)) return c->value;
  if (const auto* c = std::get_if<ColourValue>(v)) return c->value;
  return json::to_compact(value_to_json(*v));
}

TEST(SectionParams, QuickCaseAndGroups) {
  model::Book book;
  book.style.params = O(R"({"initial":"dropped"})");
  book.sections = {scoped_section(SectionKind::Chapter), scoped_section(SectionKind::Chapter)};
  // With no group values and no section values nothing is worked out per section. The lookup gives
  // null even though the book sets "initial", so null doesn't mean that the parameter is unset in
  // the book.
  SectionParams quick = params(book);
  EXPECT_TRUE(quick.sections.empty());
  EXPECT_TRUE(quick.book.empty());
  EXPECT_FALSE(quick.section_heads);
  EXPECT_EQ(section_param(quick, 0, "initial"), nullptr);

  book.style.kinds["chapter"] = O(R"({"initial":"none"})");
  book.style.kinds["chapters"] = O(R"({"initial":"dropped"})");
  // The "chapters" group also reaches the prologue and the section of kind Other, but not the
  // dedication. The second section's own "none" wins over the group's "dropped".
  book.sections = {scoped_section(SectionKind::Prologue), scoped_section(SectionKind::Chapter, R"({"initial":"none"})"),
                   scoped_section(SectionKind::Other), scoped_section(SectionKind::Dedication)};
  SectionParams p = params(book);
  ASSERT_EQ(p.warnings.size(), 1u);
  // "chapter" is not a group name: it is reported once and its "none" reaches no section.
  EXPECT_EQ(std::get<warning::ScopeUnknownKind>(p.warnings[0]).name, "chapter");
  EXPECT_EQ(choice(p, 0, "initial"), "dropped");
  EXPECT_EQ(choice(p, 1, "initial"), "none");
  EXPECT_EQ(choice(p, 2, "initial"), "dropped");
  EXPECT_EQ(choice(p, 3, "initial"), "-");
  EXPECT_EQ(p.book.size(), 66u);
  EXPECT_FALSE(p.section_heads);
}

TEST(SectionParams, ScopeWarnings) {
  model::Book book;
  // "Fox" is the one picture that the book defines, so "Owl" in the first section can't be found
  // by name.
  book.style.params = O(R"({"opener-images":[{"name":"Fox","asset":"fox.png"}]})");
  book.style.kinds["parts"] = O(R"({"margins":90,"opener-image":"Fox","edge-strip-items":[]})");
  book.sections = {
      scoped_section(SectionKind::Chapter, R"({"folio":"top-outside","initial-lines":9,"opener-image-width":80,
          "opener-image":"Owl","edge-strip-items":["Star",3],"edge-strip-slots":5,"nothing":1,"initial":2})"),
      scoped_section(SectionKind::Chapter, R"({"opener-image":false})"),
      scoped_section(SectionKind::Chapter, R"({"opener-image":3})"),
  };
  SectionParams p = params(book);
  std::vector<std::string> seen;
  for (const auto& w : p.warnings) {
    std::string text(warning_kind(w));
    if (const auto* v = std::get_if<warning::ScopeValue>(&w)) {
      // Indexed by the numeric value of the problem type, so the order here must match the order
      // of the enumerators in ScopeProblem::Type.
      static constexpr const char* kProblems[] = {"invalid", "unknown", "book-only", "kind-only", "out-of-range"};
      text += " " + v->param + " \"" + kProblems[static_cast<int>(v->problem.type)] + "\"";
      text += v->at.level == Scope::Section ? " s" + std::to_string(v->at.index) : " k:" + v->at.kind;
    } else if (const auto* n = std::get_if<warning::ScopeName>(&w)) {
      text += " " + std::to_string(n->index) + " " + n->key + " " + n->name;
    }
    seen.push_back(text);
  }
  // Groups come before sections. Within each, value warnings are in alphabetical order of the
  // parameters, whatever order they were written in, and a section's name warnings follow its
  // value warnings. The second section leaves no line, because false is an accepted
  // "opener-image".
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "scope-value edge-strip-items \"book-only\" k:parts",
                      "scope-value margins \"book-only\" k:parts",
                      "scope-value opener-image \"unknown\" k:parts",
                      "scope-value edge-strip-slots \"invalid\" s0",
                      "scope-value folio \"kind-only\" s0",
                      "scope-value initial \"invalid\" s0",
                      "scope-value initial-lines \"kind-only\" s0",
                      "scope-value nothing \"unknown\" s0",
                      "scope-value opener-image-width \"out-of-range\" s0",
                      "scope-name 0 opener-image Owl",
                      "scope-name 0 edge-strip-items Star",
                      "scope-value opener-image \"invalid\" s2",
                  }));
  // Entry 8 of the list above is the "opener-image-width" warning. It keeps both the stored 80 and
  // the 60 used instead, and the section really gets 60.
  const auto& range = std::get<warning::ScopeValue>(p.warnings[8]).problem;
  EXPECT_EQ(range.stored, 80);
  EXPECT_EQ(range.used, 60);
  EXPECT_EQ(*section_param(p, 0, "opener-image-width"), ParamValue(IntegerValue{60}));
}

TEST(SectionParams, ColourCycleTurns) {
  model::Book book;
  book.style.params = O(R"({"accent-cycle":["#100000","#200000","#300000"]})");
  book.sections = {scoped_section(SectionKind::Part), scoped_section(SectionKind::Chapter), scoped_section(SectionKind::TitlePage),
                   scoped_section(SectionKind::Chapter), scoped_section(SectionKind::Chapter, R"({"accent-colour":"#abcdef"})"),
                   scoped_section(SectionKind::Chapter)};
  SectionParams p = params(book);
  std::vector<std::string> colours;
  for (std::size_t i = 0; i < book.sections.size(); ++i) colours.push_back(choice(p, i, "accent-colour"));
  // The part takes the first colour without using up a turn of the chapters, and the title page
  // gets none. The chapter with its own colour still uses its turn, the third, so the next one is
  // back at the first: fourth turn, three colours.
  EXPECT_EQ(colours, (std::vector<std::string>{"#100000", "#100000", "-", "#200000", "#abcdef", "#100000"}));
  EXPECT_TRUE(p.section_heads);
}

TEST(SectionParams, PlainPages) {
  model::Book book;
  book.style.kinds["chapters"] = O(R"({"initial":"dropped","lead-in":true})");
  // A plain page overrides both the group ("dropped" becomes "none", "lead-in" becomes false) and
  // the section's own "text-align", which turns from "centred" into "ragged".
  book.sections = {scoped_section(SectionKind::Chapter, R"({"plain-page":"left","text-align":"centred"})"),
                   scoped_section(SectionKind::Part, R"({"plain-page":"centre","plain-page-title":"none"})"),
                   scoped_section(SectionKind::Chapter)};
  SectionParams p = params(book);
  EXPECT_EQ(choice(p, 0, "initial"), "none");
  EXPECT_EQ(choice(p, 0, "lead-in"), "false");
  EXPECT_EQ(choice(p, 0, "block-paragraphs"), "true");
  EXPECT_EQ(choice(p, 0, "text-align"), "ragged");
  EXPECT_EQ(choice(p, 1, "plain-page"), "-");
  EXPECT_EQ(choice(p, 1, "plain-page-title"), "-");
  EXPECT_EQ(choice(p, 2, "initial"), "dropped");
  EXPECT_EQ(plain_page_sections(book), (std::vector<bool>{true, false, false}));
}

// Writes each section as printed number, slash, expected number, with "-" where none is printed.
std::string numbers(const model::Book& book) {
  std::string out;
  for (const auto& n : printed_section_numbers(book)) {
    if (!out.empty()) out += " ";
    out += n.number ? std::to_string(*n.number) : "-";
    out += "/" + std::to_string(n.expected);
  }
  return out;
}

TEST(PrintedSectionNumbers, Counting) {
  model::Book book;
  // A plain-page chapter and one with numbering switched off print no number and don't move the
  // count: 2 is still expected after the first, 3 after the second.
  book.sections = {scoped_section(SectionKind::Chapter), scoped_section(SectionKind::Chapter, R"({"plain-page":"centre"})"),
                   scoped_section(SectionKind::Chapter), scoped_section(SectionKind::Chapter, "{}", Numbering::none()),
                   scoped_section(SectionKind::Chapter)};
  EXPECT_EQ(numbers(book), "1/1 -/2 2/2 -/3 3/3");

  // An explicit number is printed as given and the count goes on from it, even backwards. After 7
  // the expected number is 8, the section says 3, and the next one is 4.
  book.sections = {scoped_section(SectionKind::Chapter, "{}", Numbering::explicit_number(5)), scoped_section(SectionKind::Chapter),
                   scoped_section(SectionKind::Chapter, "{}", Numbering::explicit_number(7)),
                   scoped_section(SectionKind::Chapter, "{}", Numbering::explicit_number(3)), scoped_section(SectionKind::Chapter)};
  EXPECT_EQ(numbers(book), "5/1 6/6 7/7 3/8 4/4");

  // Parts and chapters count separately, and a new part doesn't restart the chapters, which run 1,
  // 2, 3. Unlike a chapter, a part with "plain-page" keeps its number.
  book.sections = {scoped_section(SectionKind::Part), scoped_section(SectionKind::Chapter), scoped_section(SectionKind::Prologue),
                   scoped_section(SectionKind::Chapter), scoped_section(SectionKind::Part, R"({"plain-page":"centre"})"),
                   scoped_section(SectionKind::Chapter)};
  // Seven characters cover just the first two sections, so nothing is asserted here about the
  // prologue.
  EXPECT_EQ(numbers(book).substr(0, 7), "1/1 1/1");
  auto n = printed_section_numbers(book);
  EXPECT_EQ(n[3].number, 2u);
  EXPECT_EQ(n[4].number, 2u);
  EXPECT_EQ(n[5].number, 3u);

  // The largest 32-bit number. The following section repeats it, as the count must stop there
  // rather than wrap round to 0.
  book.sections = {scoped_section(SectionKind::Chapter, "{}", Numbering::explicit_number(4294967295u)),
                   scoped_section(SectionKind::Chapter)};
  EXPECT_EQ(numbers(book), "4294967295/1 4294967295/4294967295");
}

}  // namespace
}  // namespace marrowleaf::typeset
