// Checks of single parameter definitions and their conditions: every message, from small
// TOML snippets read the way the library is read.
#include <gtest/gtest.h>

#include "param_checks.h"
#include "raw_design.h"
#include "theme_load.h"

namespace marrowleaf::typeset {
namespace {

// Both languages are filled in so that a case fails on its own lines and never on the label. The
// closing newline matters, because the case's lines are appended straight after it.
const char* const kLabel = "label = { en = \"X\", de = \"X\" }\n";

// One definition: its name, group and label, then the given lines.
Result<ParamDef, std::string> check(const std::string& lines, const std::string& name = "x") {
  // The case's lines come last and stay inside the same `[[param]]` table, so dotted keys such as
  // `choice-labels.a` belong to this definition. They must not set `name`, `group` or `label`
  // again, since TOML refuses a key defined twice. The name goes between the quotes as it is,
  // without escaping.
  std::string text = "[[param]]\nname = \"" + name + "\"\ngroup = \"page\"\n" + kLabel + lines;
  // Reading and checking are two stages, and either can fail. The "read: " prefix keeps them
  // apart: no expected message begins with it, so a snippet that does not even parse cannot pass
  // for one refused by check_param.
  auto raw = read_library(text);
  if (!raw) return err("read: " + raw.error());
  // The text holds a single `[[param]]`, so index 0 is the definition under test.
  return check_param(raw->at(0));
}

// Folds both outcomes into one string, so that a table can expect "ok" and error texts alike.
// Comparing the whole message pins its wording, backquotes and number format as well as the fact
// of the refusal.
std::string message(const std::string& lines, const std::string& name = "x") {
  auto def = check(lines, name);
  return def ? std::string("ok") : def.error();
}

// A definition yields one message even when it breaks several rules, so some cases also pin the
// order of the checks. With `default = 1`, `min = 3` and `max = 0.5` the default lies below `min`
// too, yet the message is about `min` being above `max`. A choice of `a` and `b` without any
// labels is reported for `a`, the first.
TEST(CheckParam, MessagesOfEachStep) {
  struct Case {
    // The TOML that follows the shared name, group and label; it has to end in a newline only
    // where more text follows.
    std::string lines;
    std::string expected;
  };
  // The conditions here name a `y` that is defined nowhere. That is fine at this stage:
  // check_param sees one definition alone, so it can judge the form of a condition but not its
  // target, which the CheckParamLinks cases cover. Keywords are compared without regard to case,
  // so `Margin` and `margin` count as a repeat. Blank text counts as empty. Leaving out `scopes`
  // means `book` alone, which is why `advanced = ["kind"]` is refused without it.
  const Case cases[] = {
      {"type = \"bool\"\ndefault = true\nhint = { en = \" \", de = \"x\" }\n", "`hint` is empty in `en`"},
      {"type = \"bool\"\ndefault = true\nkeywords = { en = [], de = [\"a\"] }\n", "`keywords` is empty in `en`"},
      {"type = \"bool\"\ndefault = true\nkeywords = { en = [\"a\"], de = [\"  \"] }\n",
       "`keywords` has an empty word in `de`"},
      {"type = \"bool\"\ndefault = true\nkeywords = { en = [\" margin\"], de = [\"a\"] }\n",
       "`keywords` word ` margin` in `en` has spaces around it"},
      {"type = \"bool\"\ndefault = true\nkeywords = { en = [\"Margin\", \"margin\"], de = [\"margin\"] }\n",
       "`keywords` lists `margin` twice in `en`"},
      {"type = \"bool\"\ndefault = true\nmin = 1\n", "`min` and `max` are only for numbers"},
      {"type = \"integer\"\ndefault = 1\nmin = 0\nmax = 2\nunit = \"pt\"\n", "`unit` is only for lengths"},
      {"type = \"bool\"\ndefault = true\nchoices = [\"a\"]\n", "`choices` is only for choices"},
      {"type = \"length\"\nunit = \"pt\"\nmin = 1\nmax = 2\n", "`default` is missing"},
      {"type = \"length\"\nunit = \"pt\"\ndefault = \"1\"\nmin = 1\nmax = 2\n", "`default` must be a number"},
      {"type = \"number\"\ndefault = 1\nmin = -inf\nmax = 2\n", "`min` must be finite"},
      {"type = \"integer\"\ndefault = 2.0\nmin = 1\nmax = 3\n", "`default` must be an integer"},
      {"type = \"integer\"\ndefault = 2\nmin = 1\n", "`max` is missing"},
      {"type = \"number\"\ndefault = 1\nmin = 3\nmax = 0.5\n", "`min` 3 is above `max` 0.5"},
      {"type = \"length\"\nunit = \"pt\"\ndefault = 20\nmin = 9\nmax = 16\n", "`default` 20 is outside 9..=16"},
      {"type = \"integer\"\ndefault = 7\nmin = 2\nmax = 5\n", "`default` 7 is outside 2..=5"},
      {"type = \"length\"\ndefault = 11\nmin = 9\nmax = 16\n", "a length needs a `unit`"},
      {"type = \"bool\"\n", "`default` must be true or false"},
      {"type = \"bool\"\ndefault = \"true\"\n", "`default` must be true or false"},
      {"type = \"choice\"\ndefault = \"a\"\n", "a choice needs `choices`"},
      {"type = \"choice\"\ndefault = \"a\"\nchoices = []\n", "a choice needs `choices`"},
      {"type = \"choice\"\ndefault = \"a\"\nchoices = [\"a\", \"a\"]\n", "`choices` lists a value twice"},
      {"type = \"choice\"\ndefault = \"c\"\nchoices = [\"a\", \"b\"]\n", "`default` must be one of `choices`"},
      {"type = \"choice\"\nchoices = [\"a\"]\n", "`default` must be one of `choices`"},
      {"type = \"image\"\ndefault = \"x\"\n", "an image has no `default`: absent means none"},
      {"type = \"colours\"\ndefault = []\n", "a list has no `default`: absent means empty"},
      {"type = \"strip-items\"\ndefault = []\n", "a list has no `default`: absent means empty"},
      {"type = \"colour\"\ndefault = \"#12345\"\n", "`default` must be a colour like \"#8a2b1c\""},
      {"type = \"colour\"\n", "`default` must be a colour like \"#8a2b1c\""},
      {"type = \"bool\"\ndefault = true\nchoice-labels = {}\n", "`choice-labels` is only for choices"},
      {"type = \"choice\"\ndefault = \"a\"\nchoices = [\"a\", \"b\"]\n", "`choice-labels` lacks `a`"},
      {"type = \"choice\"\ndefault = \"a\"\nchoices = [\"a\"]\nchoice-labels.a = { en = \"A\", de = \"A\" }\n"
       "choice-labels.z = { en = \"Z\", de = \"Z\" }\n",
       "`choice-labels` has `z`, which is not one of `choices`"},
      {"type = \"choice\"\ndefault = \"a\"\nchoices = [\"a\"]\nchoice-labels.a = { en = \"A\", de = \"\" }\n",
       "`choice-labels.a` is empty in `de`"},
      {"type = \"bool\"\ndefault = true\nenabled-when = { y = [true] }\n", "`enabled-when` needs a `disabled-hint`"},
      {"type = \"bool\"\ndefault = true\nenabled-when = { y = [true] }\ndisabled-hint = { en = \"a\", de = \" \" }\n",
       "`disabled-hint` is empty in `de`"},
      {"type = \"bool\"\ndefault = true\ndisabled-hint = { en = \"a\", de = \"b\" }\n",
       "`disabled-hint` is only for `enabled-when`"},
      {"type = \"bool\"\ndefault = true\nlanguages = []\n", "`languages` is empty; leave it out for every book"},
      {"type = \"bool\"\ndefault = true\nlanguages = [\"de\", \"en-GB\"]\n",
       "language `en-GB`: expected a lowercase primary subtag such as `de`"},
      {"type = \"bool\"\ndefault = true\nlanguages = [\"de\", \"de\"]\n", "`languages` lists a language twice"},
      {"type = \"bool\"\ndefault = true\nlanguages = [\"deu\"]\n", "ok"},
      {"type = \"bool\"\ndefault = true\nscopes = []\n", "`scopes` must list `book`"},
      {"type = \"bool\"\ndefault = true\nscopes = [\"kind\"]\n", "`scopes` must list `book`"},
      {"type = \"bool\"\ndefault = true\nscopes = [\"book\", \"book\"]\n", "`scopes` lists a scope twice"},
      {"type = \"bool\"\ndefault = true\nscopes = [\"book\", \"section\"]\n",
       "`scopes` lists `section` only together with `kind`"},
      {"type = \"image\"\nscopes = [\"book\", \"kind\"]\n",
       "a picture or a list is the book's: `scopes` can only be `book`"},
      {"type = \"colour\"\ndefault = \"#000\"\nscopes = [\"book\", \"kind\"]\n", "ok"},
      {"type = \"bool\"\ndefault = true\nadvanced = []\n", "`advanced` lists no scope; leave it out or write `false`"},
      {"type = \"bool\"\ndefault = true\nadvanced = [\"chapter\"]\n",
       "`advanced` lists \"chapter\", which is no scope (`book`, `kind`, `section`)"},
      {"type = \"bool\"\ndefault = true\nscopes = [\"book\", \"kind\"]\nadvanced = [\"kind\", \"kind\"]\n",
       "`advanced` lists a scope twice"},
      {"type = \"bool\"\ndefault = true\nadvanced = [\"kind\"]\n",
       "`advanced` lists \"kind\", which is not in its `scopes`"},
      {"type = \"bool\"\ndefault = true\nadvanced = \"book\"\n",
       "`advanced` is true, false or a list of scopes (`[\"book\"]`)"},
      {"type = \"bool\"\ndefault = true\nshow-when = { y = [true] }\nshow-when-any = { y = [true] }\n",
       "a parameter has `show-when` or `show-when-any`, not both"},
      {"type = \"bool\"\ndefault = true\npart-of = \"x\"\n", "`part-of` names the parameter itself"},
      {"type = \"bool\"\ndefault = true\nshow-when = {}\n", "`show-when` is empty; leave it out"},
      {"type = \"bool\"\ndefault = true\nshow-when = { y = [] }\n", "`show-when.y` lists no value"},
      {"type = \"bool\"\ndefault = true\nshow-when = { y = [\"a\", \"a\"] }\n", "`show-when.y` lists a value twice"},
      {"type = \"bool\"\ndefault = true\nshow-when = { y = [3] }\n",
       "`show-when.y`: values are strings (a choice) or true and false"},
      {"type = \"bool\"\ndefault = true\nenabled-when = { y = [\"changed\"] }\ndisabled-hint = { en = \"a\", de = \"b\" }\n",
       "`enabled-when.y`: \"changed\" is only for `show-when` and `show-when-any`"},
      {"type = \"bool\"\ndefault = true\nshow-when-any = { y = [\"changed\", \"a\"] }\n",
       "`show-when-any.y`: \"changed\" stands alone in its list"},
  };
  // The cases carry no names, so the TOML itself is printed to tell which one failed.
  for (const auto& c : cases) EXPECT_EQ(message(c.lines), c.expected) << c.lines;
}

TEST(CheckParam, NamesMustBeKebabCase) {
  // A single letter is enough, and digits may follow a letter, also after a hyphen's letter as in
  // `a1-b2`.
  for (const char* good : {"body-size", "a1-b2", "x"}) EXPECT_EQ(message("type = \"bool\"\ndefault = true\n", good), "ok");
  // Each name breaks the pattern in one way: a capital, an underscore, a doubled hyphen, a hyphen
  // at either end, a digit in front, and no characters at all.
  for (const char* bad : {"Body-size", "body_size", "body--size", "-size", "size-", "1st", ""}) {
    EXPECT_EQ(message("type = \"bool\"\ndefault = true\n", bad), "the name must be kebab-case (`body-size`)") << bad;
  }
  // Written out in full because check() always adds kLabel, and a second `label` would be a
  // duplicate key instead of an empty one.
  auto raw = read_library("[[param]]\nname = \"x\"\ngroup = \"page\"\ntype = \"bool\"\ndefault = true\n"
                          "label = { en = \"\", de = \"X\" }\n");
  // The empty label has to get through reading first; it is check_param that refuses it, as the
  // next line expects.
  ASSERT_TRUE(raw);
  EXPECT_EQ(check_param(raw->at(0)).error(), "`label` is empty in `en`");
}

TEST(CheckParam, ConvertedValues) {
  // The numbers are written as TOML integers on purpose: a length stores them as floating point,
  // so 100 becomes 100.0.
  auto length = check("type = \"length\"\nunit = \"percent\"\ndefault = 100\nmin = 80\nmax = 130\n");
  ASSERT_TRUE(length) << length.error();
  // The values stand in the order unit, default, min, max. std::get throws when the variant holds
  // another kind, so this line also proves that `type = "length"` chose LengthKind.
  EXPECT_EQ(std::get<LengthKind>(length->kind), (LengthKind{LengthUnit::Percent, 100.0, 80.0, 130.0}));
  // With no `scopes` line the definition gets the book scope, not an empty list.
  EXPECT_EQ(length->scopes, std::vector<Scope>{Scope::Book});
  // Leaving out `advanced` gives an empty list, the same result as writing `false` below.
  EXPECT_TRUE(length->advanced.empty());

  auto integer = check("type = \"integer\"\ndefault = 2\nmin = 1\nmax = 3\n");
  ASSERT_TRUE(integer);
  EXPECT_EQ(std::get<IntegerKind>(integer->kind).default_value, 2);

  auto colour = check("type = \"colour\"\ndefault = \"#ABC\"\n");
  ASSERT_TRUE(colour);
  // The short form is widened by doubling each digit, and letters are lowered: A, B, C become aa,
  // bb, cc. Code that reads the stored default can therefore expect six lowercase digits here.
  EXPECT_EQ(std::get<ColourKind>(colour->kind).default_value, "#aabbcc");

  // `advanced = true` stands for the definition's own scopes. With `book` and `kind` listed it
  // yields exactly those two, and `section` is not added.
  auto advanced_all = check("type = \"bool\"\ndefault = true\nscopes = [\"book\", \"kind\"]\nadvanced = true\n");
  ASSERT_TRUE(advanced_all);
  EXPECT_EQ(advanced_all->advanced, (std::vector<Scope>{Scope::Book, Scope::Kind}));
  auto advanced_off = check("type = \"bool\"\ndefault = true\nadvanced = false\n");
  ASSERT_TRUE(advanced_off);
  EXPECT_TRUE(advanced_off->advanced.empty());
  // A list is kept as the scopes it names; it must be a subset of `scopes`, which is `book` here
  // by default.
  auto advanced_book = check("type = \"bool\"\ndefault = true\nadvanced = [\"book\"]\n");
  ASSERT_TRUE(advanced_book);
  EXPECT_EQ(advanced_book->advanced, std::vector<Scope>{Scope::Book});

  // `section` is accepted because `kind` is listed with it; the same list without `kind` is
  // refused in the table above.
  auto all_scopes = check("type = \"bool\"\ndefault = true\nscopes = [\"book\", \"kind\", \"section\"]\n");
  ASSERT_TRUE(all_scopes);
  EXPECT_EQ(all_scopes->scopes, (std::vector<Scope>{Scope::Book, Scope::Kind, Scope::Section}));
}

TEST(CheckParam, EngineParamsNeedTheirTypes) {
  // The definition is sound in itself, so check_param accepts it under this name too. Only the
  // separate check_engine_param, which knows what the engine expects of certain names, turns it
  // down.
  auto def = check("type = \"length\"\nunit = \"mm\"\ndefault = 11\nmin = 9\nmax = 16\n", "body-size");
  ASSERT_TRUE(def);
  EXPECT_EQ(check_engine_param(*def), "the engine reads this parameter and needs another type (see `ENGINE_PARAMS`)");
  auto quotes = check("type = \"choice\"\ndefault = \"low-high\"\nchoices = [\"low-high\", \"guillemets\"]\n"
                      "choice-labels.low-high = { en = \"a\", de = \"a\" }\n"
                      "choice-labels.guillemets = { en = \"b\", de = \"b\" }\n",
                      "german-quotes");
  ASSERT_TRUE(quotes);
  // The function returns an optional message, so nullopt means that the definition suits the
  // engine.
  EXPECT_EQ(check_engine_param(*quotes), std::nullopt);
  // Differs from the definition above in its second choice, `plain` instead of `guillemets`. Its
  // refusal shows that being a choice is not enough: the values offered must suit the engine as
  // well.
  auto other = check("type = \"choice\"\ndefault = \"low-high\"\nchoices = [\"low-high\", \"plain\"]\n"
                     "choice-labels.low-high = { en = \"a\", de = \"a\" }\n"
                     "choice-labels.plain = { en = \"b\", de = \"b\" }\n",
                     "german-quotes");
  ASSERT_TRUE(other);
  // Only the presence of a message is checked here, not its wording.
  EXPECT_TRUE(check_engine_param(*other));
}

// Conditions and part-of are checked against the whole theme: a manifest adding one definition.
std::string link_message(const std::string& param) {
  // The real library and the classic theme are used because the cases refer to parameters such as
  // `margins`, `text-columns` and `body-size`, which must exist with their real types and groups.
  const auto& library = load_params_library(design_data_file("params.toml"));
  EXPECT_TRUE(library);
  // The `[[param]]` header closes whatever table the manifest ends in, so the added keys cannot
  // fall into that table. The newline before it keeps the header on a line of its own even if the
  // manifest lacks a final one.
  std::string manifest = std::string(design_data_file("themes/classic/theme.toml")) + "\n[[param]]\n" + param;
  auto theme = load_theme(*library, manifest);
  // These messages name the definition in front, as "param `y`: ", which those from check_param
  // alone do not.
  return theme ? std::string("ok") : theme.error();
}

TEST(CheckParamLinks, Messages) {
  // The group matters: `part-of` must name a picture or list of the same group, so targets outside
  // `page` are refused.
  const std::string head = "name = \"y\"\ngroup = \"page\"\nlabel = { en = \"Y\", de = \"Y\" }\n";
  // Complete and valid without further lines, so that a failure comes from the one link a case
  // adds to it.
  const std::string boolean = head + "type = \"bool\"\ndefault = true\n";
  struct Case {
    std::string param;
    std::string expected;
  };
  // The word "changed" asks whether a value differs from its default, so it works for `body-size`,
  // a parameter whose plain values cannot be listed in a condition. Hence `["changed"]` is
  // accepted there while `["big"]` is not. A picture has no default to differ from and is refused.
  // A choice may not be called `changed`, since a condition could not tell the two meanings apart.
  const Case cases[] = {
      {head + "type = \"choice\"\ndefault = \"a\"\nchoices = [\"a\", \"changed\"]\n"
              "choice-labels.a = { en = \"A\", de = \"A\" }\nchoice-labels.changed = { en = \"C\", de = \"C\" }\n",
       "param `y`: \"changed\" cannot be a choice: `show-when` reads it as \"differs from the default\""},
      {head + "type = \"image\"\npart-of = \"margins\"\n", "param `y`: a picture or a list cannot be `part-of` another"},
      {boolean + "part-of = \"nothing\"\n", "param `y`: `part-of` names `nothing`, which the theme lacks"},
      {boolean + "part-of = \"margins\"\n", "param `y`: `part-of` names `margins`, which is not a picture or a list"},
      {boolean + "part-of = \"opener-images\"\n", "param `y`: `part-of` names `opener-images`, which is in another group"},
      {boolean + "show-when = { y = [true] }\n", "param `y`: `show-when` names the parameter itself"},
      {boolean + "show-when = { nothing = [true] }\n", "param `y`: `show-when` names `nothing`, which the theme lacks"},
      {boolean + "show-when = { scene-break-image = [\"changed\"] }\n",
       "param `y`: `show-when.scene-break-image`: a picture is never \"changed\"; name what shows it"},
      {boolean + "show-when = { accent-cycle = [\"changed\"] }\n", "ok"},
      {boolean + "show-when = { text-columns = [\"two\"] }\n",
       "param `y`: `show-when.text-columns`: `text-columns` cannot be \"two\""},
      {boolean + "show-when = { large-print = [\"yes\"] }\n",
       "param `y`: `show-when.large-print`: `large-print` cannot be \"yes\""},
      {boolean + "show-when = { body-size = [\"big\"] }\n",
       "param `y`: `show-when` names `body-size`, which is not a choice or a bool"},
      {boolean + "show-when = { body-size = [\"changed\"] }\n", "ok"},
      {head + "type = \"integer\"\ndefault = 1\nmin = 0\nmax = 2\npart-of = \"scene-break-image\"\n",
       "param `y`: `part-of` names `scene-break-image`, which is in another group"},
  };
  // Each case loads the whole theme anew with its one added definition, so every case can reuse
  // the name `y`.
  for (const auto& c : cases) EXPECT_EQ(link_message(c.param), c.expected) << c.param;
}

}  // namespace
}  // namespace marrowleaf::typeset
