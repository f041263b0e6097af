// The findings of both preflights as the interface receives them. The job engine hands them
// over in their JSON form, whose objects keep no member order; these writers put every finding's
// members back in the fixed order: print findings "severity", "code", the code's own keys,
// "location", "message"; e-book findings "severity", "location", "code", the code's own keys,
// "message". "location" is left out for none (never null), as is an empty "counted".
#pragma once

#include <vector>

#include "model/json.h"
#include "model/json_text.h"

namespace marrowleaf::desktop {

// The array of the print findings, in the order given ("[]" when empty).
void write_findings(model::json::Writer& w, const std::vector<model::json::Value>& findings);
// The array of the e-book findings, in the order given.
void write_epub_findings(model::json::Writer& w, const std::vector<model::json::Value>& findings);

}  // namespace marrowleaf::desktop
