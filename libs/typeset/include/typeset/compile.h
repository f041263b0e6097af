// Compiling one pass's generated sources through the book's file world, with one retry without
// floating pictures when the layout does not settle, and the marks read back from the document.
#pragma once

#include <string_view>
#include <vector>

#include "base/result.h"
#include "model/project.h"
#include "typeset/typeset.h"

namespace marrowleaf::typeset {

class EngineBase;

// A compile of the whole book, or of a provisional window of a few sections. A whole-book
// compile leaves of the engine's memoised work what it used itself; a window's leaves all of it,
// so that the book's next compile still finds the work of the last whole one (past a memory
// budget only what the compile used stays), and it edits sources of its own.
enum class CompileKind { WholeBook, Window };

// One engine compile. The output's run fields (options, setup, passes, target, provisional,
// generate_time) keep their defaults.
Result<TypesetOutput, RenderLog> compile_once(const EngineBase& base, Sources sources,
                                              const std::vector<model::Asset>& pictures,
                                              CompileKind kind = CompileKind::WholeBook);

// compile_once, and once more with "wrap-float": false when the engine's warnings say the
// layout did not converge; the retry is kept only when it succeeds and converges.
Result<TypesetOutput, RenderLog> compile_with_fallback(const EngineBase& base, Sources sources,
                                                       const std::vector<model::Asset>& pictures,
                                                       CompileKind kind = CompileKind::WholeBook);

}  // namespace marrowleaf::typeset
