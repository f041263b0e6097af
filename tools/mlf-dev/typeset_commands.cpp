// mlf-dev commands of the typesetting run: a book typeset into its pages (with the PDF, a page
// picture and the kept sources on request), and the themes' preview pictures.
#include <charconv>
#include <filesystem>
#include <iostream>

#include <fmt/format.h>

#include "book_input.h"
#include "command.h"
#include "model/block.h"
#include "model/json_text.h"
#include "typeset/engine_base.h"
#include "typeset/pdf.h"
#include "typeset/png.h"
#include "typeset/preview.h"
#include "typeset/sources.h"
#include "typeset/theme.h"
#include "typeset/typeset.h"

namespace marrowleaf::dev {
namespace {

using namespace marrowleaf::typeset;
namespace json = marrowleaf::model::json;

// Accepts the text only when from_chars reads it to the end: "12" passes, while "12a", " 12",
// "+12" and an empty text fail, as does a number too large for T. On a conversion error the value
// is left as it was.
template <typename T>
bool parse_number(std::string_view text, T& value) {
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && ptr == text.data() + text.size();
}

// "FIRST:LAST:PAGE" of --window.
std::optional<PreviewWindow> parse_window(std::string_view text) {
  // In "3:7:12" the colons are at 1 and 3, which gives 3, 7 and 12. A missing first colon makes a
  // + 1 wrap to 0, which is harmless because npos is tested before the positions are used.
  const auto a = text.find(':'), b = text.find(':', a + 1);
  if (a == std::string_view::npos || b == std::string_view::npos) return std::nullopt;
  PreviewWindow w;
  // A third colon is caught here: in "1:2:3:4" the last part is "3:4", which parse_number does not
  // read to its end.
  if (!parse_number(text.substr(0, a), w.first_section) ||
      !parse_number(text.substr(a + 1, b - a - 1), w.last_section) ||
      !parse_number(text.substr(b + 1), w.first_page))
    return std::nullopt;
  return w;
}

// Divides as floating point, so parts of a millisecond survive: 1,500,000 ns gives 1.5.
double ms(std::chrono::nanoseconds d) { return static_cast<double>(d.count()) / 1e6; }

// The fallback compile stands first in the params dictionary.
bool used_fallback(const Sources& sources) {
  // The sources carry no separate flag for this, so the marker line itself is searched for; the
  // answer depends on the generator writing exactly that text.
  return sources.params.find(kNoWrapFloatLine) != std::string::npos;
}

// Writes one complete object as the value of a key the caller has already written. Each key here
// must be followed by exactly one value.
void write_page_setup(json::Writer& w, const PageSetup& s) {
  w.begin_object();
  w.key("width_mm"); w.number_f32(s.width_mm);
  w.key("height_mm"); w.number_f32(s.height_mm);
  w.key("margin_inside"); w.number_f64(s.margin_inside);
  w.key("margin_outside"); w.number_f64(s.margin_outside);
  w.key("margin_top"); w.number_f64(s.margin_top);
  w.key("margin_bottom"); w.number_f64(s.margin_bottom);
  w.key("header_ascent"); w.number_f64(s.header_ascent);
  w.key("footer_descent"); w.number_f64(s.footer_descent);
  w.key("hang_inside"); w.number_f64(s.hang_inside);
  w.key("hang_outside"); w.number_f64(s.hang_outside);
  w.key("page_count"); w.number(s.page_count);
  w.key("bleed");
  // Without bleed the key is still written, with null, so readers can rely on it being there.
  if (s.bleed) {
    w.begin_object();
    w.key("size_mm"); w.number_f32(s.bleed->size_mm);
    w.key("inside"); w.boolean(s.bleed->inside);
    w.end_object();
  } else {
    w.null();
  }
  w.end_object();
}

// Streams the result in a fixed key order. Lists such as section_pages and tables use short
// positional arrays, so their element order is part of the format.
std::string output_json(const TypesetOutput& out) {
  json::StringSink sink;
  {
    // The writer lives in an inner block and is gone before the sink's string is taken, so nothing
    // can be added to the text after that.
    json::Writer w(sink, true);
    w.begin_object();
    w.key("theme"); w.string(out.sources.theme);
    w.key("pages"); w.number(static_cast<std::uint64_t>(out.document.page_count()));
    w.key("page_size_pt");
    w.begin_array();
    // Only the size at index 0 is reported, as two numbers; when there is none, the array stays
    // empty.
    if (auto size = out.document.page_size(0)) {
      w.number_f64(size->first);
      w.number_f64(size->second);
    }
    w.end_array();
    w.key("page_labels");
    w.begin_array();
    for (const auto& label : out.page_labels) w.string(label);
    w.end_array();
    w.key("section_pages");
    w.begin_array();
    for (const auto& [section, page] : out.section_pages) {
      // One pair per entry, section first and then page.
      w.begin_array(); w.number(section); w.number(page); w.end_array();
    }
    w.end_array();
    w.key("tables");
    w.begin_array();
    for (const auto& t : out.tables) {
      w.begin_array();
      // Four numbers per table: start page, start y, end page, end y.
      w.number(t.start_page); w.number_f64(t.start_y); w.number(t.end_page); w.number_f64(t.end_y);
      w.end_array();
    }
    w.end_array();
    w.key("contents_pages"); w.number(out.contents_pages);
    w.key("passes"); w.number(out.passes);
    w.key("provisional"); w.boolean(out.provisional);
    w.key("fallback"); w.boolean(used_fallback(out.sources));
    w.key("bleed"); w.boolean(out.bleed);
    w.key("retailer");
    // The enum value is the index into the name table, so the two must keep the same order. The
    // placement names below work the same way.
    if (out.retailer) w.string(model::kRetailerNames[static_cast<int>(*out.retailer)]); else w.null();
    w.key("setup"); write_page_setup(w, out.setup);
    w.key("design_warnings");
    w.begin_array();
    for (const auto& warning : out.sources.warnings) write_warning(w, warning);
    w.end_array();
    w.key("warnings"); w.string(out.warnings);
    w.key("pictures");
    w.begin_array();
    for (const PlacementNote& p : picture_placements(out)) {
      w.begin_object();
      w.key("section"); w.number(p.section);
      w.key("block"); w.number(p.block);
      w.key("page"); w.number(p.page);
      w.key("width_mm"); w.number_f64(p.width_mm);
      w.key("height_mm"); w.number_f64(p.height_mm);
      w.key("dpi");
      // Null when the placement has no effective resolution, so it cannot be mistaken for a
      // resolution of 0.
      if (p.effective_dpi) w.number_f64(*p.effective_dpi); else w.null();
      w.key("placement"); w.string(model::kPlacementNames[static_cast<int>(p.placement)]);
      w.key("narrowed"); w.boolean(p.narrowed);
      w.key("centred"); w.boolean(p.centred);
      w.key("moved"); w.boolean(p.moved);
      w.end_object();
    }
    w.end_array();
    w.key("generate_ms"); w.number_f64(ms(out.generate_time));
    w.key("compile_ms"); w.number_f64(ms(out.compile_time));
    w.end_object();
  }
  return sink.str();
}

// Writes the three Typst sources into the directory. A false result makes the command fail; files
// written before the failure stay.
bool write_sources(const std::string& dir, const Sources& sources) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // An existing directory is not an error here, so a second run writes into the same place.
  fs::create_directories(dir, ec);
  if (ec) {
    fail(fmt::format("cannot create {}: {}", dir, ec.message()));
    return false;
  }
  // Stays empty when the themes do not load or the id is not found; theme.typ is then still
  // written, with no content.
  std::string_view theme_text;
  if (auto themes = built_in_themes(); themes.ok()) {
    if (const Theme* theme = find_theme(*themes, sources.theme)) theme_text = theme->typst_source;
  }
  const fs::path root = dir;
  // The && chain stops at the first file that cannot be written.
  return write_file((root / "main.typ").string(), sources.main) &&
         write_file((root / "params.typ").string(), sources.params) &&
         write_file((root / "theme.typ").string(), theme_text);
}

// Reads all options first, then loads and typesets the book, then writes the requested files, and
// prints the JSON last. A run that fails on the way prints no JSON.
int typeset_command(const Args& args) {
  ArgReader reader(args);
  const auto assets = reader.options("asset");
  std::optional<model::PrintTarget> target;
  if (!read_target_options(reader, target)) return kFailed;
  const auto assumed = reader.option("assumed-pages");
  TypesetOptions options;
  options.single_pass = reader.flag("single-pass");
  const auto window = reader.option("window");
  const auto pdf_out = reader.option("pdf");
  const auto png_spec = reader.option("png");
  const auto sources_dir = reader.option("sources");
  const auto rest = reader.positional();
  // Asked after the options have been read, so that what remains should be just the one input
  // path.
  if (!rest || rest->size() != 1 || reader.bad()) return usage_error("typeset");
  // Stays empty without the option, so typeset can tell "not given" from a given 0.
  std::optional<std::uint64_t> assumed_pages;
  if (assumed) {
    std::uint64_t n = 0;
    if (!parse_number(*assumed, n)) return usage_error("typeset");
    assumed_pages = n;
  }
  if (window) {
    options.preview_window = parse_window(*window);
    // A malformed window ends the run here, before the book is loaded.
    if (!options.preview_window) return usage_error("typeset");
  }
  auto input = load_book_input(rest->front(), assets);
  if (!input) return kFailed;
  // The target comes whole from one side: a target from the command line replaces the book's, and
  // bleed and retailer are not mixed from the two at this point.
  const model::PrintTarget used = target.value_or(input->target);

  auto output = typeset::typeset(engine_base(), input->book, input->pictures, used.bleed, used.retailer,
                        assumed_pages, options);
  if (!output.ok()) {
    // The engine's log goes to standard error, which keeps standard output for the JSON.
    std::cerr << render_log_text(output.error());
    return kFailed;
  }
  if (sources_dir && !write_sources(*sources_dir, output->sources)) return kFailed;
  if (pdf_out) {
    auto pdf = write_pdf(*output);
    if (!pdf.ok()) {
      std::cerr << render_log_text(*pdf.error().log);
      return kFailed;
    }
    if (!write_file(*pdf_out, *pdf)) return kFailed;
  }
  if (png_spec) {
    // Only the first two colons separate, so the path may contain more: "0:2:C:/a.png" has them at
    // 1 and 3 and leaves "C:/a.png".
    const auto a = png_spec->find(':'), b = png_spec->find(':', a + 1);
    std::size_t page = 0;
    double scale = 0;
    if (a == std::string::npos || b == std::string::npos ||
        !parse_number(std::string_view(*png_spec).substr(0, a), page) ||
        !parse_number(std::string_view(*png_spec).substr(a + 1, b - a - 1), scale))
      return usage_error("typeset");
    // The page number is passed on as typed, with no shift, and a page or scale that cannot be
    // rendered is reported with both values.
    auto image = output->document.render(page, scale);
    if (!image) return fail(fmt::format("cannot render page {} at scale {}", page, scale));
    auto png = encode_png(*image);
    if (!png.ok()) return fail(png.error());
    if (!write_file(png_spec->substr(b + 1), *png)) return kFailed;
  }
  std::cout << output_json(*output) << "\n";
  return kOk;
}

// Chooses between the stored picture and a new one, then writes whichever it got to --out and
// prints a short JSON line.
int theme_preview(const Args& args) {
  ArgReader reader(args);
  const auto out = reader.option("out");
  const bool fresh = reader.flag("fresh");
  const auto rest = reader.positional();
  if (!rest || rest->size() != 1 || !out) return usage_error("theme-preview");
  auto themes = built_in_themes();
  if (!themes.ok()) return fail(themes.error().display());
  const Theme* theme = find_theme(*themes, rest->front());
  if (theme == nullptr) return fail(fmt::format("no built-in theme `{}`", rest->front()));
  std::string png;
  // A theme without a stored picture is typeset even without --fresh, so a missing picture is not
  // an error.
  if (!fresh && !theme->preview_png.empty()) {
    png = std::string(theme->preview_png);
  } else {
    auto made = render_theme_preview(theme->id);
    if (!made.ok()) {
      std::cerr << render_log_text(made.error());
      return kFailed;
    }
    png = std::move(made).value();
  }
  if (!write_file(*out, png)) return kFailed;
  // Doubled braces are fmt's way to print a single one. Width and height are the preview
  // constants; only the byte count is taken from the picture.
  std::cout << fmt::format("{{\"theme\": \"{}\", \"width\": {}, \"height\": {}, \"bytes\": {}}}\n",
                           theme->id, kPreviewWidth, kPreviewHeight, png.size());
  return kOk;
}

// --retailer and --bleed are not read in typeset_command itself but belong to read_target_options,
// so a change to them starts there.
MLF_DEV_COMMAND("typeset",
                "PROJECT|BOOK.json|MANUSCRIPT [--asset ID=PATH]... [--retailer R] [--bleed] "
                "[--assumed-pages N] [--single-pass] [--window FIRST:LAST:PAGE] [--pdf OUT] "
                "[--png PAGE:SCALE:OUT] [--sources DIR]",
                "typeset a book into its pages, with its PDF, a page picture or its sources",
                typeset_command);
MLF_DEV_COMMAND("theme-preview", "ID --out FILE [--fresh]",
                "write a theme's preview picture (built in, or typeset now with --fresh)",
                theme_preview);

}  // namespace
}  // namespace marrowleaf::dev
