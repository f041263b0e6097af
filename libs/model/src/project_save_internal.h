// Saving with the atomic file's options exposed, so that tests can inject failures at each step.
#pragma once

#include <string>

#include "base/atomic_file.h"
#include "model/project.h"

namespace marrowleaf::model {

Result<SaveOutcome, ProjectError> save_project_with(ProjectFile& project, const std::string& path,
                                                    base::AtomicOptions options);
// `remove_copy` false keeps the autosave copy beside the path.
Result<SaveOutcome, ProjectError> save_project_as_with(ProjectFile& project, const std::string& path,
                                                       base::AtomicOptions options, bool remove_copy);
Status<ProjectError> save_autosave_copy_with(const ProjectFile& project, const std::string& path,
                                             base::AtomicOptions options);

}  // namespace marrowleaf::model
