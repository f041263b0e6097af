// Writing the compiled book as its print PDF with the engine's writer (all pages, tagged, no
// timestamp), and the render log when the writer refuses.
#pragma once

#include <string>

#include "base/result.h"
#include "typeset/engine_document.h"
#include "typeset/render_log.h"

namespace marrowleaf::typeset {

// The PDF bytes, or a render error of stage "PDF export" with the writer's diagnostics placed
// in the run's sources.
Result<std::string, RenderError> write_pdf(const Document& document, const Sources& sources);

}  // namespace marrowleaf::typeset
