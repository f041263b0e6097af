// The small JSON files of the data directory: read leniently within 65,536 bytes (anything
// else reads as absent), written atomically through a temporary name of this process.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/io_error.h"
#include "base/result.h"
#include "model/json_text.h"

namespace marrowleaf::app {

inline constexpr std::size_t kJsonFileLimit = 65'536;

// The parsed object of a regular file of at most kJsonFileLimit bytes holding one JSON object
// (only spaces, tabs, line feeds and carriage returns after it); none otherwise. Never blocks on
// a FIFO or device standing at that name.
std::optional<model::json::Document> read_json_file(const std::string& path);

// Writes through path + "." + the process id + ".saving" (mode 0666 before the umask), synced
// and renamed over path; the temporary file is removed on failure.
Status<base::IoError> write_json_atomically(const std::string& path, std::string_view bytes);

// Creates the folder and its missing parents (0777 before the umask).
Status<base::IoError> create_folder(const std::string& folder);

}  // namespace marrowleaf::app
