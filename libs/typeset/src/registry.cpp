// The once-only design data: the parameter library, the page types and the theme registry,
// each computed on first use (function-local statics: concurrent first callers wait) and kept,
// success or failure, for the rest of the run.
#include "theme_load.h"

#include "base/embed.h"

namespace marrowleaf::embed {
// The table and its count are defined elsewhere and must agree: design_data_file reads exactly
// that many entries.
extern const EmbeddedFile mlf_typeset_files[];
extern const std::size_t mlf_typeset_file_count;
}  // namespace marrowleaf::embed

namespace marrowleaf::typeset {
namespace {

const Library& params_library() {
  static const Library library = load_params_library(design_data_file("params.toml"));
  return library;
}

// Calling params_library() inside the initialiser loads the library first, so a failure there
// reaches load_registry as its argument and becomes the registry's own error.
const Result<std::vector<Theme>, ThemeError>& registry() {
  // Takes the library's guard from inside its own; nothing takes them the other way round.
  static const Result<std::vector<Theme>, ThemeError> themes = load_registry(params_library(), theme_table());
  return themes;
}

const Result<std::vector<PageType>, ThemeError>& page_type_list() {
  static const Result<std::vector<PageType>, ThemeError> types =
      load_page_types(design_data_file("page-types.toml"));
  return types;
}

}  // namespace

// Compares whole paths and takes the first match. An unknown path gives an empty view instead of
// an error, so a mistyped name shows up only when the text is used. It touches none of the cached
// data, which lets the initialisers above call it.
std::string_view design_data_file(std::string_view path) {
  for (std::size_t i = 0; i < embed::mlf_typeset_file_count; ++i) {
    if (embed::mlf_typeset_files[i].path == path) return embed::mlf_typeset_files[i].text();
  }
  return {};
}

// The table is static, so the span stays valid after the call. Its order becomes the order of the
// themes in the registry. A new theme needs a row here as well as its four embedded files.
std::span<const ThemeSource> theme_table() {
  static const ThemeSource table[] = {
      {"classic", design_data_file("themes/classic/theme.toml"), design_data_file("themes/classic/theme.typ"),
       design_data_file("themes/classic/ebook.css"), design_data_file("themes/classic/preview.png")},
      {"literary", design_data_file("themes/literary/theme.toml"), design_data_file("themes/literary/theme.typ"),
       design_data_file("themes/literary/ebook.css"), design_data_file("themes/literary/preview.png")},
      {"minimal", design_data_file("themes/minimal/theme.toml"), design_data_file("themes/minimal/theme.typ"),
       design_data_file("themes/minimal/ebook.css"), design_data_file("themes/minimal/preview.png")},
      {"modern", design_data_file("themes/modern/theme.toml"), design_data_file("themes/modern/theme.typ"),
       design_data_file("themes/modern/ebook.css"), design_data_file("themes/modern/preview.png")},
  };
  return table;
}

Library load_params_library(std::string_view text) {
  auto raw = read_library(text);
  if (!raw) return err(ThemeError{"lib", "params.toml: " + raw.error()});
  return std::move(*raw);
}

Result<std::vector<PageType>, ThemeError> load_page_types(std::string_view text) {
  auto types = read_page_types(text);
  if (!types) return err(ThemeError{"lib", "page-types.toml: " + types.error()});
  return std::move(*types);
}

// All or nothing: the first manifest that fails ends the load, and the themes already built are
// dropped. The error names that theme's id, whereas a library error is passed on unchanged under
// "lib".
Result<std::vector<Theme>, ThemeError> load_registry(const Library& library, std::span<const ThemeSource> table) {
  if (!library) return err(library.error());
  std::vector<Theme> themes;
  themes.reserve(table.size());
  for (const auto& entry : table) {
    auto loaded = load_theme(*library, entry.manifest);
    if (!loaded) return err(ThemeError{std::string(entry.id), loaded.error()});
    Theme theme;
    theme.id = std::string(entry.id);
    theme.manifest = std::move(loaded->manifest);
    theme.page = loaded->page;
    theme.typst_source = entry.typst_source;
    theme.epub_css = entry.epub_css;
    theme.preview_png = entry.preview_png;
    themes.push_back(std::move(theme));
  }
  return themes;
}

// For a theme "classic" and message "x" this gives "themes/classic/theme.toml: x".
std::string ThemeError::display() const { return "themes/" + theme + "/theme.toml: " + message; }

// The span points into the static registry, so it and pointers to its themes stay valid for the
// rest of the run. The error is a copy.
Result<std::span<const Theme>, ThemeError> built_in_themes() {
  const auto& themes = registry();
  if (!themes) return err(themes.error());
  return std::span<const Theme>(*themes);
}

Result<std::span<const PageType>, ThemeError> page_types() {
  const auto& types = page_type_list();
  if (!types) return err(types.error());
  return std::span<const PageType>(*types);
}

// The pointer goes into the caller's span and lives as long as the themes behind it. Null means no
// exact match, which resolve_design_with uses to fall back to "classic".
const Theme* find_theme(std::span<const Theme> themes, std::string_view id) {
  for (const auto& theme : themes) {
    if (theme.id == id) return &theme;
  }
  return nullptr;
}

// Loads the given text against the built-in library without touching the cached registry. A
// library failure is turned into text by display(), while a manifest failure comes back as
// load_theme wrote it.
Status<std::string> check_manifest_text(std::string_view manifest) {
  const auto& library = params_library();
  if (!library) return err(library.error().display());
  auto loaded = load_theme(*library, manifest);
  if (!loaded) return err(loaded.error());
  return ok_unit();
}

// The reverse check: a candidate library is tried against the built-in manifests. The themes are
// built afresh and thrown away, so the cached library and registry stay as they were.
Status<ThemeError> check_library_text(std::string_view text) {
  auto themes = load_registry(load_params_library(text), theme_table());
  if (!themes) return err(themes.error());
  return ok_unit();
}

}  // namespace marrowleaf::typeset
