// The result of a successful import: the book, its pictures in the order first used, and the
// warnings in their final order.
#pragma once

#include <vector>

#include "import/warning.h"
#include "model/book.h"
#include "model/project.h"

namespace marrowleaf::import {

struct ImportOutcome {
  model::Book book;
  std::vector<model::Asset> pictures;
  std::vector<ImportWarning> warnings;
};

}  // namespace marrowleaf::import
