// Naming and recording the pictures a manuscript brings into the book.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model/project.h"

namespace marrowleaf::import {

// The source's file-name stem made safe ("_" for every character other than an ASCII letter,
// digit or "-"; "image" when empty), then "." and the extension; "-2", "-3", ... before the
// extension while the name is taken.
std::string unique_image_name(std::string_view source_path, std::string_view extension,
                              const std::vector<model::Asset>& existing);

// The picture record: id, media type ("application/octet-stream" when refused), bytes and the
// pixel size and resolution when they can be read.
model::Asset asset_from_bytes(std::string name, std::string bytes);

}  // namespace marrowleaf::import
