// mlf-dev commands of the Typst generation: params.typ, the page geometry, the main-file
// context, inline markup and the whole generated sources of one pass.
#include <charconv>
#include <filesystem>
#include <iostream>

#include "base/unicode.h"
#include "book_args.h"
#include "command.h"
#include "model/book_json.h"
#include "model/json_text.h"
#include "model/picture.h"
#include "model/print_target.h"
#include "model/project.h"
#include "typeset/geometry.h"
#include "typeset/inline_markup.h"
#include "typeset/main_file.h"
#include "typeset/sources.h"
#include "typeset/theme.h"

namespace marrowleaf::dev {
namespace {

namespace json = model::json;
using namespace marrowleaf::typeset;

// Shows each stage of turning a book into Typst sources: parameters, page geometry, writer
// context, inline markup, or the full set written to a folder. The commands share one path: read
// the options, load the book with load_book, resolve its design with design_of, and derive the
// page setup with setup_of before calling the generator. The helpers report their own errors and
// return nullopt, so a command answers with kFailed and adds no message. State lives in local
// objects, and since `book` refers into the loaded project, the project must stay alive as long as
// the book is used.
template <typename T>
std::optional<T> parse_integer(std::string_view text) {
  T v = 0;
  auto res = std::from_chars(text.data(), text.data() + text.size(), v);
  // The whole text must be one number in T's range. Empty text, 12x, and -1 for an unsigned type
  // all give nullopt, as does 4294967296 for 32 bits.
  if (res.ec != std::errc() || res.ptr != text.data() + text.size()) return std::nullopt;
  return v;
}

// A book from BOOK.json (with `--asset ID=PATH` pictures) or from a project file.
std::optional<model::ProjectFile> load_book(const std::string& path, const std::vector<std::string>& assets) {
  // The ending, compared with case, decides how the file is read. A project file goes through
  // open_project, and `assets` is not used for it.
  if (!path.ends_with(".marrowleaf")) return load_project(path, assets);
  auto opened = model::open_project(path);
  if (!opened.ok()) {
    fail(opened.error().message());
    return std::nullopt;
  }
  return std::move(opened).value();
}

// What the book is to be printed for. A default Target, passed as {}, serves the commands that
// take no print options.
struct Target {
  model::PrintTarget print;
  // Stays 0 when --pages is not given.
  std::uint64_t pages = 0;
};

// `--retailer R`, `--bleed` and `--pages N`; nullopt after a message.
std::optional<Target> target_options(ArgReader& reader) {
  // target_option reports its own error, so nothing is added here.
  auto print = target_option(reader);
  if (!print) return std::nullopt;
  Target t{*print, 0};
  if (auto pages = reader.option("pages")) {
    auto n = parse_integer<std::uint64_t>(*pages);
    if (!n) {
      fail("--pages wants a count, got " + *pages);
      return std::nullopt;
    }
    t.pages = *n;
  }
  return t;
}

// Every `--protect TEXT:COUNT`; nullopt after a message.
std::optional<std::vector<PageEndWord>> protect_options(ArgReader& reader) {
  std::vector<PageEndWord> out;
  for (const std::string& option : reader.options("protect")) {
    // The last colon separates the count, so the text may itself contain colons: a:b:3 protects
    // a:b with count 3. Without a colon there is no count, and the option is refused.
    const auto colon = option.rfind(':');
    auto count = colon == std::string::npos ? std::nullopt : parse_integer<std::uint64_t>(std::string_view(option).substr(colon + 1));
    if (!count) {
      fail("--protect wants TEXT:COUNT, got " + option);
      return std::nullopt;
    }
    out.push_back(PageEndWord{option.substr(0, colon), *count, std::nullopt});
  }
  return out;
}

// Shared by page-geometry and generate, so that the printed setup and setup.json keep the same
// keys.
void write_setup(json::Writer& w, const PageSetup& s) {
  w.begin_object();
  w.key("width_mm");
  w.number_f32(s.width_mm);
  w.key("height_mm");
  w.number_f32(s.height_mm);
  // These eight are doubles and go through number_f64, whereas the page size and bleed size use
  // number_f32; keep each length with the writer for its type.
  const std::pair<const char*, double> lengths[] = {
      {"margin_inside", s.margin_inside}, {"margin_outside", s.margin_outside}, {"margin_top", s.margin_top},
      {"margin_bottom", s.margin_bottom}, {"header_ascent", s.header_ascent},   {"footer_descent", s.footer_descent},
      {"hang_inside", s.hang_inside},     {"hang_outside", s.hang_outside}};
  for (const auto& [name, value] : lengths) {
    w.key(name);
    w.number_f64(value);
  }
  w.key("page_count");
  w.number(s.page_count);
  w.key("bleed");
  if (s.bleed) {
    w.begin_object();
    w.key("size_mm");
    w.number_f32(s.bleed->size_mm);
    w.key("inside");
    w.boolean(s.bleed->inside);
    w.end_object();
  } else {
    // The bleed key is present either way: null means no bleed, an object means one.
    w.null();
  }
  w.end_object();
}

// The book's design, resolved; nullopt after a message.
std::optional<ResolvedDesign> design_of(const model::Book& book) {
  auto design = resolve_design(book.style);
  if (!design) {
    fail(design.error().display());
    return std::nullopt;
  }
  return std::move(*design);
}

// The trim size comes from the book's style, while bleed, retailer and page count come from the
// command line through the target.
PageSetup setup_of(const model::Book& book, const ResolvedDesign& design, const Target& t) {
  return page_geometry(design, t.print.bleed, t.print.retailer, t.pages, book.style.trim.width_mm, book.style.trim.height_mm);
}

int params_typ(const Args& args) {
  ArgReader reader(args);
  auto only = reader.option("only");
  auto rest = reader.positional();
  if (!rest || rest->size() != 1) return usage_error("params-typ");
  auto project = load_book((*rest)[0], {});
  if (!project) return kFailed;
  auto design = design_of(project->book);
  if (!design) return kFailed;
  // A copy, because --only removes entries from it below.
  ParamList values = design->values;
  if (only) {
    std::vector<std::string> names;
    // Cuts the names at the commas: for a,b the first round takes a and sets start to 2, the
    // second finds no comma, takes b and stops. An empty --only skips the loop, so there are no
    // names and every value is removed.
    for (std::size_t start = 0; !only->empty();) {
      const std::size_t comma = only->find(',', start);
      names.push_back(only->substr(start, comma == std::string::npos ? std::string::npos : comma - start));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    // Filtering keeps the design's order, not the order of NAMES, and a name the design does not
    // have is passed over without a message.
    std::erase_if(values, [&](const auto& entry) {
      return std::find(names.begin(), names.end(), entry.first) == names.end();
    });
  }
  std::cout << write_params_typ(values);
  return kOk;
}

int page_geometry_command(const Args& args) {
  ArgReader reader(args);
  // The print options are taken before the positional arguments, the order the other commands with
  // an ArgReader follow too.
  auto target = target_options(reader);
  if (!target) return kFailed;
  auto rest = reader.positional();
  if (!rest || rest->size() != 1) return usage_error("page-geometry");
  auto project = load_book((*rest)[0], {});
  if (!project) return kFailed;
  auto design = design_of(project->book);
  if (!design) return kFailed;
  json::StringSink sink;
  {
    json::Writer w(sink, true);
    write_setup(w, setup_of(project->book, *design, *target));
  }
  std::cout << sink.str() << "\n";
  return kOk;
}

// Turns one code point into a UTF-8 string, because the JSON writer takes strings and the quote
// marks are stored as char32_t.
std::string mark(char32_t c) {
  std::string out;
  base::unicode::append_utf8(out, c);
  return out;
}

// Writes the language's code, or null, so that the key before it is always followed by a value.
void optional_string(json::Writer& w, const std::optional<PatternLang>& lang) {
  if (lang) {
    w.string(lang->code);
  } else {
    w.null();
  }
}

// Builds a MainWriter and prints the decisions it holds without generating the main file, then
// lists for each section how its strips and opener picture come out.
int main_context(const Args& args) {
  if (args.size() != 1) return usage_error("main-context");
  auto project = load_book(args[0], {});
  if (!project) return kFailed;
  const model::Book& book = project->book;
  auto design = design_of(book);
  if (!design) return kFailed;
  const SectionParams sections = resolve_section_params(book, *design);
  // The {} target means no page count and default print settings, and the last {} means no
  // protected words, so the result depends on the book alone.
  const MainWriter c = main_writer(book, design->values, sections, setup_of(book, *design, {}), std::nullopt, {});
  // Remains 0 when the design lacks the parameter or holds a value of another type for it.
  std::int64_t default_width = 0;
  if (const ParamValue* v = find_value(design->values, "opener-image-width")) {
    if (const auto* i = std::get_if<IntegerValue>(v)) default_width = i->value;
  }
  // The section loop reads pictures[i] for section i, so this list must have one entry for each
  // section, in the same order.
  const std::vector<OpenerPicture> pictures = opener_images(book.sections, c.opener_pictures, default_width);
  json::StringSink sink;
  {
    json::Writer w(sink, true);
    w.begin_object();
    w.key("lang");
    w.string(c.lang);
    w.key("quotes");
    w.begin_array();
    for (char32_t q : {c.quote_style.open_double, c.quote_style.close_double, c.quote_style.open_single,
                       c.quote_style.close_single}) {
      w.string(mark(q));
    }
    w.end_array();
    w.key("spaced_dashes");
    w.boolean(c.quote_style.spaced_dashes);
    w.key("hyphenation");
    // Indexed by the value of hyphenation_mode; the order of the names must follow that enum.
    static const char* const kModes[] = {"off", "own", "automatic"};
    w.string(kModes[static_cast<int>(c.hyphenation_mode)]);
    w.key("hyphenation_lang");
    optional_string(w, c.wrap_hyphen_lang);
    w.key("own_hyphenation_lang");
    optional_string(w, c.strict_hyphen_lang);
    const std::pair<const char*, std::uint64_t> counts[] = {{"left_min", c.hyphen_left_min},
                                                             {"right_min", c.hyphen_right_min},
                                                             {"hyphen_left", c.hyphen_left},
                                                             {"hyphen_right", c.hyphen_right}};
    for (const auto& [name, n] : counts) {
      w.key(name);
      w.number(n);
    }
    // Some JSON names differ from the fields behind them: any_strip prints strips_on and
    // book_strip prints chapter_strips. Renaming a field need not change the output.
    const std::pair<const char*, bool> flags[] = {{"figure_float", c.figure_float},
                                                  {"any_strip", c.strips_on},
                                                  {"book_strip", c.chapter_strips},
                                                  {"keep_alignment", c.keep_alignment},
                                                  {"columns_under_subheadings", c.columns_under_subheadings},
                                                  {"columns_all", c.columns_all}};
    for (const auto& [name, on] : flags) {
      w.key(name);
      w.boolean(on);
    }
    w.key("sections");
    w.begin_array();
    for (std::size_t i = 0; i < book.sections.size(); ++i) {
      const model::Section& s = book.sections[i];
      w.begin_object();
      w.key("strip_items");
      w.begin_array();
      for (std::size_t index : section_strip_items(s.style, c.strip_items)) w.number(std::uint64_t{index});
      w.end_array();
      const OpenerChoice choice = opener_image(s.style, c.opener_pictures);
      w.key("opener");
      // The JSON type tells the cases apart: a number is the index of a named picture, a string is
      // none or default.
      if (choice.mode == OpenerChoice::Mode::Named) {
        w.number(std::uint64_t{choice.index});
      } else {
        w.string(choice.mode == OpenerChoice::Mode::None ? "none" : "default");
      }
      w.key("opener_width");
      // This is the width chosen for the section itself, null if it chose none. The opener_picture
      // keys below give what opener_images settled on, where the width is always a number.
      if (choice.width) {
        w.number(*choice.width);
      } else {
        w.null();
      }
      w.key("opener_picture");
      if (pictures[i].asset) {
        w.string(*pictures[i].asset);
      } else {
        w.null();
      }
      w.key("opener_picture_width");
      w.number(pictures[i].width);
      w.end_object();
    }
    w.end_array();
    w.end_object();
  }
  std::cout << sink.str() << "\n";
  return kOk;
}

// Prints the markup of the runs in RUNS.json as the main-file writer would produce it in this
// book's setting. The protected words are parsed before either file is read, so a bad --protect
// fails first.
int typst_inlines(const Args& args) {
  ArgReader reader(args);
  const bool wrapped = reader.flag("wrapped");
  auto protect = protect_options(reader);
  if (!protect) return kFailed;
  auto rest = reader.positional();
  if (!rest || rest->size() != 2) return usage_error("typst-inlines");
  auto project = load_book((*rest)[0], {});
  if (!project) return kFailed;
  auto text = read_file((*rest)[1]);
  if (!text) return kFailed;
  auto value = json::parse(*text);
  if (!value) return fail(value.error().text());
  auto runs = model::read_inlines(*value);
  if (!runs) return fail(runs.error());
  const model::Book& book = project->book;
  auto design = design_of(book);
  if (!design) return kFailed;
  const SectionParams sections = resolve_section_params(book, *design);
  MainWriter w = main_writer(book, design->values, sections, setup_of(book, *design, {}), std::nullopt, *protect);
  // Has to be set before write_inlines runs, since the writer carries it as state.
  w.in_wrapped_text = wrapped;
  // One state serves the whole list of runs, so quotes can be followed from one run into the next;
  // each call of the command begins with a new one.
  model::QuoteState state;
  write_inlines(w, *runs, state);
  std::cout << w.out << "\n";
  return kOk;
}

// Cuts at the first two colons: 3:7:12 has them at 1 and 3 and gives first 3, last 7, page 12. A
// third colon ends up in the page part, which then fails to parse.
std::optional<PreviewWindow> window_option(const std::string& text) {
  const auto a = text.find(':');
  // Without a first colon, b takes npos as well, so the single test below covers both missing
  // colons.
  const auto b = a == std::string::npos ? a : text.find(':', a + 1);
  if (b == std::string::npos) return std::nullopt;
  auto first = parse_integer<std::uint64_t>(std::string_view(text).substr(0, a));
  auto last = parse_integer<std::uint64_t>(std::string_view(text).substr(a + 1, b - a - 1));
  auto page = parse_integer<std::uint32_t>(std::string_view(text).substr(b + 1));
  if (!first || !last || !page) return std::nullopt;
  return PreviewWindow{*first, *last, *page};
}

// Runs one generation pass and writes its result as a folder. main.typ, params.typ, theme.typ and
// assets/ are the names the compile command reads, so the folder can be given to it directly;
// setup.json is extra.
int generate(const Args& args) {
  ArgReader reader(args);
  const auto assets = reader.options("asset");
  auto target = target_options(reader);
  if (!target) return kFailed;
  auto protect = protect_options(reader);
  if (!protect) return kFailed;
  auto out_dir = reader.option("out");
  auto window_text = reader.option("window");
  auto rest = reader.positional();
  if (!rest || rest->size() != 1 || !out_dir) return usage_error("generate");
  TypesetOptions options;
  if (window_text) {
    // A window that does not parse ends the command before the book is loaded or a file is
    // written.
    options.preview_window = window_option(*window_text);
    if (!options.preview_window) return fail("--window wants FIRST:LAST:PAGE, got " + *window_text);
  }
  auto project = load_book((*rest)[0], assets);
  if (!project) return kFailed;
  const model::Book& book = project->book;
  auto design = design_of(book);
  if (!design) return kFailed;
  // Computed once and used for the sources, setup.json and the printed summary, so the three
  // agree.
  const PageSetup setup = setup_of(book, *design, *target);
  const bool section_heads = resolve_section_params(book, *design).section_heads;
  // A design without a theme gives empty text, and theme.typ is then still written, as an empty
  // file. The view refers to the theme's own source, which is reached through `design`.
  const std::string_view theme_text = design->theme ? design->theme->typst_source : std::string_view();
  Sources sources = build_sources(book, *design, setup, options, *protect);

  namespace fs = std::filesystem;
  std::error_code ec;
  // Creates the output folder and assets/ in one call. Folders that already exist are no error, so
  // the same --out can be used again.
  fs::create_directories(fs::path(*out_dir) / "assets", ec);
  if (ec) return fail("cannot create " + *out_dir + ": " + ec.message());
  const fs::path dir(*out_dir);
  // The tests stop at the first failure, so a file that cannot be written keeps the ones after it
  // from being tried.
  if (!write_file((dir / "main.typ").string(), sources.main) || !write_file((dir / "params.typ").string(), sources.params) ||
      !write_file((dir / "theme.typ").string(), theme_text)) {
    return kFailed;
  }
  // The page setup beside the sources, so that the folder can be inspected on its own.
  json::StringSink setup_sink;
  {
    json::Writer w(setup_sink, true);
    write_setup(w, setup);
  }
  if (!write_file((dir / "setup.json").string(), setup_sink.str() + "\n")) return kFailed;
  for (const model::Asset& asset : project->assets) {
    if (!is_asset_id(asset.id)) continue;  // never a path outside the folder
    if (!write_file((dir / "assets" / asset.id).string(), asset.bytes)) return kFailed;
  }
  // The summary is built after the files are written, so JSON on the output means that the folder
  // is complete.
  json::StringSink sink;
  {
    json::Writer w(sink, true);
    w.begin_object();
    w.key("theme");
    w.string(sources.theme);
    w.key("main_bytes");
    w.number(std::uint64_t{sources.main.size()});
    w.key("params_bytes");
    w.number(std::uint64_t{sources.params.size()});
    w.key("section_heads");
    w.boolean(section_heads);
    w.key("warnings");
    w.begin_array();
    // Warnings do not fail the command; they appear in this array and the exit code stays kOk.
    for (const auto& warning : sources.warnings) write_warning(w, warning);
    w.end_array();
    w.key("setup");
    write_setup(w, setup);
    w.end_object();
  }
  std::cout << sink.str() << "\n";
  return kOk;
}

}  // namespace

MLF_DEV_COMMAND("params-typ", "BOOK.json [--only NAMES]", "the resolved design's params.typ (NAMES comma-separated)",
                params_typ);
MLF_DEV_COMMAND("page-geometry", "BOOK.json [--retailer R] [--bleed] [--pages N]", "the page setup as JSON",
                page_geometry_command);
MLF_DEV_COMMAND("main-context", "BOOK.json", "the main-file writer's context and section pieces as JSON",
                main_context);
MLF_DEV_COMMAND("typst-inlines", "BOOK.json RUNS.json [--wrapped] [--protect TEXT:COUNT]...",
                "the Typst markup of inline runs", typst_inlines);
// Repeating --asset matters for a BOOK.json input; load_book does not use the list for a project
// file.
MLF_DEV_COMMAND("generate",
                "BOOK.json|PROJECT.marrowleaf [--asset ID=PATH]... [--retailer R] [--bleed] [--pages N] "
                "[--window FIRST:LAST:PAGE] [--protect TEXT:COUNT]... --out DIR",
                "write main.typ, params.typ, theme.typ, setup.json and assets/ of one generation pass", generate);

}  // namespace marrowleaf::dev
