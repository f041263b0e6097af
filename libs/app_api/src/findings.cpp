// The metadata check and the description of e-book findings.
#include "app_api/findings.h"

#include <algorithm>

#include "typeset/preflight.h"

namespace marrowleaf::app {

// Prepares findings for display: e-book findings get a message, a severity and, where known, a
// section, and metadata findings are put in order of severity.
DescribedEpubFinding describe_epub_finding(epub::EpubFinding finding) {
  DescribedEpubFinding described;
  described.message = epub::epub_finding_message(finding);
  described.severity = finding.kind == epub::EpubFindingKind::TableLarge ? typeset::Severity::Info
                                                                          : typeset::Severity::Warning;
  if (auto section = epub::epub_finding_section(finding))
    described.location = typeset::location::Section{static_cast<std::uint64_t>(*section)};
  // Moved last, because the message, the severity and the section are all read from it above.
  described.finding = std::move(finding);
  return described;
}

// Keeps the order and gives one description for each finding.
std::vector<DescribedEpubFinding> describe_epub_findings(std::vector<epub::EpubFinding> findings) {
  std::vector<DescribedEpubFinding> out;
  out.reserve(findings.size());
  for (auto& f : findings) out.push_back(describe_epub_finding(std::move(f)));
  return out;
}

std::vector<typeset::Finding> check_metadata(const model::Metadata& metadata) {
  auto findings = typeset::metadata_findings(metadata);
  // Higher severity values come first; the stable sort keeps findings of equal severity in the
  // order metadata_findings gave them.
  std::stable_sort(findings.begin(), findings.end(),
                   [](const typeset::Finding& a, const typeset::Finding& b) { return a.severity > b.severity; });
  return findings;
}

}  // namespace marrowleaf::app
