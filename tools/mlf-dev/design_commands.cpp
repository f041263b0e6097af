// Design data commands: the built-in themes and page types, checks of manifest and library
// texts, and (below) the resolution, upgrade and edit check of a book's design values.
#include <iostream>

#include "base/number_format.h"
#include "book_args.h"
#include "command.h"
#include "model/book_json.h"
#include "model/json_text.h"
#include "typeset/conditions.h"
#include "typeset/design.h"
#include "typeset/page_types.h"
#include "typeset/scopes.h"
#include "typeset/theme.h"
#include "typeset/upgrade.h"

namespace marrowleaf::dev {
namespace {

namespace json = model::json;
using namespace marrowleaf::typeset;

// Prints the built-in themes and page types, checks manifest and library texts, and resolves,
// upgrades or tests the design values of a book. Each command checks its arguments, gets its data
// and reports a failure on stderr, so stdout carries only a finished result. The listings build
// JSON values in memory, while resolve and upgrade stream through a Writer into a sink that is
// printed once the writer's block has closed. The book file is only read; upgrade changes the
// loaded copy and prints it.
json::Value words(const Words& w) {
  json::Object o;
  o.emplace("de", w.de);
  o.emplace("en", w.en);
  return json::Value(std::move(o));
}

int themes(const Args& args) {
  if (!args.empty()) return usage_error("themes");
  auto list = built_in_themes();
  if (!list) return fail(list.error().display());
  json::Array out;
  for (const auto& theme : *list) {
    json::Object o;
    o.emplace("id", theme.id);
    o.emplace("name", theme.manifest.name.en);
    // Only the number of parameters is printed; the cast gives the JSON value a fixed-width type
    // whatever std::size_t is on the platform.
    o.emplace("definitions", json::Value(static_cast<std::uint64_t>(theme.manifest.params.size())));
    json::Array owned, fonts, trims;
    for (const auto& n : theme.manifest.owned) owned.emplace_back(n);
    for (const auto& f : theme.manifest.fonts) fonts.emplace_back(f);
    for (const auto& t : theme.manifest.trims) {
      // Each trim becomes one string with the width first and the unit at the end.
      trims.emplace_back(base::format_f32(t.width_mm) + "x" + base::format_f32(t.height_mm) + "mm");
    }
    o.emplace("owned", json::Value(std::move(owned)));
    o.emplace("fonts", json::Value(std::move(fonts)));
    o.emplace("trims", json::Value(std::move(trims)));
    out.emplace_back(std::move(o));
  }
  std::cout << json::to_pretty(json::Value(std::move(out))) << "\n";
  return kOk;
}

int page_type_list(const Args& args) {
  if (!args.empty()) return usage_error("page-types");
  auto list = page_types();
  if (!list) return fail(list.error().display());
  json::Array out;
  for (const auto& type : *list) {
    json::Object o;
    o.emplace("id", type.id);
    o.emplace("label", words(type.label));
    o.emplace("hint", words(type.hint));
    o.emplace("params", json::Value(type.params));
    out.emplace_back(std::move(o));
  }
  std::cout << json::to_pretty(json::Value(std::move(out))) << "\n";
  return kOk;
}

int check_manifest(const Args& args) {
  if (args.size() != 1) return usage_error("check-manifest");
  auto text = read_file(args[0]);
  if (!text) return kFailed;
  auto checked = check_manifest_text(*text);
  if (!checked) return fail(checked.error());
  std::cout << "ok\n";
  return kOk;
}

int check_library(const Args& args) {
  if (args.size() != 1) return usage_error("check-library");
  auto text = read_file(args[0]);
  if (!text) return kFailed;
  auto checked = check_library_text(*text);
  // The library check reports a structured error that needs display(), unlike the manifest check,
  // whose error goes to fail() as it is.
  if (!checked) return fail(checked.error().display());
  std::cout << "ok\n";
  return kOk;
}

// A parameter list as an object, in the list's own order.
void write_list(json::Writer& w, const ParamList& list) {
  w.begin_object();
  for (const auto& [name, value] : list) {
    w.key(name);
    w.value(value_to_json(value));
  }
  w.end_object();
}

// Works in two stages: the book's style is resolved first, then the section parameters are worked
// out from the whole book and that design. A design error ends the command before anything is
// printed.
int resolve(const Args& args) {
  if (args.size() != 1) return usage_error("resolve");
  auto book = read_book_arg(args[0]);
  if (!book) return kFailed;
  auto design = resolve_design(book->style);
  if (!design) return fail(design.error().display());
  SectionParams sections = resolve_section_params(*book, *design);
  json::StringSink sink;
  {
    json::Writer w(sink, true);
    w.begin_object();
    w.key("theme");
    w.string(design->theme->id);
    w.key("values");
    write_list(w, design->values);
    w.key("kind_groups");
    w.begin_array();
    // Written as [name, value] pairs, which keeps the order of scope_values and does not depend on
    // names being unique, as object keys would.
    for (const auto& [name, value] : design->scope_values) {
      w.begin_array();
      w.string(name);
      w.value(value_to_json(value));
      w.end_array();
    }
    w.end_array();
    w.key("sections");
    w.begin_array();
    // One object for each section list, so the position in the array tells which list it is.
    for (const auto& list : sections.sections) write_list(w, list);
    w.end_array();
    w.key("section_heads");
    w.boolean(sections.section_heads);
    w.key("warnings");
    w.begin_array();
    // Both stages share one array, with the design's warnings ahead of those from the sections.
    for (const auto& warning : design->warnings) write_warning(w, warning);
    for (const auto& warning : sections.warnings) write_warning(w, warning);
    w.end_array();
    w.end_object();
  }
  std::cout << sink.str() << "\n";
  return kOk;
}

int upgrade(const Args& args) {
  if (args.size() != 1) return usage_error("upgrade");
  auto book = read_book_arg(args[0]);
  if (!book) return kFailed;
  // Changes book->style in place and returns false when there was nothing to do; the plain word
  // then replaces the JSON, so a caller has to expect either form.
  if (!upgrade_params(book->style)) {
    std::cout << "unchanged\n";
    return kOk;
  }
  json::StringSink sink;
  {
    json::Writer w(sink, true);
    auto status = model::write_book(w, *book);
    // Returning here leaves the half-written sink unprinted, so stdout never gets a partial book.
    if (!status) return fail(status.error());
  }
  std::cout << sink.str() << "\n";
  return kOk;
}

// Picks a scope from the options, checks that a given section exists, then asks the book's theme
// whether it accepts the value. The book itself is not changed.
int check_change(const Args& args) {
  ArgReader reader(args);
  auto kind = reader.option("kind");
  auto section = reader.option("section");
  auto rest = reader.positional();
  // An option without its value needs no separate test, since positional() returns nullopt once
  // bad_ is set. A change has one scope, so --kind and --section exclude each other.
  if (!rest || rest->size() != 3 || (kind && section)) return usage_error("check-change");
  auto book = read_book_arg((*rest)[0]);
  if (!book) return kFailed;
  // The value is JSON text, so a string needs its own quotes inside the shell argument, while a
  // number such as 12 stands bare.
  auto value = json::parse((*rest)[2]);
  if (!value) return fail(value.error().text());
  // With --section 2 the scope is Section; with neither option it is Book.
  Scope scope = kind ? Scope::Kind : section ? Scope::Section : Scope::Book;
  if (section) {
    std::size_t index = 0;
    try {
      // std::stoul throws on text without a leading number and on numbers too large for it; both
      // end as bad usage.
      index = std::stoul(*section);
    } catch (...) {
      return usage_error("check-change");
    }
    // Sections count from 0: a book with three accepts 0 to 2. The index serves this check only,
    // as the call below receives the scope and not the section.
    if (index >= book->sections.size()) return fail("the book has no section " + *section);
  }
  auto themes = built_in_themes();
  if (!themes) return fail(themes.error().display());
  const Theme* theme = find_theme(*themes, book->style.theme);
  // A theme name that is not built in falls back to the first theme, so the list must not be empty
  // here.
  if (!theme) theme = &themes->front();
  auto answer = check_param_change(*theme, scope, (*rest)[1], *value);
  if (!answer) {
    // Each refusal returns from its case, so the print below is reached with an accepted value.
    switch (answer.error()) {
      case ChangeRefusal::Unknown: return fail("unknown: the theme has no parameter `" + (*rest)[1] + "`");
      case ChangeRefusal::NotAtThisScope: return fail("not at this scope");
      case ChangeRefusal::Invalid: return fail("invalid value");
    }
  }
  std::cout << json::to_compact(*answer) << "\n";
  return kOk;
}

// The name given here must equal the one passed to usage_error, which looks up the usage text by
// it.
MLF_DEV_COMMAND("resolve", "BOOK.json", "the resolved design: theme, values, kind groups, sections, warnings", resolve);
MLF_DEV_COMMAND("upgrade", "BOOK.json", "the book with its design values upgraded, or \"unchanged\"", upgrade);
MLF_DEV_COMMAND("check-change", "BOOK.json NAME VALUE-JSON [--kind K | --section I]",
                "check one design value the author sets; prints the value to store", check_change);

MLF_DEV_COMMAND("themes", "", "the built-in themes: id, name, definitions, owned names, fonts, trims", themes);
MLF_DEV_COMMAND("page-types", "", "the built-in page types", page_type_list);
MLF_DEV_COMMAND("check-manifest", "FILE", "check a theme manifest against the built-in parameter library",
                check_manifest);
MLF_DEV_COMMAND("check-library", "FILE", "check a parameter library text with the built-in manifests",
                check_library);

}  // namespace
}  // namespace marrowleaf::dev
