// Sources of the engine world: the source handle, the generated sources, the process-wide
// tables of the library files (/lib/) and of the package files, and the lookup over all of them.
#include "typeset/world.h"

#include <cstdlib>

#include "embedded.h"
#include "engine_glue.h"
#include "packages.h"

namespace marrowleaf::typeset {

// Owns the engine's handle; never copied (copies of Source share it).
struct Source::Handle {
  VellarSource* source;
  std::string package;
  std::string path;
  Handle(VellarSource* s, std::string pkg, std::string p)
      : source(s), package(std::move(pkg)), path(std::move(p)) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { vellar_source_free(source); }
};

std::optional<Source> Source::make(std::string_view package, std::string_view path,
                                   std::string_view text) {
  VellarSource* handle =
      vellar_source_new(VellarFileId{glue::str(package), glue::str(path)}, glue::str(text));
  if (handle == nullptr) return std::nullopt;
  Source source;
  source.handle_.reset(new Handle(handle, std::string(package), std::string(path)));
  return source;
}

const std::string& Source::package() const { return handle_->package; }
const std::string& Source::path() const { return handle_->path; }
std::string_view Source::text() const { return glue::view(vellar_source_text(handle_->source)); }
VellarSource* Source::handle() const { return handle_->source; }

std::optional<std::size_t> Source::line_of(std::size_t offset) const {
  const int64_t line = vellar_source_line(handle_->source, offset);
  if (line < 0) return std::nullopt;
  return static_cast<std::size_t>(line);
}

bool Source::replace(std::string_view text) {
  return vellar_source_replace(handle_->source, glue::str(text));
}

namespace {

// The text with every byte that is not part of a well-formed UTF-8 sequence replaced by U+FFFD.
std::string valid_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    bool ok = n > 0 && i + n <= text.size();
    for (std::size_t k = 1; ok && k < n; ++k) ok = (static_cast<unsigned char>(text[i + k]) >> 6) == 0x2;
    if (ok && n > 1) {
      // Overlong forms, surrogates and values past U+10FFFF are not well formed either.
      const auto c1 = static_cast<unsigned char>(text[i + 1]);
      ok = !(n == 2 && c < 0xC2) && !(n == 3 && c == 0xE0 && c1 < 0xA0) &&
           !(n == 3 && c == 0xED && c1 >= 0xA0) && !(n == 4 && c == 0xF0 && c1 < 0x90) &&
           !(n == 4 && (c > 0xF4 || (c == 0xF4 && c1 >= 0x90)));
    }
    if (ok) {
      out.append(text.substr(i, n));
      i += n;
    } else {
      out.append("\xEF\xBF\xBD");
      i += 1;
    }
  }
  return out;
}


constexpr std::string_view kLibraryFiles[] = {
    "art.typ",        "body.typ",         "caps.typ",          "columns.typ",
    "contents.typ",   "display-pages.typ", "edge-strip.typ",   "folios.typ",
    "geometry.typ",   "labels.typ",       "line-grid.typ",     "openers.typ",
    "opener-styles.typ", "opening.typ",   "ornaments.typ",     "pictures.typ",
    "roles.typ",      "running-heads.typ", "scene-breaks.typ", "tables.typ",
    "text-blocks.typ",
};

}  // namespace

Source make_generated_source(std::string_view path, std::string_view text) {
  // The paths are fixed ones that always parse: failing here is a broken build, not an input
  // problem. A stray invalid UTF-8 byte must not stop the run: it is replaced.
  auto source = Source::make("", path, valid_utf8(text));
  if (!source) std::abort();
  return *std::move(source);
}

GeneratedSources make_generated_sources(std::string_view main, std::string_view params,
                                        std::string_view theme) {
  return GeneratedSources{make_generated_source("/main.typ", main),
                          make_generated_source("/params.typ", params),
                          make_generated_source("/theme.typ", theme)};
}

const std::vector<Source>& library_sources() {
  static const std::vector<Source> sources = [] {
    std::vector<Source> out;
    for (auto name : kLibraryFiles) {
      const std::string path = "lib/" + std::string(name);
      if (const auto* file = embedded_file(path)) {
        if (auto source = Source::make("", "/" + path, file->text())) out.push_back(*source);
      }
    }
    return out;
  }();
  return sources;
}

const std::vector<Source>& package_sources() {
  static const std::vector<Source> sources = [] {
    std::vector<Source> out;
    for (const auto& package : embedded_packages()) {
      for (const auto& file : package.files) {
        if (auto source = Source::make(package.id, "/" + std::string(file.path), file.text)) {
          out.push_back(*source);
        }
      }
    }
    return out;
  }();
  return sources;
}

const Source* find_source(const GeneratedSources& sources, std::string_view package,
                          std::string_view path) {
  auto same = [&](const Source& s) { return s.package() == package && s.path() == path; };
  for (const Source* s : {&sources.main, &sources.params, &sources.theme}) {
    if (same(*s)) return s;
  }
  for (const auto& s : library_sources()) {
    if (same(s)) return &s;
  }
  for (const auto& s : package_sources()) {
    if (same(s)) return &s;
  }
  return nullptr;
}

}  // namespace marrowleaf::typeset
