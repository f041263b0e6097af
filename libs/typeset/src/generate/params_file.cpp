// The parameter file: the resolved design's values as the Typst dictionary `params`.
#include "typeset/sources.h"

#include "typeset/literals.h"

namespace marrowleaf::typeset {

std::string write_params_typ(const ParamList& entries) {
  std::string out;
  out.reserve(64 + entries.size() * 48);
  out.append(kGeneratedHeader);
  out.append("#let params = (");
  if (entries.empty()) {
    // Typst reads `()` as an empty array, so an empty list needs the colon: `(:)` is the empty
    // dictionary.
    out.push_back(':');
  } else {
    out.push_back('\n');
    for (const auto& [name, value] : entries) {
      out.append("  ");
      append_typst_string(out, name);
      out.append(": ");
      out.append(typst_value(value));
      out.append(",\n");
    }
  }
  out.append(")\n");
  return out;
}

// Puts `line` in the place of the first kParamsOpening found. The opening itself is dropped, so
// `line` has to carry it if the result is to hold it still; text without the opening comes back
// unchanged.
std::string insert_param_line(std::string_view params, std::string_view line) {
  const std::size_t at = params.find(kParamsOpening);
  if (at == std::string_view::npos) return std::string(params);
  std::string out;
  out.reserve(params.size() + line.size());
  out.append(params.substr(0, at));
  out.append(line);
  out.append(params.substr(at + kParamsOpening.size()));
  return out;
}

}  // namespace marrowleaf::typeset
