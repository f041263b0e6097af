// Opening with other read limits, so that tests can show each limit at a small size.
#pragma once

#include <cstdint>
#include <string>

#include "model/project.h"

namespace marrowleaf::model {

struct OpenLimits {
  std::uint64_t json = kJsonEntryLimit;
  std::uint64_t picture = kPictureLimit;
  std::uint64_t budget = kOpenBudget;
  std::uint64_t tree_fixed = kBookTreeFixed;  // of book_tree_budget
};

Result<ProjectFile, ProjectError> open_project_with(const std::string& path, OpenLimits limits);

}  // namespace marrowleaf::model
