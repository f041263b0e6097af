// The engine's file world of one compile (BookWorld): the three generated sources, the Typst
// library and the packages held in memory, the fonts of the engine base, the book's pictures
// under /assets/ and a fixed date. Also the source lookup shared with the diagnostics.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "typeset/diagnostics.h"
#include "typeset/engine_document.h"

struct VellarSource;

namespace marrowleaf::typeset {

class EngineBase;

// A parsed Typst source under its file id (package id text, "" for none, and rooted virtual
// path). Copies share one engine source; the text is never copied again.
class Source {
 public:
  // nullopt when the id cannot be parsed or the text is not UTF-8.
  static std::optional<Source> make(std::string_view package, std::string_view path,
                                    std::string_view text);
  const std::string& package() const;
  const std::string& path() const;
  std::string_view text() const;
  // The 0-based line holding a byte offset (the engine's line breaks); nullopt past the end.
  std::optional<std::size_t> line_of(std::size_t offset) const;
  // Replaces the text in place, reparsing only what changed; affects every copy.
  bool replace(std::string_view text);
  VellarSource* handle() const;

 private:
  struct Handle;
  std::shared_ptr<Handle> handle_;
};

// The generated sources of one compile, in this order: "/main.typ", "/params.typ",
// "/theme.typ".
struct GeneratedSources {
  Source main;
  Source params;
  Source theme;
};
GeneratedSources make_generated_sources(std::string_view main, std::string_view params,
                                        std::string_view theme);
// One source of the project root (path "/main.typ" and the like); bytes that are not UTF-8 are
// replaced by U+FFFD, so that it never fails.
Source make_generated_source(std::string_view path, std::string_view text);

// The source with this file id: the generated ones, then the library sources in table order,
// then the package sources; nullptr for none.
const Source* find_source(const GeneratedSources& sources, std::string_view package,
                          std::string_view path);

// The process-wide tables of fixed sources, built once: library files under /lib/ and the
// files of the packages held in memory.
const std::vector<Source>& library_sources();
const std::vector<Source>& package_sources();

// A picture of the book as the world serves it: its id and bytes, borrowed for the compile.
struct PictureView {
  std::string_view id;
  std::string_view bytes;
};

// Bytes a world operation hands out, with what keeps them alive (empty for static data).
struct WorldFile {
  std::string_view bytes;
  std::shared_ptr<const void> keep;
};

struct WorldDate {
  int year;
  int month;
  int day;
};

class BookWorld {
 public:
  BookWorld(const EngineBase& base, GeneratedSources sources, std::vector<PictureView> pictures);

  const EngineBase& base() const { return *base_; }
  const GeneratedSources& sources() const { return sources_; }
  // The seven operations (library and font book are the base's; main is "/main.typ").
  const Source* source(std::string_view package, std::string_view path) const;
  // An /assets/ request never fails (the placeholder stands in); nullopt means not found.
  std::optional<WorldFile> file(std::string_view package, std::string_view path) const;
  // The index when the base has a font there.
  std::optional<std::size_t> font(std::size_t index) const;
  WorldDate today() const { return {2026, 1, 1}; }

 private:
  const EngineBase* base_;
  GeneratedSources sources_;
  std::vector<PictureView> pictures_;
};

// The result of one compile: the document, or none when the engine reported errors; the
// diagnostics are the warnings, or the errors and then the warnings.
struct CompileOutcome {
  std::optional<Document> document;
  std::vector<EngineDiagnostic> diagnostics;
};
// Where a compile's layout iterations start (none: from nothing) and whether the memo ages after
// each iteration that does not stand, so that the next trim keeps the last iteration's work alone.
struct LayoutStart {
  const Introspection* answers = nullptr;
  bool age_iterations = false;
};
CompileOutcome compile_world(const BookWorld& world, LayoutStart start = {});

}  // namespace marrowleaf::typeset
