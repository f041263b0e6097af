// The text of engine diagnostics: each with its place (file and line), hints and trace.
#include "typeset/diagnostics.h"

#include <fmt/format.h>

#include "typeset/world.h"

namespace marrowleaf::typeset {

// Turns engine diagnostics into plain text: a line with place and message, then indented lines for
// its hints and its trace. Places are looked up in the generated sources the compile used, and "?"
// stands in when the file, range or line cannot be found.
std::string span_place(const GeneratedSources& sources, const EngineSpan& span) {
  if (!span.has_file || !span.has_range) return "?";
  const Source* source = find_source(sources, span.package, span.path);
  if (source == nullptr) return "?";
  const auto line = source->line_of(span.start);
  if (!line) return "?";
  std::string_view path = span.path;
  if (!path.empty() && path.front() == '/') path.remove_prefix(1);
  // Lines are counted from 0 in the source, so index 4 of "/main.typ" reads "main.typ:5".
  return fmt::format("{}:{}", path, *line + 1);
}

std::string engine_diagnostics_text(const GeneratedSources& sources,
                                    const std::vector<EngineDiagnostic>& diagnostics) {
  std::string out;
  for (const auto& d : diagnostics) {
    out += fmt::format("{}: {}\n", span_place(sources, d.span), d.message);
    for (const auto& hint : d.hints) out += fmt::format("  hint: {}\n", hint);
    for (const auto& t : d.trace) out += fmt::format("  {}: {}\n", span_place(sources, t.span), t.text);
  }
  return out;
}

}  // namespace marrowleaf::typeset
