// `mlf-dev make-book`, the main job without a window: a manuscript or project, with the design
// changes the interface would send, typeset once into the print PDF and checked by the print
// preflight on that same document, then written as the e-book the window's export makes, with
// a plain report of pages, import warnings, design warnings and the findings of both checks.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <iostream>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "app_api/design.h"
#include "book_input.h"
#include "command.h"
#include "ebook_input.h"
#include "epub/epub.h"
#include "epub/findings_json.h"
#include "epub/preflight.h"
#include "model/json_text.h"
#include "typeset/compile.h"
#include "typeset/design.h"
#include "typeset/engine_base.h"
#include "typeset/finding_json.h"
#include "typeset/preflight.h"
#include "typeset/theme.h"
#include "typeset/typeset.h"
#include "warning_texts.h"

namespace marrowleaf::dev {
namespace {

namespace fs = std::filesystem;
namespace json = model::json;

// Used in the error message only; read_retailer does the matching, so a new name has to be added
// in both places.
constexpr std::string_view kRetailerChoice = "kdp, ingram-spark, bod, generic or none";

// The options as typed, before any check of their values. An empty optional means the option was
// not given, which is different from --target none.
struct BookRequest {
  std::string input;
  std::optional<std::string> theme;
  std::optional<std::string> trim;
  std::optional<std::string> target;
  bool bleed = false;
  bool kindle = false;
  std::string out_dir = ".";
};

// Prints the problem and the usage; the status of bad usage.
int bad_usage(std::string_view problem) {
  std::cerr << problem << "\n";
  return usage_error("make-book");
}

// Options take their value from the next argument; the one argument left is the input.
std::optional<BookRequest> read_request(const Args& args, int& status) {
  BookRequest r;
  std::vector<std::string> inputs;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Points at the field that receives the value. It stays null for --out as well, whose field is
    // a plain string, hence the separate test below.
    std::optional<std::string>* value = a == "--theme" ? &r.theme : a == "--trim" ? &r.trim : a == "--target" ? &r.target : nullptr;
    if (value != nullptr || a == "--out") {
      // An argument starting with two dashes is not taken as a value, so "--theme --bleed" reports
      // a missing value instead of a theme named "--bleed".
      if (i + 1 >= args.size() || args[i + 1].starts_with("--")) {
        status = bad_usage(a + " needs a value");
        return std::nullopt;
      }
      if (value != nullptr) *value = args[++i]; else r.out_dir = args[++i];
    } else if (a == "--bleed") {
      r.bleed = true;
    } else if (a == "--kindle") {
      r.kindle = true;
    } else if (a.size() > 1 && a[0] == '-') {
      status = bad_usage("unknown option " + a);
      return std::nullopt;
    } else {
      inputs.push_back(a);
    }
  }
  // Checked after the loop, so options may stand before or after the input.
  if (inputs.size() != 1) {
    status = bad_usage(inputs.empty() ? "no manuscript or project given"
                                      : fmt::format("one manuscript or project at a time, not {}", inputs.size()));
    return std::nullopt;
  }
  r.input = inputs.front();
  return r;
}

// Changes only the bytes A to Z, so multi-byte UTF-8 characters such as "×" stay intact for the
// searches that follow.
std::string lower_ascii(std::string text) {
  for (char& c : text) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
  return text;
}

// A preset's name for the command line: its label up to a bracket, without spaces, "×" as "x",
// in lower case ("6 × 9 in" is "6x9in", "A5 (148 × 210 mm)" is "a5").
std::string preset_name(std::string_view label) {
  // Without a bracket find returns npos, and substr then keeps the whole label.
  label = label.substr(0, label.find(" ("));
  std::string name;
  for (std::size_t i = 0; i < label.size(); ++i) {
    // The sign takes two bytes in UTF-8, so two are compared and the extra step skips the second.
    if (label.substr(i, 2) == "\u00d7") {
      name += 'x';
      ++i;
    } else if (label[i] != ' ') {
      name += label[i];
    }
  }
  return lower_ascii(name);
}

// The finite check is needed because from_chars also accepts "inf" and "nan".
bool read_float(std::string_view text, float& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

// "WxH" in millimetres ("mm" may follow) or a preset's name; the range is the settings' check.
std::optional<model::TrimSize> read_trim(const std::string& text, std::string& problem) {
  // Normalises the text the way preset_name does, so that both sides compare equal: "152.4 × 228.6
  // mm" becomes "152.4x228.6mm", matches no preset name of that form, loses its "mm" and is split
  // at the x into 152.4 and 228.6.
  std::string t = lower_ascii(text);
  for (std::size_t at; (at = t.find("\u00d7")) != std::string::npos;) t.replace(at, 2, "x");
  t.erase(std::remove(t.begin(), t.end(), ' '), t.end());
  const app::DesignPresets presets = app::design_catalogue();
  std::vector<std::string> names;
  for (const app::TrimPreset& p : presets.trims) {
    // The names are collected while searching; when no preset matches, the list is complete for
    // the error message.
    names.push_back(preset_name(p.label));
    if (names.back() == t) return p.trim;
  }
  // Done after the preset search, which compares the text with its unit still on.
  if (t.ends_with("mm")) t.resize(t.size() - 2);
  const std::size_t x = t.find('x');
  model::TrimSize trim;
  if (x != std::string::npos && read_float(std::string_view(t).substr(0, x), trim.width_mm) &&
      read_float(std::string_view(t).substr(x + 1), trim.height_mm)) {
    return trim;
  }
  problem = fmt::format("--trim {} is neither WxH in millimetres (such as 152.4x228.6) nor a size of {}", text,
                        fmt::join(names, ", "));
  return std::nullopt;
}

// The result is empty both for "none" and for an unknown name; known tells the two apart.
std::optional<model::Retailer> read_retailer(const std::string& name, bool& known) {
  known = name == "none";
  for (std::size_t i = 0; i < 4 && !known; ++i) {
    if (name == model::kRetailerNames[i]) {
      known = true;
      // The index becomes the enum value, so kRetailerNames must keep the order of
      // model::Retailer.
      return static_cast<model::Retailer>(i);
    }
  }
  return std::nullopt;
}

// Judges by the file name alone, without opening the file and without regard to case. The size
// test refuses a file called just ".md", which has no name before its extension.
bool is_book_input(const std::string& path) {
  const std::string name = lower_ascii(fs::path(path).filename().string());
  for (const char* ext : {".md", ".markdown", ".docx", ".marrowleaf"}) {
    if (name.size() > std::string_view(ext).size() && name.ends_with(ext)) return true;
  }
  return false;
}

// Serves an error message, so a failure to load the themes gives empty text rather than a second
// error.
std::string theme_names() {
  std::vector<std::string> ids;
  if (auto themes = typeset::built_in_themes(); themes.ok()) {
    for (const auto& t : *themes) ids.push_back(t.id);
  }
  return fmt::format("{}", fmt::join(ids, ", "));
}

// "  print preflight: 2 finding(s)" and a line "    severity: message" per finding of the JSON.
void print_findings(std::string_view title, const std::string& findings) {
  auto parsed = json::parse(findings);
  // A named empty array gives list something to refer to when the JSON holds no array.
  const json::Array none;
  const json::Array& list = parsed.ok() && parsed->is_array() ? parsed->as_array() : none;
  std::cout << "  " << title << ": " << list.size() << " finding(s)\n";
  for (const json::Value& f : list) {
    const json::Value* severity = f.find("severity");
    const json::Value* message = f.find("message");
    std::cout << "    " << (severity && severity->is_string() ? severity->as_string() : "?") << ": "
              << (message && message->is_string() ? message->as_string() : "") << "\n";
  }
}

void print_import_warnings(const BookInput& input, const std::string& file_name) {
  // A project prints no line at all here, not a count of zero.
  if (input.is_project) return;
  const auto texts = import_warning_texts(input, file_name);
  std::cout << "  import warnings: " << texts.size() << "\n";
  for (const WarningText& t : texts) {
    std::cout << "    " << t.text << "\n";
    if (!t.where.empty()) std::cout << "      " << t.where << "\n";
    for (const std::string& b : t.breaks) std::cout << "      " << b << "\n";
  }
}

// A preset's label ("6 × 9 in") when the trim is one, else "W × H mm".
std::string trim_text(const model::TrimSize& trim) {
  for (const app::TrimPreset& p : app::design_catalogue().trims) {
    // The match is exact, so a size typed in millimetres gets a label only when it equals the
    // preset's.
    if (p.trim == trim) return p.label;
  }
  return fmt::format("{} \u00d7 {} mm", app::shortest_float(trim.width_mm), app::shortest_float(trim.height_mm));
}

// Starts with its own comma because it is appended straight after the trim: a retailer and bleed
// give ", for kdp, with bleed", and neither gives nothing.
std::string target_text(const model::PrintTarget& target) {
  std::string text = target.retailer ? fmt::format(", for {}", model::kRetailerNames[static_cast<int>(*target.retailer)]) : "";
  return target.bleed ? text + ", with bleed" : text;
}

// Typesets once, writes the PDF and runs the print preflight on the same document and bytes.
bool print_book(const BookInput& input, const model::PrintTarget& target, const std::string& path,
                const std::string& file_name) {
  auto output = typeset::typeset(typeset::engine_base(), input.book, input.pictures, target.bleed, target.retailer,
                                 std::nullopt, {});
  if (!output.ok()) {
    std::cerr << typeset::render_log_text(output.error());
    return false;
  }
  auto pdf = typeset::write_pdf(*output);
  if (!pdf.ok()) {
    std::cerr << typeset::render_log_text(*pdf.error().log);
    return false;
  }
  // The PDF is on disk before the preflight runs, so findings never hold it back.
  if (!write_file(path, *pdf)) return false;
  const std::optional<typeset::PageSetup> setup = output->setup;
  // Whether the layout settled is read from the engine's warnings; it goes both to the preflight
  // and into the summary line.
  const bool settled = typeset::layout_settled(output->warnings);
  const typeset::PreflightLayout layout{output->document, output->page_labels, output->tables,
                                        output->contents_pages, setup, target, settled};
  const auto findings = typeset::preflight_print(input.book, input.pictures, layout, *pdf);

  // These findings are counted for the summary line and still appear in the full list further
  // down.
  const auto apart = std::count_if(findings.begin(), findings.end(), [](const typeset::Finding& f) {
    return std::holds_alternative<typeset::finding::NoteMisplaced>(f.kind);
  });
  const std::string notes = apart == 0   ? std::string()
                            : apart == 1 ? std::string(", 1 note apart from its mark")
                                         : fmt::format(", {} notes apart from their marks", apart);

  std::cout << "PDF: " << path << "\n";
  std::cout << fmt::format("  {} pages, theme {}, {}{}, {} pass(es){}{}\n", output->document.page_count(),
                           output->sources.theme, trim_text(input.book.style.trim), target_text(target),
                           output->passes, settled ? "" : ", the layout did not settle", notes);
  print_import_warnings(input, file_name);
  std::cout << "  design warnings: " << output->sources.warnings.size() << "\n";
  for (const auto& warning : output->sources.warnings) {
    // The inner block ends the writer before the sink's text is taken.
    json::StringSink sink;
    {
      json::Writer w(sink, false);
      typeset::write_warning(w, warning);
    }
    std::cout << "    " << sink.take() << "\n";
  }
  if (!output->warnings.empty()) {
    std::cout << "  engine warnings:\n";
    std::string_view rest = output->warnings;
    while (!rest.empty()) {
      const std::size_t end = rest.find('\n');
      std::cout << "    " << rest.substr(0, end) << "\n";
      // Without the npos case, end + 1 would wrap to 0 and the same last line would be printed
      // forever.
      rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    }
  }
  print_findings("print preflight", typeset::findings_json(findings));
  return true;
}

// The same prepared pictures go into the build and the preflight, so both see one set. The
// preflight works on the book and pictures, not on the built bytes.
bool ebook(const BookInput& input, bool kindle, const std::string& path) {
  auto options = design_epub_options(input.book, {model::utc_timestamp(), std::nullopt, kindle});
  if (!options) return false;
  const auto pictures = ebook_pictures(input.book, input.pictures);
  auto built = epub::build_epub_from(input.book, pictures, *options);
  if (!built.ok()) {
    fail(epub::epub_error_message(built.error()));
    return false;
  }
  if (!write_file(path, built->bytes)) return false;
  std::cout << "EPUB: " << path << (kindle ? " (for Kindle)" : "") << "\n";
  print_findings("e-book preflight", epub::epub_findings_json(epub::epub_preflight_from(input.book, pictures)));
  return true;
}

// Arguments are checked before the book is loaded, so most mistakes cost no work. Bad options
// return the usage status, while loading, folder and output problems return kFailed or the result
// of fail.
int make_book(const Args& args) {
  int status = kOk;
  auto request = read_request(args, status);
  if (!request) return status;
  if (!is_book_input(request->input)) {
    return bad_usage(fmt::format("{} is neither a manuscript (.md, .markdown, .docx) nor a project (.marrowleaf)",
                                 request->input));
  }
  std::optional<model::TrimSize> trim;
  if (request->trim) {
    std::string problem;
    trim = read_trim(*request->trim, problem);
    if (!trim) return bad_usage(problem);
  }
  // Starts true so that a request without --target passes; retailer then stays empty and is not
  // applied.
  bool known_retailer = true;
  std::optional<model::Retailer> retailer;
  if (request->target) {
    retailer = read_retailer(*request->target, known_retailer);
    if (!known_retailer) return bad_usage(fmt::format("--target {} is not one of {}", *request->target, kRetailerChoice));
  }

  auto input = load_book_input(request->input, {});
  if (!input) return kFailed;
  // The design changes as the interface sends them, so that they meet the same checks.
  app::SettingsChange change;
  change.theme = request->theme;
  change.trim = trim;
  auto style = app::apply_settings_change(input->book.style, change);
  if (!style) {
    std::string message = style.error().message();
    // The list of themes is added by the wording of the message, so the hint depends on the words
    // "no theme" staying in it.
    if (request->theme && message.find("no theme") != std::string::npos) message += " (themes: " + theme_names() + ")";
    return bad_usage(message);
  }
  // Has to come before the two outputs, which both read the style from input->book.
  input->book.style = std::move(style).value();
  model::PrintTarget target = input->target;
  // Tests the option and not the retailer, because --target none gives an empty retailer that must
  // replace the one loaded with the book.
  if (request->target) target.retailer = retailer;
  // The option can only switch bleed on; a bleed loaded with the book stays without it.
  if (request->bleed) target.bleed = true;

  std::error_code ec;
  // An existing folder is no error, so repeated runs can write to the same place.
  fs::create_directories(request->out_dir, ec);
  if (ec) return fail(fmt::format("cannot create {}: {}", request->out_dir, ec.message()));
  // The whole file name, so that novel.md and novel.docx keep apart.
  const std::string file_name = fs::path(request->input).filename().string();
  const fs::path out = request->out_dir;
  // The PDF comes first; if it fails no e-book is made, and if the e-book fails the PDF stays on
  // disk.
  if (!print_book(*input, target, (out / (file_name + ".pdf")).string(), file_name)) return kFailed;
  if (!ebook(*input, request->kindle, (out / (file_name + ".epub")).string())) return kFailed;
  // Warnings and findings are only reported; they do not change the status.
  return kOk;
}

MLF_DEV_COMMAND("make-book",
                "MANUSCRIPT|PROJECT [--theme ID] [--trim WxH|PRESET] [--target kdp|ingram-spark|bod|generic|none] "
                "[--bleed] [--kindle] [--out DIR]",
                "typeset a manuscript or project into DIR/NAME.pdf (with its print preflight) and DIR/NAME.epub, "
                "and report on both",
                make_book);

}  // namespace
}  // namespace marrowleaf::dev
