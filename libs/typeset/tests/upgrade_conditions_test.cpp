// The upgrade of older projects' design values, parameter conditions over a resolved design,
// and the check of one value the author sets.
#include <gtest/gtest.h>

#include "model/json_text.h"
#include "typeset/conditions.h"
#include "typeset/upgrade.h"

namespace marrowleaf::typeset {
namespace {

// Turns JSON text into a value for the tables below. EXPECT_TRUE reports text that does not parse
// but cannot end a function that returns a value, so the caller goes on with a default value.
json::Value J(const std::string& text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v) << text;
  return v ? *v : json::Value();
}

TEST(LegacySchema, BuiltIn) {
  const LegacySchema& schema = legacy_schema();
  ASSERT_EQ(schema.size(), 4u);
  EXPECT_EQ(schema.at("classic").size(), 28u);
  EXPECT_EQ(schema.at("minimal").size(), 23u);
  EXPECT_EQ(schema.at("modern").at("chapter-ornament"), (std::vector<std::string>{"none", "rule"}));
  // A parameter can be in the schema without a list of choices: toc compares equal to nullopt,
  // while chapter-ornament carries its list.
  EXPECT_EQ(schema.at("modern").at("toc"), std::nullopt);
  // A root that is not an object, or text that does not parse, gives an empty schema rather than a
  // failure.
  EXPECT_TRUE(load_legacy_schema("[1]").empty());
  EXPECT_TRUE(load_legacy_schema("{").empty());
  // Bad parts are left out one by one: the number 1 goes from the choices and leaves "p", and the
  // theme "b", whose value is 3, does not stop "a" from loading.
  EXPECT_EQ(load_legacy_schema(R"({"a":{"x":{"kind":{"choices":["p",1]}}},"b":3})").at("a").at("x"),
            std::vector<std::string>{"p"});
}

struct UpgradeCase {
  const char* theme;
  // Nullopt stands for settings that carry no version, 1 for an older version and 2 for the one
  // upgrade_params writes.
  std::optional<std::uint32_t> version;
  const char* before;
  // Compared as text, so it must be compact and have its keys in the order the writer gives them.
  const char* after;
  bool changed;
};

TEST(UpgradeParams, Cases) {
  // Without a version, chapter-number moves to chapter-label and wins over a label already there.
  // Whether a value stays depends on the theme: lead-in false goes under classic and stays under
  // modern. Margins of 150 are kept as they are, since the upgrade does not clamp. From version 1,
  // chapter-number stays and only the picture is converted.
  const UpgradeCase cases[] = {
      {"minimal", 2, R"({"chapter-number":"arabic"})", R"({"chapter-number":"arabic"})", false},
      {"minimal", std::nullopt, R"({"chapter-number":"arabic"})", R"({"chapter-label":"number"})", true},
      {"minimal", std::nullopt, R"({"chapter-number":"roman"})", R"({"chapter-label":"roman"})", true},
      {"minimal", std::nullopt, R"({"chapter-label":"word","chapter-number":"roman"})", R"({"chapter-label":"roman"})", true},
      {"minimal", std::nullopt, R"({"initial":"raised","margins":90})", R"({"margins":90})", true},
      {"literary", std::nullopt, R"({"chapter-title":"as-written"})", R"({"chapter-title":"italic"})", true},
      {"classic", std::nullopt, R"({"chapter-title":"as-written"})", R"({"chapter-title":"as-written"})", true},
      {"classic", std::nullopt, R"({"lead-in":false})", R"({})", true},
      {"modern", std::nullopt, R"({"lead-in":false})", R"({"lead-in":false})", true},
      {"classic", std::nullopt, R"({"scene-break":"asterisk"})", R"({})", true},
      {"classic", std::nullopt, R"({"scene-break":"stars"})", R"({"scene-break":"stars"})", true},
      {"modern", std::nullopt, R"({"chapter-ornament":"fleuron"})", R"({})", true},
      {"classic", std::nullopt, R"({"margins":150})", R"({"margins":150})", true},
      {"gothic", std::nullopt, R"({"lead-in":false})", R"({"lead-in":false})", false},
      {"minimal", 1, R"({"chapter-number":"arabic","opener-image":"a.png"})",
       R"({"chapter-number":"arabic","opener-images":[{"asset":"a.png","default":true,"name":"Headpiece"}]})", true},
      {"classic", std::nullopt, R"({"opener-image":"a.png"})",
       R"({"opener-images":[{"asset":"a.png","default":true,"name":"Headpiece"}]})", true},
  };
  for (const auto& c : cases) {
    model::StyleSettings style;
    style.theme = c.theme;
    style.params_version = c.version;
    style.params = J(c.before).as_object();
    // The same lead-in that classic loses book-wide is put on a kind, where the size check below
    // expects it to stay.
    style.kinds["chapters"] = J(R"({"lead-in":false})").as_object();
    const bool changed = upgrade_params(style);
    EXPECT_EQ(changed, c.changed) << c.theme << " " << c.before;
    EXPECT_EQ(json::to_compact(json::Value(style.params)), c.after) << c.theme << " " << c.before;
    // The version is written even when no value changes, as with classic's margins. The theme
    // "gothic" gets neither changes nor a version.
    EXPECT_EQ(style.params_version, changed ? std::optional<std::uint32_t>(2) : c.version);
    EXPECT_EQ(style.kinds.at("chapters").size(), 1u);
    model::StyleSettings again = style;
    // A second run must find nothing to do and leave the settings equal, also for the cases the
    // first run did not touch.
    EXPECT_EQ(upgrade_params(again), false);
    EXPECT_EQ(again, style);
  }
}

// Resolves book-wide values, with optional overrides for each kind, given as JSON text. Version 2
// marks them as values in the current form, and the theme stays at its default.
ResolvedDesign design(const std::string& params, const std::map<std::string, std::string>& kinds = {}) {
  model::StyleSettings style;
  style.params = J(params).as_object();
  style.params_version = 2;
  for (const auto& [k, v] : kinds) style.kinds[k] = J(v).as_object();
  auto d = resolve_design(style);
  EXPECT_TRUE(d);
  return *d;
}

TEST(Conditions, ShownAndChanged) {
  // The book's initial is raised, but chapters drop theirs, and one kind that meets the condition
  // is enough here.
  EXPECT_TRUE(param_shown(design(R"({"initial":"raised"})", {{"chapters", R"({"initial":"dropped"})"}}), "initial-lines"));
  EXPECT_FALSE(param_shown(design(R"({"initial":"raised"})"), "initial-lines"));
  // Here a kind's value is not enough: text-column-count appears only when text-columns is set for
  // the book.
  EXPECT_FALSE(param_shown(design("{}", {{"chapters", R"({"text-columns":"all"})"}}), "text-column-count"));
  EXPECT_TRUE(param_shown(design(R"({"text-columns":"all"})"), "text-column-count"));
  EXPECT_FALSE(param_shown(design("{}"), "accent-in-ebook"));
  EXPECT_TRUE(param_shown(design("{}", {{"parts", R"({"accent-colour":"#123"})"}}), "accent-in-ebook"));
  EXPECT_TRUE(param_shown(design(R"({"accent-colour":"#112233"})"), "accent-in-ebook"));
  EXPECT_FALSE(param_shown(design("{}"), "rule-length"));
  EXPECT_TRUE(param_shown(design(R"({"chapter-ornament":"rule"})"), "rule-length"));
  EXPECT_TRUE(param_shown(design(R"({"accent-cycle":["#fff"]})"), "subheading-accent"));
  // An unknown name counts as shown, yet further down as not changed.
  EXPECT_TRUE(param_shown(design("{}"), "no-such-parameter"));
  EXPECT_FALSE(param_shown(design(R"({"running-heads":false})"), "head-style"));

  // Numbers are compared with a tolerance: a difference of 0.0000000001 is no change, while 0.1 is
  // one.
  EXPECT_FALSE(param_changed(design(R"({"margins":100.0000000001})"), "margins"));
  EXPECT_TRUE(param_changed(design(R"({"margins":100.1})"), "margins"));
  EXPECT_FALSE(param_changed(design("{}"), "no-such-parameter"));
  EXPECT_TRUE(condition_holds(design(R"({"toc":true})"), "toc", {json::Value(true)}));
  // The type counts too: the boolean true does not match the string "true".
  EXPECT_FALSE(condition_holds(design(R"({"toc":true})"), "toc", {json::Value("true")}));
}

TEST(CheckParamChange, Cases) {
  auto themes = built_in_themes();
  ASSERT_TRUE(themes);
  const Theme& theme = themes->front();
  struct Case {
    Scope scope;
    const char* name;
    const char* value;
    const char* answer;  // compact JSON, or the refusal
  };
  // The scope is tested as well as the value: folio is refused for a section and taken for a kind,
  // while opener-image is refused for the book. Margins of 200 are clamped to 130.0, but a list
  // with one bad entry is refused whole, where reading a stored list would drop that entry and
  // keep the rest.
  const Case cases[] = {
      {Scope::Section, "folio", "\"top-outside\"", "not-at-this-scope"},
      {Scope::Kind, "folio", "\"top-outside\"", "\"top-outside\""},
      {Scope::Book, "opener-image", "false", "not-at-this-scope"},
      {Scope::Section, "opener-image", "true", "invalid"},
      {Scope::Section, "opener-image", "false", "false"},
      {Scope::Section, "opener-image", "\"Fox\"", "\"Fox\""},
      {Scope::Section, "opener-image", "\"\"", "invalid"},
      {Scope::Section, "edge-strip-items", "[\"a\",\"b\"]", "[\"a\",\"b\"]"},
      {Scope::Section, "edge-strip-items", "[\"a\",\"\"]", "invalid"},
      {Scope::Section, "edge-strip-slots", "[0,2]", "[0,2]"},
      {Scope::Section, "edge-strip-slots", "[-1]", "invalid"},
      {Scope::Book, "margins", "200", "130.0"},
      {Scope::Book, "hyphen-left", "2.5", "invalid"},
      {Scope::Book, "accent-colour", "\"#ABC\"", "\"#aabbcc\""},
      {Scope::Book, "accent-cycle", "[\"#fff\", 3]", "invalid"},
      {Scope::Book, "no-such-parameter", "1", "unknown"},
  };
  for (const auto& c : cases) {
    auto answer = check_param_change(theme, c.scope, c.name, J(c.value));
    std::string text;
    if (answer) {
      text = json::to_compact(*answer);
    } else {
      // Both outcomes become one text, so a single comparison covers accepted values and refusals.
      // A refusal other than the two named here reads as "invalid".
      text = answer.error() == ChangeRefusal::Unknown ? "unknown"
             : answer.error() == ChangeRefusal::NotAtThisScope ? "not-at-this-scope" : "invalid";
    }
    EXPECT_EQ(text, c.answer) << c.name << " " << c.value;
  }
}

}  // namespace
}  // namespace marrowleaf::typeset
