// The JSON form of a parameter definition, as the design views send it to the interface.
#pragma once

#include "typeset/params.h"

namespace marrowleaf::model::json {
class Writer;
}

namespace marrowleaf::typeset {

// Fields in declaration order; absent optionals as null; scopes and enumerations by name;
// `kind` as an object with "type" first and the kind's attributes after it.
void write_param_def(model::json::Writer& out, const ParamDef& def);

}  // namespace marrowleaf::typeset
