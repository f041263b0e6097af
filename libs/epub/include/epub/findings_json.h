// The wire form of the e-book findings: per finding "severity", "location" (a section, left out
// for none), "code", the kind's own fields and "message".
#pragma once

#include <string>
#include <vector>

#include "epub/preflight.h"

namespace marrowleaf::model::json {
class Writer;
}

namespace marrowleaf::epub {

// Appends the array of the findings in the order given.
void write_epub_findings(model::json::Writer& out, const std::vector<EpubFinding>& findings);
// The compact array as text.
std::string epub_findings_json(const std::vector<EpubFinding>& findings);

}  // namespace marrowleaf::epub
