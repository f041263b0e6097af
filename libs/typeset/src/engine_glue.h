// Shared pieces of the typesetting side's use of the engine binding: text views and the
// conversion of the binding's diagnostics lists.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "typeset/diagnostics.h"
#include "vellar_engine.h"

namespace marrowleaf::typeset::glue {

inline std::string_view view(VellarStr s) { return s.len == 0 ? std::string_view() : std::string_view(s.data, s.len); }
inline VellarStr str(std::string_view s) { return VellarStr{s.data(), s.size()}; }

// Reads and frees a diagnostics list of the binding.
std::vector<EngineDiagnostic> take_diagnostics(VellarDiagnostics* list);

// Bytes lent to the engine without copying: the shared owner is released by the engine.
VellarData lend(std::string_view bytes, std::shared_ptr<const void> keep);

}  // namespace marrowleaf::typeset::glue
