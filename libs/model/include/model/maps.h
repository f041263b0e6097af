// The two kinds of JSON map the book's records hold: extra maps (keys a record does not know,
// kept so that later versions' data survives) and parameter maps (stored design values).
#pragma once

#include "model/json.h"

namespace marrowleaf::model {

// Keys a record does not know, with their values; written after the record's own members in
// ascending byte order of the keys. Never holds one of the record's own keys nor "type".
using ExtraMap = json::Object;

// A design parameter's name to its stored JSON value, at book, kind-group or section scope.
using ParamMap = json::Object;

}  // namespace marrowleaf::model
