// Design resolution of a book's style: theme fallback, values and their warnings, trims, kind
// groups, the legacy upgrade read on the fly, and resolution from several threads at once.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

#include "model/json_text.h"
#include "typeset/design.h"
#include "typeset/upgrade.h"

namespace marrowleaf::typeset {
namespace {

// EXPECT rather than ASSERT, because ASSERT can't be used in a function that returns a value. A
// text that doesn't parse records a failure and gives an empty object, so the calling test runs
// on.
json::Object design_object(const std::string& text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v && v->is_object()) << text;
  return v ? v->as_object() : json::Object{};
}

// Marks the values as version 2; tests of the legacy reading reset or lower the version
// themselves.
model::StyleSettings style(const std::string& theme, const std::string& params = "{}") {
  model::StyleSettings s;
  s.theme = theme;
  s.params = design_object(params);
  s.params_version = 2;
  return s;
}

std::vector<std::string> warning_kinds(const ResolvedDesign& d) {
  std::vector<std::string> out;
  for (const auto& w : d.warnings) out.emplace_back(warning_kind(w));
  return out;
}

std::string warning_text(const ParamWarning& w) {
  json::StringSink sink;
  {
    // The writer lives in an inner block so that it is destroyed before the sink is read.
    json::Writer out(sink, false);
    write_warning(out, w);
  }
  return sink.str();
}

// The message after the check is built only when the check fails, so error() is not asked of a
// successful result.
ResolvedDesign resolve(const model::StyleSettings& s) {
  auto d = resolve_design(s);
  EXPECT_TRUE(d) << d.error().display();
  return *d;
}

TEST(ResolveDesign, ThemeAndValues) {
  // The unknown theme falls back to "classic". The unknown name "nothing" then brings no warning
  // of its own, while "margins" is still checked against its range: two warnings, not three.
  ResolvedDesign unknown = resolve(style("gothic", R"({"nothing":1,"margins":150})"));
  EXPECT_EQ(unknown.theme->id, "classic");
  EXPECT_EQ(warning_kinds(unknown), (std::vector<std::string>{"unknown-theme", "out-of-range"}));
  EXPECT_EQ(std::get<warning::UnknownTheme>(unknown.warnings[0]), (warning::UnknownTheme{"gothic", "classic"}));

  // Four stored values, four different warnings. The unknown name stands first in the text and is
  // still expected last. Of the six pictures only "A" has an asset, and the expected count of
  // dropped entries is the other five.
  ResolvedDesign modern = resolve(style("modern", R"({"zz-unknown":1,"margins":150,"text-columns":2,
      "opener-images":[{"name":"A","asset":"a.png"},{"name":"B"},{"name":"C"},{"name":"D"},{"name":"E"},{"name":"F"}]})"));
  EXPECT_EQ(modern.theme->id, "modern");
  EXPECT_EQ(warning_kinds(modern), (std::vector<std::string>{"out-of-range", "invalid",
                                                     "list-entries", "unknown-param"}));
  EXPECT_EQ(std::get<warning::OutOfRange>(modern.warnings[0]), (warning::OutOfRange{"margins", 150, 130}));
  EXPECT_EQ(std::get<warning::Invalid>(modern.warnings[1]), (warning::Invalid{"text-columns", json::Value(2), json::Value("one")}));
  EXPECT_EQ(std::get<warning::ListEntries>(modern.warnings[2]), (warning::ListEntries{"opener-images", 5}));
  EXPECT_EQ(std::get<warning::UnknownParam>(modern.warnings[3]).param, "zz-unknown");
  // A number beyond the range is cut to the bound, so 150 becomes 130. A value that is not valid
  // at all is replaced whole: the number 2 for "text-columns" gives way to "one".
  EXPECT_EQ(*book_param(modern, "margins"), ParamValue(LengthValue{130, LengthUnit::Percent}));
  EXPECT_EQ(*book_param(modern, "text-columns"), ParamValue(ChoiceValue{"one"}));
  EXPECT_EQ(*book_param(modern, "text-font"), ParamValue(ChoiceValue{"Source Serif 4"}));
  // The list also holds the parameters that the style doesn't store. A parameter added or removed
  // changes this count and the same count in the SectionParams test.
  EXPECT_EQ(modern.values.size(), 66u);

  ResolvedDesign plain = resolve(style("classic"));
  EXPECT_TRUE(plain.warnings.empty());
  EXPECT_EQ(plain.values.front().first, "margins");
}

TEST(ResolveDesign, Trims) {
  struct Case {
    float w, h;
    const char* warning;
  };
  // A small deviation from a supported trim passes: 152.0 is 0.4 mm narrower than 152.4 and brings
  // no warning, 151.8 is 0.6 mm narrower and does. The limits of 50 and 500 are themselves
  // allowed, so 500 by 50 is only unsupported, not out of range.
  const Case cases[] = {{152.4f, 228.6f, ""}, {152.0f, 228.6f, ""}, {151.8f, 228.6f, "unsupported-trim"},
                        {40.0f, 600.0f, "trim-out-of-range"}, {500.0f, 50.0f, "unsupported-trim"}};
  for (const auto& c : cases) {
    auto s = style("classic");
    s.trim = {c.w, c.h};
    ResolvedDesign d = resolve(s);
    // An empty string stands for "no warnings", so one comparison covers both outcomes. Only the
    // first warning is looked at.
    EXPECT_EQ(d.warnings.empty() ? std::string() : std::string(warning_kind(d.warnings[0])), c.warning) << c.w;
  }
  auto s = style("classic");
  s.trim = {40.0f, 600.0f};
  EXPECT_EQ(std::get<warning::TrimOutOfRange>(resolve(s).warnings[0]).used, (model::TrimSize{50, 500}));
  // Every comparison with NaN is false, so a plain range check could let it through. It must come
  // out as the lower limit, 50, with the valid height of 200 left alone.
  s.trim = {std::numeric_limits<float>::quiet_NaN(), 200.0f};
  EXPECT_EQ(std::get<warning::TrimOutOfRange>(resolve(s).warnings[0]).used, (model::TrimSize{50, 200}));
}

TEST(ResolveDesign, LegacyValuesAndOlderPictures) {
  // Without a version the values count as legacy: "chapter-number" is read as "chapter-label",
  // silently.
  auto old = style("minimal", R"({"chapter-number":"roman"})");
  old.params_version.reset();
  EXPECT_EQ(*book_param(resolve(old), "chapter-label"), ParamValue(ChoiceValue{"roman"}));
  EXPECT_TRUE(resolve(old).warnings.empty());
  // With version 1 the same name is no longer translated and ends up as an unknown parameter.
  old.params_version = 1;
  ResolvedDesign v1 = resolve(old);
  EXPECT_EQ(warning_kinds(v1), std::vector<std::string>{"unknown-param"});

  // The single older picture becomes a list of one entry named "Headpiece". This reading doesn't
  // depend on a missing version, since the style here is marked as version 2.
  auto pictures = style("classic", R"({"opener-image":"head.png"})");
  ResolvedDesign d = resolve(pictures);
  EXPECT_EQ(std::get<PicturesValue>(*book_param(d, "opener-images")).entries,
            (std::vector<PictureEntry>{{"Headpiece", "head.png", true}}));
  EXPECT_TRUE(d.warnings.empty());
  // Resolution must leave the stored style as it was: the old key is still there afterwards.
  EXPECT_TRUE(pictures.params.find("opener-image") != pictures.params.end());
}

TEST(ResolveDesign, KindGroupValues) {
  auto s = style("classic");
  // Three groups, yet one scope value. "chapters" and "parts" hold the same pair, which is kept
  // once; "margins" is not a value for groups; and "chapter" is not the name of a group, so its
  // "none" doesn't count.
  s.kinds["chapters"] = design_object(R"({"initial":"dropped","margins":90})");
  s.kinds["parts"] = design_object(R"({"initial":"dropped"})");
  s.kinds["chapter"] = design_object(R"({"initial":"none"})");
  ResolvedDesign same = resolve(s);
  ASSERT_EQ(same.scope_values.size(), 1u);
  EXPECT_EQ(same.scope_values[0], (std::pair<std::string, ParamValue>{"initial", ChoiceValue{"dropped"}}));
  // Another value for the same name makes a second entry, so "initial" is now held twice, as
  // "dropped" and as "none". The cases below start from this list.
  s.kinds["parts"] = design_object(R"({"initial":"none"})");
  ResolvedDesign two = resolve(s);
  EXPECT_EQ(two.scope_values.size(), 2u);

  // Section values added on top: a pair already held is passed over, another value of a held
  // name is appended, values of other scopes and invalid ones are left out.
  struct Case {
    const char* stored;
    std::vector<std::string> added;
  };
  // In the first case "initial" is already held as "none", "margins" belongs to the book and 3 is
  // invalid for "lead-in", so only "text-align" is added. In the second, "raised" is a third value
  // for "initial" and is appended.
  const Case cases[] = {
      {R"({"initial":"none","text-align":"ragged","margins":90,"lead-in":3})", {"text-align"}},
      {R"({"initial":"raised","block-paragraphs":true})", {"block-paragraphs", "initial"}},
      {R"({"initial":"dropped"})", {}},
  };
  for (const auto& c : cases) {
    ParamList list = two.scope_values;
    apply_scope_values(*two.theme, design_object(c.stored), Scope::Section, list);
    ASSERT_GE(list.size(), 2u);
    // Additions go behind the existing entries, whose order and values must not change.
    EXPECT_EQ(ParamList(list.begin(), list.begin() + 2), two.scope_values) << c.stored;
    std::vector<std::string> added;
    for (auto it = list.begin() + 2; it != list.end(); ++it) added.push_back(it->first);
    EXPECT_EQ(added, c.added) << c.stored;
  }
}

TEST(ParamWarningJson, KindFirstThenFieldsInOrder) {
  using warning::ScopeValue;
  // The rows fix the exact text. A range warning writes its numbers as decimals (150.0), while an
  // invalid value keeps its stored JSON form (1). A scope problem writes only the fields of its
  // own type, so the zeros given for "invalid" and "book-only" don't appear. Trim sizes are floats
  // and must read 151.8, not the longer digits of the same number widened to double.
  const std::pair<ParamWarning, const char*> cases[] = {
      {warning::UnknownTheme{"gothic", "classic"}, R"({"kind":"unknown-theme","requested":"gothic","used":"classic"})"},
      {warning::OutOfRange{"margins", 150, 130}, R"({"kind":"out-of-range","param":"margins","value":150.0,"used":130.0})"},
      {warning::Invalid{"toc", json::Value(1), json::Value(false)},
       R"({"kind":"invalid","param":"toc","value":1,"used":false})"},
      {warning::UnknownParam{"zz"}, R"({"kind":"unknown-param","param":"zz"})"},
      {warning::ListEntries{"accent-cycle", 6}, R"({"kind":"list-entries","param":"accent-cycle","dropped":6})"},
      {warning::ScopeUnknownKind{"chapter"}, R"({"kind":"scope-unknown-kind","name":"chapter"})"},
      {ScopeValue{{Scope::Section, 3, {}}, "initial", {ScopeProblem::Type::Invalid, json::Value(2), 0, 0}},
       R"({"kind":"scope-value","at":{"level":"section","index":3},"param":"initial","problem":{"problem":"invalid","value":2}})"},
      {ScopeValue{{Scope::Kind, 0, "parts"}, "margins", {ScopeProblem::Type::BookOnly, {}, 0, 0}},
       R"({"kind":"scope-value","at":{"level":"kind","kind":"parts"},"param":"margins","problem":{"problem":"book-only"}})"},
      {ScopeValue{{Scope::Section, 0, {}}, "opener-image-width", {ScopeProblem::Type::OutOfRange, {}, 80, 60}},
       R"({"kind":"scope-value","at":{"level":"section","index":0},"param":"opener-image-width",)"
       R"("problem":{"problem":"out-of-range","value":80.0,"used":60.0}})"},
      {warning::ScopeName{2, "opener-image", "Owl"}, R"({"kind":"scope-name","index":2,"key":"opener-image","name":"Owl"})"},
      {warning::UnsupportedTrim{151.8f, 228.6f}, R"({"kind":"unsupported-trim","width_mm":151.8,"height_mm":228.6})"},
      {warning::TrimOutOfRange{40, 600, {50, 500}},
       R"({"kind":"trim-out-of-range","width_mm":40.0,"height_mm":600.0,"used":{"width_mm":50.0,"height_mm":500.0}})"},
  };
  for (const auto& [w, text] : cases) EXPECT_EQ(warning_text(w), text);
}

TEST(ResolveDesign, MissingDefaultTheme) {
  auto themes = built_in_themes();
  ASSERT_TRUE(themes);
  // The default theme is the first of the built-in ones. Without it the unknown "gothic" has
  // nothing to fall back to, so resolution returns an error instead of a warning.
  std::vector<Theme> without(themes->begin() + 1, themes->end());
  auto d = resolve_design_with(without, style("gothic"));
  ASSERT_FALSE(d);
  EXPECT_EQ(d.error(), (ThemeError{"classic", "the default theme is not built in"}));
}

TEST(ResolveDesign, SameResultFromTwoThreads) {
  auto s = style("literary", R"({"margins":150,"accent-cycle":["#a00","#0a0"],"opener-image":"x.png"})");
  // A missing version brings the legacy reading into the concurrent runs as well.
  s.params_version.reset();
  s.kinds["chapters"] = design_object(R"({"initial":"dropped"})");
  // Sized before the threads start, so that each thread writes only its own element and needs no
  // lock. The style is shared, but both threads only read it.
  std::vector<json::Value> results(2);
  auto run = [&](std::size_t i) {
    for (int n = 0; n < 20; ++n) {
      auto d = resolve_design(s);
      json::Array out;
      for (const auto& [name, value] : d->values) out.push_back(value_to_json(value));
      for (const auto& w : d->warnings) out.push_back(json::Value(warning_text(w)));
      results[i] = json::Value(std::move(out));
    }
  };
  std::thread a(run, 0), b(run, 1);
  a.join();
  b.join();
  EXPECT_EQ(results[0], results[1]);
  // Two empty results would also be equal, so this makes sure that there was something to compare.
  EXPECT_FALSE(results[0].as_array().empty());
}

}  // namespace
}  // namespace marrowleaf::typeset
