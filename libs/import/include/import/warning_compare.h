// Comparing the warnings of two imports without their messages, as the check of an anonymised
// copy does, with the debug renderings its report lines use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "import/warning.h"
#include "model/section.h"

namespace marrowleaf::import {

// A warning without its message.
struct WarningKey {
  WarningKind kind = WarningKind::NoTitle;
  std::uint64_t location = 0;
  std::optional<std::uint64_t> section;
  std::optional<WarningDetail> detail;
};

WarningKey warning_key(const ImportWarning& warning);

// A text between double quotes, with \" \\ \t \r \n \0 and \u{hex} for other characters that do
// not print.
std::string debug_text(std::string_view text);
// e.g. Image { name: Some("a.png") }, SceneBreaks { breaks: [SceneBreakAt { block: 2, words: "x" }] }
std::string warning_detail_debug(const WarningDetail& detail);
// "Auto", "None" or "Explicit(3)".
std::string numbering_debug(const model::Numbering& numbering);

// Walks list A, matching each key against the not yet matched keys of list B (first candidate
// in B's order); each call gives the next line for a key of A without a match, "{kind} at
// {location}" with " ({detail})" when it has one, or nothing at the end.
class UnmatchedWarnings {
 public:
  UnmatchedWarnings(const std::vector<WarningKey>& a, const std::vector<WarningKey>& b);
  std::optional<std::string> next();

 private:
  const std::vector<WarningKey>& a_;
  std::size_t position_ = 0;
  // The unmatched keys of B by kind and location, each list in B's order.
  std::map<std::pair<WarningKind, std::uint64_t>, std::vector<const WarningKey*>> remaining_;
};

// Every line of UnmatchedWarnings(a, b), in order.
std::vector<std::string> unmatched_warnings(const std::vector<WarningKey>& a, const std::vector<WarningKey>& b);

}  // namespace marrowleaf::import
