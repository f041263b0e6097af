// Shared by the layout and preflight commands: compiling a folder of Typst sources (main.typ,
// optional params.typ and theme.typ) through the book world, reading its assets/ folder, and
// reading a page setup from a JSON file.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/project.h"
#include "typeset/engine_document.h"
#include "typeset/page_setup.h"
#include "typeset/world.h"

namespace marrowleaf::dev {

// The pictures of DIR/assets (none when there is no such folder); nullopt after a read error.
std::optional<std::vector<model::Asset>> folder_pictures(const std::string& dir);

// The compiled document; prints the engine's diagnostics and returns nullopt when it does not
// compile or main.typ cannot be read. With `warnings`, the engine's warnings of a document that
// compiled are put there.
std::optional<typeset::Document> compile_folder(const std::string& dir, const std::vector<model::Asset>& pictures,
                                                std::vector<std::string>* warnings = nullptr);

// A page setup from a JSON file with the PageSetup keys (bleed {size_mm, inside}, absent or
// null); prints the reason and returns nullopt when it cannot be read.
std::optional<typeset::PageSetup> read_setup(const std::string& path);

}  // namespace marrowleaf::dev
