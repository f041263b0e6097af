// The diagnostics text and the problem-report data: what the native side knows of its own
// health (version, system, whether a book is open, the last failed typesetting run, the log's
// tail), and the report's parts with an anonymised copy of the manuscript on request.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/dispatch.h"
#include "shell_core/log.h"
#include "typeset/render_log.h"

namespace marrowleaf::shell {

// "Theme", "Compile", "Pdf", "Png".
std::string_view render_stage_name(typeset::RenderStage stage);

// The text without the log section; `record` may be null (no failed run kept).
std::string diagnostics_text(const typeset::RenderLog* record, bool with_source, bool book_open);
// The log section for a tail, oldest line first: an empty line, "Log (newest last):", the lines.
std::string diagnostics_log_section(const std::vector<std::string>& tail);
std::string diagnostics_with_log(Log& log, const typeset::RenderLog* record, bool with_source, bool book_open);

// The registered state "diagnostics" with the two commands' bodies. The slot itself is the
// bridge's (the job events fill it).
class DiagnosticsState final : public desktop::Diagnostics {
 public:
  desktop::Answer get(desktop::Backend& backend, desktop::Log& log, bool source) override;
  desktop::Answer report(desktop::Backend& backend, desktop::Log& log, bool scrambled) override;
};

}  // namespace marrowleaf::shell
