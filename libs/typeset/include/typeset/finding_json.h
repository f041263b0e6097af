// The wire form of the print findings: a compact JSON array of objects with "severity",
// "code", the kind's own keys, "location" (left out for none) and "message".
#pragma once

#include <string>
#include <vector>

#include "typeset/finding.h"

namespace marrowleaf::model::json {
class Writer;
}

namespace marrowleaf::typeset {

// Appends the array of the findings, in the order given ("[]" when empty).
void write_findings(model::json::Writer& out, const std::vector<Finding>& findings);
// The member "severity" with "info", "warning" or "error".
void write_severity(model::json::Writer& out, Severity severity);
// The member "location" with its object (null for none; the list writer leaves it out instead).
void write_location(model::json::Writer& out, const FindingLocation& location);
// The compact array as text.
std::string findings_json(const std::vector<Finding>& findings);

}  // namespace marrowleaf::typeset
