// Manuscript dispatch: the kind of a manuscript by its extension, reading it, and the picture
// loader that reads files beside the manuscript.
#include "import/manuscript.h"

#include "base/file_read.h"
#include "import/docx.h"
#include "unicode_text.h"

namespace marrowleaf::import {

namespace {

// The last component of the path, with trailing "/" and "/." removed.
std::string_view last_component(std::string_view path) {
  // Takes one character off per pass, because removing one ending can expose the other:
  // "book.md/./" becomes "book.md/.", then "book.md/", then "book.md". The paths "/" and "." end
  // up empty.
  while (true) {
    if (path.ends_with("/")) {
      path.remove_suffix(1);
    } else if (path.ends_with("/.") || path == ".") {
      path.remove_suffix(1);
    } else {
      break;
    }
  }
  std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Empty means the path has no folder part, and the picture loader then uses written paths
// unchanged. A file directly under the root gives "/" rather than an empty string, which would
// lose the root.
std::string parent_folder(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

// Judges by the name alone and does not open the file. The extension is compared without regard to
// ASCII case, so "Book.MD" is Markdown.
ManuscriptKind manuscript_kind(std::string_view path) {
  std::string_view name = last_component(path);
  if (name.empty() || name == "..") return ManuscriptKind::Unsupported;
  std::size_t dot = name.rfind('.');
  // A dot in first place marks a hidden file, so ".md" has no extension.
  if (dot == std::string_view::npos || dot == 0) return ManuscriptKind::Unsupported;
  std::string_view extension = name.substr(dot + 1);
  if (!text::is_valid_utf8(extension)) return ManuscriptKind::Unsupported;
  std::string lower = text::ascii_lower(extension);
  if (lower == "docx") return ManuscriptKind::Docx;
  if (lower == "md" || lower == "markdown") return ManuscriptKind::Markdown;
  return ManuscriptKind::Unsupported;
}

PictureLoader folder_picture_loader(std::string base_folder) {
  // The folder is moved into the closure, so the loader does not depend on the caller's string.
  return [base = std::move(base_folder)](std::string_view written) -> std::optional<std::string> {
    std::string path;
    // Absolute paths bypass the manuscript's folder.
    if (written.starts_with("/") || base.empty()) {
      path = std::string(written);
    } else {
      path = base;
      if (!path.ends_with("/")) path += '/';
      path.append(written);
    }
    // A file past the picture limit comes back as its first limit + 1 bytes, so that the reader
    // can tell the author it is too large rather than missing.
    auto bytes = base::read_regular_file(path, kPictureLimit, base::Oversize::Truncate);
    if (!bytes) return std::nullopt;
    return std::move(bytes.value());
  };
}

// Checks the kind before reading, so an unsupported file is not opened. Failures come back as
// ManuscriptError values for manuscript_error_message to word.
Result<ImportOutcome, ManuscriptError> import_file(const std::string& path) {
  ManuscriptKind kind = manuscript_kind(path);
  if (kind == ManuscriptKind::Unsupported) return err(ManuscriptError::unsupported());
  auto bytes = base::read_regular_file(path, kManuscriptLimit, base::Oversize::Refuse);
  if (!bytes) {
    // Too large gets its own message with the limit; other read failures pass on the underlying
    // error.
    if (bytes.error().kind == base::FileReadError::Kind::TooLarge) {
      return err(ManuscriptError::read(base::IoError::own("the file is larger than 256 MiB, the largest manuscript Marrowleaf reads")));
    }
    return err(ManuscriptError::read(std::move(bytes.error().io)));
  }
  if (kind == ManuscriptKind::Docx) {
    auto outcome = import_docx(bytes.value());
    if (!outcome) return err(ManuscriptError::import_error(std::move(outcome.error())));
    return std::move(outcome.value());
  }
  // Pictures written with relative paths are looked up beside the manuscript.
  PictureLoader loader = folder_picture_loader(parent_folder(path));
  return read_markdown(bytes.value(), loader);
}

std::string manuscript_error_message(const ManuscriptError& error) {
  switch (error.kind) {
    case ManuscriptError::Kind::UnsupportedFile:
      return "Marrowleaf imports Word documents (.docx) and Markdown files (.md); this is neither";
    case ManuscriptError::Kind::Read:
      return "could not read the manuscript: " + error.io.text();
    case ManuscriptError::Kind::NotUtf8:
      return "the Markdown file is not UTF-8 text; save it as UTF-8 and import it again";
    case ManuscriptError::Kind::Import:
      return import_error_message(error.import);
  }
  // Reached just for a value outside the enumeration.
  return {};
}

}  // namespace marrowleaf::import
