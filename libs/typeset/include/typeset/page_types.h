// Page types: named bundles of design values (a poem page, a letter page, …) offered as
// starting looks. Read once per run from the built-in page-types file.
#pragma once

#include <span>
#include <string>

#include "base/result.h"
#include "model/json.h"
#include "typeset/params.h"
#include "typeset/theme.h"

namespace marrowleaf::typeset {

struct PageType {
  std::string id;
  Words label;
  Words hint;
  json::Object params;  // stored-value JSON form, ascending byte order of the names
  bool operator==(const PageType&) const = default;
};

// The built-in page types in file order, or the reading error (theme "lib").
Result<std::span<const PageType>, ThemeError> page_types();

}  // namespace marrowleaf::typeset
