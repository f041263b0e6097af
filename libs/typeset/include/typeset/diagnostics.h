// The engine's diagnostics as the typesetting side holds them (errors and warnings with their
// place in a file), and their text for the render log.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace marrowleaf::typeset {

struct GeneratedSources;

// Where a diagnostic points: a file (package id text, "" for none, and rooted virtual path) and
// a byte range of its text; has_file false for a detached span.
struct EngineSpan {
  bool has_file = false;
  std::string package;
  std::string path;
  bool has_range = false;
  std::size_t start = 0;
  std::size_t end = 0;
};

struct EngineTrace {
  std::string text;  // the engine's wording, e.g. "while calling `f`"
  EngineSpan span;
};

struct EngineDiagnostic {
  bool error = true;  // false: a warning
  std::string message;
  EngineSpan span;
  std::vector<std::string> hints;
  std::vector<EngineTrace> trace;
};

// "main.typ:12": the span's file path without its leading slash and 1-based line, found among
// the generated, library and package sources; "?" when there is no such place.
std::string span_place(const GeneratedSources& sources, const EngineSpan& span);

// Per diagnostic "{place}: {message}\n", then "  hint: {hint}\n" for each hint and
// "  {place}: {trace}\n" for each trace entry. Empty for no diagnostics.
std::string engine_diagnostics_text(const GeneratedSources& sources,
                                    const std::vector<EngineDiagnostic>& diagnostics);

}  // namespace marrowleaf::typeset
