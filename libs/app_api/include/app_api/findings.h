// Findings the services answer: the metadata check (the print preflight's metadata findings,
// most severe first) and e-book findings described with their message, severity and place.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "epub/preflight.h"
#include "model/metadata.h"
#include "typeset/finding.h"

namespace marrowleaf::app {

struct DescribedEpubFinding {
  std::string message;
  typeset::Severity severity = typeset::Severity::Warning;  // info for a large table, else warning
  typeset::FindingLocation location;  // the section of the located kinds, else none
  epub::EpubFinding finding;          // code and fields
};

DescribedEpubFinding describe_epub_finding(epub::EpubFinding finding);
std::vector<DescribedEpubFinding> describe_epub_findings(std::vector<epub::EpubFinding> findings);

// Needs no open project; error first, then warning, then info, each in the order checked.
std::vector<typeset::Finding> check_metadata(const model::Metadata& metadata);

}  // namespace marrowleaf::app
