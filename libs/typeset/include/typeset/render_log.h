// What is kept when the engine rejects a book: the failed stage, the details (usually the
// engine's diagnostics text) and the generated sources, with the text of the whole log for the
// diagnostics report.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "typeset/design.h"
#include "typeset/diagnostics.h"

namespace marrowleaf::typeset {

struct ThemeError;

enum class RenderStage { Theme, Compile, Pdf, Png };

// "theme", "compile", "PDF export", "PNG encoding".
std::string_view stage_word(RenderStage stage);

// The generated Typst of one run.
struct Sources {
  std::string theme;   // the theme id
  std::string main;    // text of /main.typ
  std::string params;  // text of /params.typ
  std::vector<ParamWarning> warnings;  // the design's warnings, then the sections'
  // Runs of text the generator gave line breaks because they offered none (a word longer than
  // a line), and the characters of the longest.
  std::uint64_t unbroken_runs = 0;
  std::uint64_t longest_unbroken = 0;
};

struct RenderLog {
  RenderStage stage = RenderStage::Compile;
  std::string details;
  std::optional<Sources> sources;
};

struct RenderError {
  enum class Kind { Render, NoSuchPage, InvalidScale };
  Kind kind = Kind::Render;
  std::shared_ptr<const RenderLog> log;  // set for Render
};

RenderError render_error(RenderLog log);

// The header "vellar-typeset 0.2.0: rendering failed ({stage})", the theme, the details and
// the numbered listings of params.typ and main.typ.
std::string render_log_text(const RenderLog& log);

// A broken built-in theme as a render error of stage Theme.
RenderError theme_error(const ThemeError& error);

}  // namespace marrowleaf::typeset
