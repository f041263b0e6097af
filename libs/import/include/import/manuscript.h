// The entry of every manuscript import: the kind of a manuscript by its file name, reading the
// file, and the Markdown reader with the picture loader that the caller supplies.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/io_error.h"
#include "base/result.h"
#include "import/outcome.h"
#include "import/warning.h"

namespace marrowleaf::import {

enum class ManuscriptKind { Docx, Markdown, Unsupported };

struct ManuscriptError {
  enum class Kind { UnsupportedFile, Read, NotUtf8, Import };
  Kind kind = Kind::UnsupportedFile;
  base::IoError io;     // Read
  ImportError import;   // Import

  static ManuscriptError unsupported() { return {Kind::UnsupportedFile, {}, {}}; }
  static ManuscriptError read(base::IoError e) { return {Kind::Read, std::move(e), {}}; }
  static ManuscriptError not_utf8() { return {Kind::NotUtf8, {}, {}}; }
  static ManuscriptError import_error(ImportError e) { return {Kind::Import, {}, std::move(e)}; }
  bool operator==(const ManuscriptError&) const = default;
};

// An English sentence for the error, as the tools print it.
std::string manuscript_error_message(const ManuscriptError& error);

// The largest manuscript file that is read at all, and the largest picture file.
inline constexpr std::size_t kManuscriptLimit = std::size_t{256} * 1024 * 1024;
inline constexpr std::size_t kPictureLimit = 104'857'600;

// Reads a picture named by the manuscript, as written there: its bytes, or nothing when the path
// names no regular file or the file cannot be read. Reads at most kPictureLimit + 1 bytes.
using PictureLoader = std::function<std::optional<std::string>(std::string_view path)>;

// A loader reading files relative to a folder (an absolute path stands for itself).
PictureLoader folder_picture_loader(std::string base_folder);

// By the extension of the last path component, ASCII case ignored: docx, md or markdown.
ManuscriptKind manuscript_kind(std::string_view path);

// Reads the file and imports it by its kind.
Result<ImportOutcome, ManuscriptError> import_file(const std::string& path);

// The Markdown pipeline, from the UTF-8 test to the finished outcome.
Result<ImportOutcome, ManuscriptError> read_markdown(std::string_view bytes, const PictureLoader& loader);

}  // namespace marrowleaf::import
