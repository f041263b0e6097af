// The design files' reading rules, the manifest and page checks, page types and the registry
// of the built-in themes.
#include <gtest/gtest.h>

#include <cctype>
#include <thread>

#include "model/json_text.h"
#include "raw_design.h"
#include "theme_load.h"
#include "typeset/design.h"
#include "typeset/page_types.h"
#include "typeset/param_json.h"
#include "typeset/theme.h"

namespace marrowleaf::typeset {
namespace {

// Feeds short TOML texts to the readers of the parameter library, the theme manifests and the page
// types, and compares the record they give or the message they refuse with. Manifest texts come
// mainly from `manifest` and `page_lines`, which start from an accepted manifest so that a case
// can change one thing and leave the rest valid. The registry tests then load the built-in data
// and pin its order, names and defaults, so a change to the design files has to be repeated here.
// Some of them pick a theme by its position, which rests on the order of ids checked in
// `BuiltInThemes`.
const std::string kParam =
    "name = \"x\"\ngroup = \"page\"\nlabel = { en = \"X\", de = \"X\" }\ntype = \"bool\"\ndefault = true\n";

// A text that is accepted after all records a failure and yields an empty string, so the caller's
// comparison still runs and a successful result is not asked for its error.
std::string library_error(const std::string& text) {
  auto lib = load_params_library(text);
  EXPECT_FALSE(lib);
  return lib ? std::string() : lib.error().message;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(ReadLibrary, RefusesWhatRecordsDoNotDefine) {
  std::string unknown = library_error("[[param]]\n" + kParam + "colour = 3\n");
  // `rfind` with position 0 can match at the very start and nowhere else, so a result of 0 means
  // that the message begins with this text.
  EXPECT_EQ(unknown.rfind("params.toml: unknown field `colour`", 0), 0u) << unknown;
  EXPECT_TRUE(contains(unknown, "in `param[0]` at line 7")) << unknown;
  EXPECT_EQ(library_error("[[param]]\nname = \"x\"\ngroup = \"page\"\ntype = \"bool\"\n"),
            "params.toml: missing field `label` in `param[0]` at line 1 column 1");
  EXPECT_EQ(library_error("x = 1\n").rfind("params.toml: unknown field `x`", 0), 0u);
  // An empty text is valid TOML without keys, so it fails for the missing list and not as a syntax
  // error.
  EXPECT_EQ(library_error("").rfind("params.toml: missing field `param`", 0), 0u);
  // The header lacks a closing bracket. For a syntax error just the file name in front is pinned
  // and the wording after it is left open.
  EXPECT_EQ(library_error("[[param]\n").rfind("params.toml: ", 0), 0u);
  // A date standing where a record belongs is refused as a record with an unknown field, not as a
  // wrong type.
  EXPECT_TRUE(contains(library_error("param = [1979-05-27T07:32:00Z]\n"), "unknown field"));
}

TEST(ReadLibrary, NamesOfGroupsKindsAndScopes) {
  // `group` is pasted in as raw TOML, so a string must bring its own quotes. The name or the
  // message comes back as one string, which lets accepted and refused forms be checked alike.
  auto group_of = [](const std::string& group) -> std::string {
    auto raw = read_library("[[param]]\nname = \"x\"\ngroup = " + group +
                            "\nlabel = { en = \"X\", de = \"X\" }\ntype = \"bool\"\n");
    return raw ? std::string(group_name(raw->at(0).group)) : raw.error();
  };
  EXPECT_EQ(group_of("\"page\""), "page");
  // A group may also be a table with the name as its key, provided that the value is an empty
  // table or an empty list. A filled one is refused further down.
  EXPECT_EQ(group_of("{ page = {} }"), "page");
  EXPECT_EQ(group_of("{ heads = [] }"), "heads");
  // Names are matched with their case, so `Page` is not `page`; the unit `PT` fails below for the
  // same reason.
  EXPECT_TRUE(contains(group_of("\"Page\""), "unknown variant `Page`")) << group_of("\"Page\"");
  EXPECT_TRUE(contains(group_of("3"), "invalid type: integer 3"));
  EXPECT_TRUE(contains(group_of("{ page = { a = 1 } }"), "invalid type"));

  // A single scope is not taken as a list of one: the brackets are required.
  auto scopes = read_library("[[param]]\n" + kParam + "scopes = \"book\"\n");
  ASSERT_FALSE(scopes);
  EXPECT_TRUE(contains(scopes.error(), "invalid type: string \"book\", expected an array")) << scopes.error();
  auto unit = read_library("[[param]]\n" + kParam + "unit = \"PT\"\n");
  ASSERT_FALSE(unit);
  EXPECT_TRUE(contains(unit.error(), "unknown variant `PT`"));
}

TEST(ReadLibrary, ArrayFormReadsLikeTheTable) {
  const std::string table =
      "[[param]]\nname = \"x\"\ngroup = \"page\"\nlabel = { en = \"X\", de = \"Y\" }\ntype = \"integer\"\n"
      "default = 2\nmin = 1\nmax = 3\nscopes = [\"book\", \"kind\"]\n";
  const std::string array =
      "param = [[\"x\", \"page\", false, \"\", [\"X\", \"Y\"], { en = [\"a\"], de = [\"b\"] }, [\"h\", \"i\"], "
      "\"integer\", 2, 1, 3, \"pt\", [\"a\"], {}, {}, {}, {}, [\"d\", \"e\"], [\"de\"], [\"book\", \"kind\"], \"surplus\"]]\n";
  // The list form gives the fields by position: the group is second, the label fifth, the type
  // eighth, the default ninth and the scopes twentieth. The twenty-first entry, `surplus`, lies
  // past the last field and is passed over without an error.
  auto a = read_library(table);
  auto b = read_library(array);
  ASSERT_TRUE(a) << a.error();
  ASSERT_TRUE(b) << b.error();
  EXPECT_EQ(a->at(0).name, b->at(0).name);
  // The label is a table in one text and a plain pair in the other, so equality shows that the
  // pair means English first, then German.
  EXPECT_EQ(a->at(0).label, b->at(0).label);
  EXPECT_EQ(b->at(0).scopes, a->at(0).scopes);
  EXPECT_EQ(b->at(0).default_value->integer, 2);
  // Five entries stop at the label and are refused by their number, while the eight entries of the
  // next text, up to the type, are enough.
  auto short_array = read_library("param = [[\"x\", \"page\", false, \"\", [\"X\", \"Y\"]]]\n");
  ASSERT_FALSE(short_array);
  EXPECT_TRUE(contains(short_array.error(), "invalid length 5")) << short_array.error();
  // Only defaulted fields may be missing at the end.
  auto minimal = read_library("param = [[\"x\", \"page\", false, \"\", [\"X\", \"Y\"], {en=[\"a\"],de=[\"b\"]}, "
                              "[\"h\", \"i\"], \"bool\"]]\n");
  // A `bool` without a default passes here, because `read_library` reads the record and does not
  // ask for one.
  EXPECT_TRUE(minimal) << minimal.error();
}

// A manifest like the built-in ones, with lines replaced or added.
std::string manifest(const std::string& page = "", const std::string& extra = "") {
  // `extra` goes ahead of `[page]`, so plain keys in it belong to the top level and a table in it
  // ends where the page starts. The page comes last, which means that a line added after the page
  // text lands in `[page]`.
  std::string text =
      "name = { en = \"T\", de = \"T\" }\ndescription = { en = \"D\", de = \"D\" }\nfonts = [\"Literata\"]\n"
      "trims = [\"6x9in\"]\n" + extra + "\n[page]\n";
  // An empty `page` stands for the accepted geometry, so a manifest without a page has to be cut
  // from the finished text instead.
  text += page.empty() ? "reference = \"6x9in\"\ninside = 20\noutside = 15\ntop = 19\nbottom = 21\n"
                         "header-ascent = 7.6\nfooter-descent = 7.35\n"
                       : page;
  return text;
}

// Gives `ok` for an accepted text, so one table of cases can hold both outcomes.
std::string manifest_message(const std::string& text) {
  auto checked = check_manifest_text(text);
  return checked ? std::string("ok") : checked.error();
}

// Replaces one line of the accepted page text, found by the key in front of ` = `. For `outside =
// 21` the key is `outside`, and the line `outside = 15` is replaced up to its newline, which
// stays. The key must be one of those in the text: otherwise the search finds nothing and
// `replace` throws.
std::string page_lines(const std::string& changes) {
  std::string text = "reference = \"6x9in\"\ninside = 20\noutside = 15\ntop = 19\nbottom = 21\n"
                     "header-ascent = 7.6\nfooter-descent = 7.35\n";
  std::size_t eq = changes.find(" = ");
  std::string key = changes.substr(0, eq);
  std::size_t at = text.find(key + " = ");
  std::size_t end = text.find('\n', at);
  text.replace(at, end - at, changes);
  return text;
}

TEST(LoadTheme, MessagesInCheckOrder) {
  struct Case {
    std::string text;
    std::string expected;
  };
  // For the cases that write their own top-level fields and so cannot use `manifest`. It brings
  // its own `[page]` header and must come last in the text.
  const std::string page = "\n[page]\nreference = \"6x9in\"\ninside = 20\noutside = 15\ntop = 19\nbottom = 21\n"
                           "header-ascent = 7.6\nfooter-descent = 7.35\n";
  // In the second case `aa` is reported although `zz` is written first, so unknown names are taken
  // in sorted order. The case with `y` shows that a parameter defined by the manifest itself still
  // cannot be set in `[defaults]`. A second `hyphenation` is refused although its type differs,
  // because the name alone decides. In the page cases `inside` may equal `outside`, at 20 each,
  // and a width of 70.1 mm passes because half of it, 35.05, is just above the margins' 35.
  const Case cases[] = {
      {manifest(), "ok"},
      {manifest("", "[defaults]\nzz = 1\nmargins = 100\naa = 2\n"), "`aa` in [defaults] is not a parameter of the library"},
      {manifest("", "[defaults]\ny = true\n[[param]]\n" + kParam.substr(0, 0) +
                        "name = \"y\"\ngroup = \"page\"\nlabel = { en = \"Y\", de = \"Y\" }\ntype = \"bool\"\ndefault = true\n"),
       "`y` in [defaults] is not a parameter of the library"},
      {"name = { en = \"  \", de = \"T\" }\ndescription = { en = \"D\", de = \"D\" }\nfonts = [\"L\"]\ntrims = [\"6x9in\"]\n" + page,
       "`name` is empty in `en`"},
      {"name = { en = \"T\", de = \"T\" }\ndescription = { en = \"D\", de = \"\" }\nfonts = [\"L\"]\ntrims = [\"6x9in\"]\n" + page,
       "`description` is empty in `de`"},
      {"name = { en = \"T\", de = \"T\" }\ndescription = { en = \"D\", de = \"D\" }\nfonts = []\ntrims = [\"6x9in\"]\n" + page,
       "`fonts` must list at least one family, none empty"},
      {"name = { en = \"T\", de = \"T\" }\ndescription = { en = \"D\", de = \"D\" }\nfonts = [\"L\", \" \"]\ntrims = [\"6x9in\"]\n" + page,
       "`fonts` must list at least one family, none empty"},
      {"name = { en = \"T\", de = \"T\" }\ndescription = { en = \"D\", de = \"D\" }\nfonts = [\"L\"]\ntrims = []\n" + page,
       "`trims` is empty"},
      {"name = { en = \"T\", de = \"T\" }\ndescription = { en = \"D\", de = \"D\" }\nfonts = [\"L\"]\ntrims = [\"6x9in\", \"6 x 9in\"]\n" + page,
       "trim `6 x 9in`: expected e.g. `6x9in` or `148x210mm`"},
      {manifest("", "[defaults]\ntext-columns = \"two\"\n"), "param `text-columns`: `default` must be one of `choices`"},
      {manifest("", "[defaults]\nbody-size = 20\n"), "param `body-size`: `default` 20 is outside 9..=16"},
      {manifest("", "[[param]]\nname = \"margins\"\ngroup = \"page\"\nlabel = { en = \"M\", de = \"M\" }\ntype = \"bool\"\ndefault = true\n"),
       "param `margins` is defined twice"},
      {manifest("", "[[param]]\nname = \"hyphenation\"\ngroup = \"type\"\nlabel = { en = \"H\", de = \"H\" }\n"
                    "type = \"integer\"\ndefault = 1\nmin = 0\nmax = 2\n"),
       "param `hyphenation` is defined twice"},
      {manifest(page_lines("reference = \"6x9\"")), "[page]: reference `6x9`: expected e.g. `6x9in` or `148x210mm`"},
      {manifest(page_lines("inside = \"20\"")), "[page]: `inside` must be a number"},
      {manifest(page_lines("top = inf")), "[page]: `top` must be finite"},
      {manifest(page_lines("footer-descent = 0")), "[page]: `footer-descent` must be above 0"},
      {manifest(page_lines("outside = 21")), "[page]: `inside` must be at least `outside`"},
      {manifest(page_lines("outside = 20")), "ok"},
      // 20 + 15 is exactly half of 70 mm.
      {manifest(page_lines("reference = \"70x228.6mm\"")), "[page]: the margins leave less than half the page for text"},
      {manifest(page_lines("reference = \"70.1x228.6mm\"")), "ok"},
      {manifest(page_lines("footer-descent = 9")), "ok"},
      {manifest(page_lines("footer-descent = 9.0")), "ok"},
  };
  // The whole message is compared, not just its start, and a failing case prints its manifest,
  // since the cases have no names.
  for (const auto& c : cases) EXPECT_EQ(manifest_message(c.text), c.expected) << c.text;
}

TEST(LoadTheme, HalfTheWidthIsRefused) {
  // 50 mm reference width: inside + outside = 25 is exactly half.
  std::string exact = page_lines("reference = \"50x228.6mm\"");
  // `page_lines` changes one line, so the two margins are replaced by hand. The counts 11 and 12
  // are the lengths of `inside = 20` and `outside = 15` and have to follow those texts if they
  // change.
  exact = exact.replace(exact.find("inside = 20"), 11, "inside = 12.5").replace(exact.find("outside = 15"), 12, "outside = 12.5");
  EXPECT_EQ(manifest_message(manifest(exact)), "[page]: the margins leave less than half the page for text");
  std::string under = page_lines("reference = \"50x228.6mm\"");
  // The margins now take 24.8 mm and leave 25.2 for the text, just over half of 50.
  under = under.replace(under.find("inside = 20"), 11, "inside = 12.4").replace(under.find("outside = 15"), 12, "outside = 12.4");
  EXPECT_EQ(manifest_message(manifest(under)), "ok");
}

TEST(LoadTheme, ReadingRulesOfManifests) {
  std::string plain_name = manifest();
  // The name is the manifest's first line, so replacing everything up to the first newline swaps
  // that field alone.
  plain_name.replace(0, plain_name.find('\n'), "name = \"Classic\"");
  EXPECT_TRUE(contains(manifest_message(plain_name), "invalid type: string \"Classic\"")) << manifest_message(plain_name);
  std::string array_name = manifest();
  // A list of two texts is accepted for the name, as for the labels in the library; the plain
  // string above is not.
  array_name.replace(0, array_name.find('\n'), "name = [\"Classic\", \"Klassisch\"]");
  EXPECT_EQ(manifest_message(array_name), "ok");
  // `gutter` follows the page text and so becomes a field of `[page]`.
  EXPECT_TRUE(contains(manifest_message(manifest(page_lines("top = 19") + "gutter = 3\n")), "unknown field `gutter`"));
  // English and German are the full set of languages: a third one is an error and is not ignored.
  std::string third = manifest();
  third.replace(0, third.find('\n'), "name = { en = \"T\", de = \"T\", fr = \"T\" }");
  EXPECT_TRUE(contains(manifest_message(third), "unknown field `fr`"));
  // Cuts the text at the `[page]` header, which removes the whole table because it is the last
  // one.
  std::string no_page = manifest().substr(0, manifest().find("[page]"));
  EXPECT_TRUE(contains(manifest_message(no_page), "missing field `page`"));
}

TEST(LoadTheme, EmptyDefaultsReadLikeNone) {
  const auto& library = load_params_library(design_data_file("params.toml"));
  ASSERT_TRUE(library);
  auto without = load_theme(*library, manifest());
  // The header without any keys must leave no trace: the two manifests are equal, and `owned`,
  // which is filled for a theme that sets its own values, stays empty.
  auto with = load_theme(*library, manifest("", "[defaults]\n"));
  ASSERT_TRUE(without);
  ASSERT_TRUE(with);
  EXPECT_EQ(without->manifest, with->manifest);
  EXPECT_TRUE(with->manifest.owned.empty());
}

TEST(Trims, TextForms) {
  // The list covers spaces, a unit in capitals, no unit, a side that is empty, zero or negative,
  // and a unit alone. In `6xinfin` the height is `inf` followed by the unit `in`, so a number that
  // parses but is not finite must fail too.
  for (const char* bad : {"6 x 9in", "6x9 in", "6x9IN", "6x9", "x9in", "0x9in", "6x-9in", "6xinfin", "in", ""}) {
    EXPECT_FALSE(parse_trim(bad)) << bad;
  }
  auto inch = parse_trim("6x9in");
  ASSERT_TRUE(inch);
  // An inch is 25.4 mm, so 6 gives 152.4 and 9 gives 228.6.
  EXPECT_FLOAT_EQ(inch->width_mm, 152.4f);
  EXPECT_FLOAT_EQ(inch->height_mm, 228.6f);
  for (const char* same : {"152.4x228.6mm", "15.24x22.86cm"}) {
    auto t = parse_trim(same);
    ASSERT_TRUE(t) << same;
    // The same size reaches millimetres by different sums, 6 × 25.4 or 15.24 × 10, so the results
    // may differ in the last digits and are compared with a tolerance.
    EXPECT_NEAR(t->width_mm, inch->width_mm, 1e-4);
    EXPECT_NEAR(t->height_mm, inch->height_mm, 1e-4);
  }
}

TEST(PageTypes, ReadingRules) {
  // A record that lacks just `params`. Its table is still open at the end, so whatever a case
  // appends belongs to the same page type.
  const std::string head = "[[page-type]]\nid = \"a\"\nlabel = { en = \"A\", de = \"A\" }\nhint = { en = \"H\", de = \"H\" }\n";
  auto missing = load_page_types(head);
  ASSERT_FALSE(missing);
  // Errors in the shared design files carry `lib` in the place of a theme's id.
  EXPECT_EQ(missing.error().theme, "lib");
  EXPECT_TRUE(contains(missing.error().message, "page-types.toml: missing field `params`")) << missing.error().message;
  // `params` may be empty but has to be written, unlike a manifest's `[defaults]`.
  auto empty = load_page_types(head + "params = {}\n");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->at(0).params.empty());
  EXPECT_TRUE(contains(load_page_types("").error().message, "missing field `page-type`"));
  // An empty list is a valid file without page types, whereas the empty text above lacks the key
  // itself.
  auto none = load_page_types("page-type = []\n");
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  EXPECT_TRUE(contains(load_page_types(head + "name = \"x\"\nparams = {}\n").error().message, "unknown field `name`"));
}

TEST(Registry, BuiltInThemes) {
  auto themes = built_in_themes();
  ASSERT_TRUE(themes) << themes.error().display();
  // Stops the test here on a wrong count, because the themes are indexed below.
  ASSERT_EQ(themes->size(), 4u);
  const char* ids[] = {"classic", "literary", "minimal", "modern"};
  for (std::size_t i = 0; i < 4; ++i) {
    const Theme& t = (*themes)[i];
    EXPECT_EQ(t.id, ids[i]);
    // The same count for the four themes means that none of them adds a parameter. It equals the
    // number of rows in `LibraryDefinitions`, so a new library parameter changes both places.
    ASSERT_EQ(t.manifest.params.size(), 66u);
    EXPECT_EQ(t.manifest.params.front().name, "margins");
    EXPECT_EQ(t.manifest.params.back().name, "edge-strip-items");
    EXPECT_EQ(t.manifest.trims.size(), 7u);
    EXPECT_FALSE(t.epub_css.empty());
  }
  const Theme& classic = (*themes)[0];
  EXPECT_TRUE(classic.manifest.owned.empty());
  EXPECT_EQ(classic.page, (PageGeometry{*parse_trim("6x9in"), 20, 15, 19, 21, 7.6, 7.35}));
  const auto& literary = (*themes)[1].manifest.owned;
  // Guards the range of four taken next, which would run past the end of a shorter list.
  ASSERT_GE(literary.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(literary.begin(), literary.begin() + 4),
            (std::vector<std::string>{"chapter-label", "chapter-opener", "chapter-ornament", "chapter-title"}));
  const Theme& modern = (*themes)[3];
  // A theme's own default replaces the library's in that theme's definitions alone: the same
  // parameter has another font in `classic`.
  EXPECT_EQ(std::get<ChoiceKind>(find_def(modern.manifest.params, "text-font")->kind).default_value, "Source Serif 4");
  EXPECT_EQ(std::get<ChoiceKind>(find_def(classic.manifest.params, "text-font")->kind).default_value, "Libertinus Serif");
  EXPECT_EQ(modern.manifest.fonts.front(), "Source Serif 4");
  EXPECT_EQ(std::get<LengthKind>(find_def((*themes)[1].manifest.params, "paragraph-indent")->kind).default_value, 1.0);

  const ParamDef* columns = find_def(classic.manifest.params, "text-columns");
  std::vector<std::string> label_keys;
  // The labels are held by key and come out in alphabetical order, while `choices` keeps the order
  // of the file. Anything that shows the choices in order has to walk `choices` and look the
  // labels up.
  for (const auto& [k, v] : columns->choice_labels) label_keys.push_back(k);
  EXPECT_EQ(label_keys, (std::vector<std::string>{"all", "one", "subheadings"}));
  EXPECT_EQ(std::get<ChoiceKind>(columns->kind).choices, (std::vector<std::string>{"one", "subheadings", "all"}));
  // Image and colour list parameters start from an empty value of their own type, so a caller
  // still gets a value of the right kind.
  EXPECT_EQ(default_value(*find_def(classic.manifest.params, "scene-break-image")), ParamValue(ImageValue{}));
  EXPECT_EQ(default_value(*find_def(classic.manifest.params, "accent-cycle")), ParamValue(ColoursValue{}));
  EXPECT_EQ(default_value(*find_def(classic.manifest.params, "margins")), ParamValue(LengthValue{100, LengthUnit::Percent}));

  auto again = built_in_themes();
  ASSERT_TRUE(again);
  // Both calls must hand out the same themes in memory, not equal copies, so a pointer to a theme
  // from one call agrees with the next.
  EXPECT_EQ(again->data(), themes->data());
}

// Every theme's definitions: the library's in its order, each with its group, kind, scopes and
// advanced scopes.
TEST(Registry, LibraryDefinitions) {
  // A row holds the name, the group, the kind with the unit of a length, the scopes and the
  // advanced scopes. Scopes are shortened to their first letters, B for `book` and K for `kind`,
  // and `-` means none. So `hyphen-left type integer B B` is an integer in the group `type`, with
  // `book` in both lists.
  const std::vector<std::string> expected = {
      "margins page length/percent B -", "text-columns page choice B -", "text-column-count page choice B -",
      "text-column-gap page length/em B -", "text-column-rule page bool B -", "body-size type length/pt B -",
      "text-font type choice B -", "heading-font type choice BK -", "large-print type bool B B",
      "line-spacing type length/percent B -", "block-paragraphs type bool BKS -",
      "paragraph-indent type length/em BKS BKS", "text-align type choice BKS -",
      "keep-alignment type bool B B", "hyphenation type choice B -", "german-quotes type choice B B",
      "hyphen-left type integer B B", "hyphen-right type integer B B", "chapter-opener chapters choice BK -",
      "chapter-label chapters choice BK -", "chapter-title chapters choice BK -",
      "chapter-ornament chapters choice BK -", "chapter-heading chapters bool BKS B",
      "plain-page chapters choice BKS B", "plain-page-title chapters choice BKS B",
      "accent-colour chapters colour BKS -", "accent-in-ebook chapters bool B -",
      "accent-cycle chapters colours B B", "opener-images chapters pictures B -",
      "opener-image-width chapters integer BKS -", "opener-image-place chapters choice BKS -",
      "toc chapters bool B -", "toc-depth chapters choice B B", "chapter-start chapters choice BKS BKS",
      "opener-drop chapters length/percent BK BK", "initial first-words choice BKS -",
      "initial-lines first-words integer BK -", "initial-font first-words choice BK -",
      "initial-quote first-words choice BKS -", "lead-in first-words bool BKS -",
      "small-caps-spacing first-words choice B B", "scene-break breaks choice BKS -",
      "scene-break-image breaks image B -", "scene-break-image-height breaks integer BKS -",
      "rule-length breaks length/em B -", "subheading-accent breaks bool BK -",
      "subheading-style breaks choice B -", "subheading-second-style breaks choice B B",
      "subheading-third-style breaks choice B B", "subheading-space breaks choice B B",
      "figure-float pictures bool B B", "figure-corners pictures choice B -",
      "figure-radius pictures integer B -", "figure-frame pictures choice B -",
      "figure-frame-width pictures length/pt B -", "table-size pictures integer B B",
      "running-heads heads bool BKS -", "head-verso heads choice BK -", "head-recto heads choice BK -",
      "head-style heads choice BK -", "folio heads choice BK -", "front-folios heads choice B B",
      "edge-strip special bool BKS -", "edge-strip-width special length/mm B -",
      "edge-strip-colour special colour BKS -", "edge-strip-items special strip-items B -",
  };
  auto themes = built_in_themes();
  ASSERT_TRUE(themes);
  auto letters = [](const std::vector<Scope>& scopes) {
    std::string out;
    // `toupper` is undefined for negative values, hence the cast to `unsigned char`. The short
    // form tells scopes apart as long as their names begin with different letters.
    for (Scope s : scopes) out += static_cast<char>(std::toupper(static_cast<unsigned char>(scope_name(s)[0])));
    return out.empty() ? std::string("-") : out;
  };
  for (const Theme& theme : *themes) {
    // Defaults are left out of the row, since themes may change them. The name, order, group, kind
    // and scopes must be the same in each theme.
    std::vector<std::string> seen;
    for (const ParamDef& def : theme.manifest.params) {
      std::string kind(kind_name(def.kind));
      if (const auto* length = std::get_if<LengthKind>(&def.kind)) kind += "/" + std::string(unit_name(length->unit));
      seen.push_back(def.name + " " + std::string(group_name(def.group)) + " " + kind + " " + letters(def.scopes) + " " +
                     letters(def.advanced));
    }
    EXPECT_EQ(seen, expected) << theme.id;
  }
}

TEST(Registry, PageTypes) {
  auto types = page_types();
  ASSERT_TRUE(types) << types.error().display();
  std::vector<std::string> ids;
  for (const auto& t : *types) ids.push_back(t.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"profile", "poem", "recipe", "interview", "letter"}));
  const auto& profile = (*types)[0].params;
  // The parameters are sorted by name, so the first and last entries bound the whole set: a name
  // before `accent-colour` or after `text-font` would fail here.
  EXPECT_EQ(profile.begin()->first, "accent-colour");
  EXPECT_EQ(profile.rbegin()->first, "text-font");
  // Whole numbers must stay integers in the JSON values and not turn into floating-point ones.
  EXPECT_TRUE(profile.at("edge-strip-width").is_integer());
  EXPECT_TRUE(profile.at("figure-radius").is_integer());
  EXPECT_EQ(profile.at("block-paragraphs"), json::Value(true));
}

TEST(Registry, OneBrokenManifestFailsEveryTheme) {
  auto library = load_params_library(design_data_file("params.toml"));
  // The table is copied so that the manifest can be replaced without touching the built-in one.
  // Position 1 is `literary`, the id the error must name.
  std::vector<ThemeSource> table(theme_table().begin(), theme_table().end());
  table[1].manifest = "name = \"Literary\"\n";
  auto themes = load_registry(library, table);
  // One bad manifest fails the load as a whole: the three good themes are not returned.
  ASSERT_FALSE(themes);
  EXPECT_EQ(themes.error().theme, "literary");
  EXPECT_EQ(themes.error().display().rfind("themes/literary/theme.toml: missing field `description`", 0), 0u) << themes.error().display();

  auto broken = load_params_library("[[param]]\nname = 1\n");
  auto from_broken = load_registry(broken, theme_table());
  ASSERT_FALSE(from_broken);
  // `load_registry` takes the library's result as it is, failed or not, and passes its error on
  // unchanged.
  EXPECT_EQ(from_broken.error(), broken.error());
  EXPECT_EQ(from_broken.error().theme, "lib");
  EXPECT_EQ(from_broken.error().message.rfind("params.toml: ", 0), 0u);
}

TEST(Registry, FirstCallsFromManyThreads) {
  // Each thread writes to its own slot, so the vector needs no lock. It must not grow while they
  // run, because the threads hold it by reference.
  std::vector<const Theme*> seen(4, nullptr);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    // `i` is copied, since the loop moves on while the thread runs; the vector is captured by
    // reference and outlives the threads, which are joined below.
    threads.emplace_back([&, i] {
      auto themes = built_in_themes();
      if (themes) seen[i] = themes->data();
    });
  }
  for (auto& t : threads) t.join();
  for (const Theme* p : seen) EXPECT_EQ(p, seen[0]);
  // Four null pointers would also be equal to each other, so this check is what shows that the
  // calls succeeded.
  EXPECT_NE(seen[0], nullptr);
}

TEST(ParamDefJson, FieldOrderAndKind) {
  auto themes = built_in_themes();
  ASSERT_TRUE(themes);
  json::StringSink sink;
  {
    // The inner block ends the writer's life before the sink's text is read.
    json::Writer w(sink, false);
    write_param_def(w, *find_def(themes->front().manifest.params, "hyphen-left"));
  }
  // The text is compared whole, so the order of the fields counts. Fields without a value are
  // still written, as `null`, an empty list or an empty object, and the type, default and bounds
  // sit together inside `kind`.
  EXPECT_EQ(sink.str(),
            R"({"name":"hyphen-left","group":"type","advanced":["book"],"part_of":null,)"
            R"("label":{"en":"Letters before a hyphen, at least","de":"Buchstaben vor dem Trennstrich, mindestens"},)"
            R"("keywords":{"en":["hyphenation","minimum","letters"],"de":["Silbentrennung","Mindestlänge","Buchstaben"]},)"
            R"("hint":null,"kind":{"type":"integer","default":2,"min":2,"max":5},"choice_labels":{},)"
            R"("show_when":{"hyphenation":["normal","sparing"]},"show_when_any":null,"enabled_when":null,)"
            R"("disabled_hint":null,"languages":[],"scopes":["book"]})");
}

}  // namespace
}  // namespace marrowleaf::typeset
