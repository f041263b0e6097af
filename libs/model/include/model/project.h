// The project file in memory (book, pictures, project record), the project error with its
// messages, the book.json document with its format-version check, and the functions that
// write, open and save project archives.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/io_error.h"
#include "base/result.h"
#include "base/zip.h"
#include "model/book.h"
#include "model/json.h"
#include "model/json_text.h"

namespace marrowleaf::model {

// The book and project format this version reads and writes.
inline constexpr std::uint32_t kCurrentFormatVersion = 2;

// Read limits of the entries of a project, on their decompressed bytes.
inline constexpr std::uint64_t kJsonEntryLimit = 268'435'456;  // book.json, meta.json
inline constexpr std::uint64_t kPictureLimit = 104'857'600;    // each assets/<id>
// All entries of one project together, and the name its error gives.
inline constexpr std::uint64_t kOpenBudget = 2'147'483'648;
inline constexpr std::string_view kBudgetName = "the unpacked content";

struct Asset {
  std::string id;
  std::string media_type;
  std::string bytes;  // the picture file, unchanged
  std::optional<std::uint32_t> width_px;
  std::optional<std::uint32_t> height_px;  // present exactly when width_px is
  std::optional<float> dpi;

  bool operator==(const Asset&) const = default;
};

struct Meta {
  std::uint32_t format_version = kCurrentFormatVersion;
  std::string created_with;
  std::optional<std::string> modified;  // "2026-10-21T08:00:00Z"
  json::Object extra;                   // every other key of meta.json, "print_target" among them

  bool operator==(const Meta&) const = default;
};

struct ProjectFile {
  Book book;
  std::vector<Asset> assets;
  Meta meta;

  bool operator==(const ProjectFile&) const = default;
};

// The error of writing, opening and saving project files.
struct ProjectError {
  struct Json {
    // The JSON text reader's error (with its position) or a record reader's message.
    std::variant<json::ParseError, std::string> error;
  };
  struct MissingVersion {};
  struct TooNew {
    std::uint64_t version = 0;
  };
  struct NotAProject {};
  struct Zip {
    base::zip::ZipError error;
  };
  struct TooLarge {
    std::string name;
    std::uint64_t limit = 0;
    // When set, the entry is within its size limit but reading it would need more than `limit`
    // bytes of memory, the most an entry of `unpacked` bytes may take.
    std::uint64_t unpacked = 0;
  };
  struct InvalidAssetId {
    std::string id;
  };
  struct DuplicateAsset {
    std::string id;
  };
  struct Io {
    base::IoError error;
  };
  using Variant = std::variant<Json, MissingVersion, TooNew, NotAProject, Zip, TooLarge,
                               InvalidAssetId, DuplicateAsset, Io>;
  Variant variant;

  template <typename T>
  bool is() const { return std::holds_alternative<T>(variant); }
  template <typename T>
  const T& as() const { return std::get<T>(variant); }

  // The English message, e.g. "book.json has no valid format_version".
  std::string message() const;
};

// --- book.json ------------------------------------------------------------------------------

// The pretty text of the book (two-space indentation, no final line break).
Result<std::string, ProjectError> book_to_json(const Book& book);
// Parses, checks the version first, then reads the records.
Result<Book, ProjectError> book_from_json(std::string_view text);
// The same, refusing (TooLarge with `unpacked`) a text whose value tree would hold more than
// `tree_budget` bytes.
Result<Book, ProjectError> book_from_json(std::string_view text, std::uint64_t tree_budget);
// What the value tree of a book.json of `bytes` may hold when a project is opened: with the
// book read from it, about twenty times its size and 300 MB in all.
inline constexpr std::uint64_t kBookTreeFixed = std::uint64_t{128} << 20;
std::uint64_t book_tree_budget(std::uint64_t bytes, std::uint64_t fixed = kBookTreeFixed);
// Accepts versions 1 and 2 (setting the value to 2); refuses the rest.
Result<json::Value, ProjectError> check_format_version(json::Value tree);

// --- The container --------------------------------------------------------------------------

// 1 to 255 bytes of ASCII letters, digits, "-", "." and "_", not beginning with ".".
bool is_valid_asset_id(std::string_view id);

// Writes meta.json, book.json and assets/<id> in this order (stored for JPEG, PNG, GIF and WebP,
// deflated otherwise), every entry dated 1980-01-01 00:00 with mode 0644. All asset ids, and
// the read limits that open_project applies (TooLarge), are checked before anything is written.
Status<ProjectError> write_project_zip(const ProjectFile& project, base::zip::Output& out,
                                       std::string_view modified);

// The pretty text of meta.json as the writer puts it into the archive.
std::string meta_to_json(const Meta& meta, std::string_view modified);

// --- Opening --------------------------------------------------------------------------------

// Reads a project file: every entry is opened and checked, book.json and meta.json are read
// within 256 MiB each, pictures within 100 MiB each and all entries within kOpenBudget together.
// A damaged meta.json is dropped for the defaults ("unknown", no modified, version 2).
Result<ProjectFile, ProjectError> open_project(const std::string& path);

// --- Saving ---------------------------------------------------------------------------------

// What a save that succeeded reports besides: the project is in place, but the old autosave
// copy could not be removed, or the folder could not be synced after the rename.
struct SaveOutcome {
  std::vector<ProjectError> warnings;
};

// Writes `path` + ".saving", syncs it, renames it over `path`, syncs the folder and removes
// `path` + ".autosave". On success the project's `modified` holds the time written; on failure
// the project and the file at `path` are unchanged and no ".saving" file is left.
Result<SaveOutcome, ProjectError> save_project(ProjectFile& project, const std::string& path);
// The same, but an autosave copy beside `path` stays: it holds changes the author has not yet
// chosen to recover or discard.
Result<SaveOutcome, ProjectError> save_project_keeping_copy(ProjectFile& project, const std::string& path);
// The same into `path` + ".autosave" (through `path` + ".autosave.saving"); changes nothing in
// the project and does not touch `path`.
Status<ProjectError> save_autosave_copy(const ProjectFile& project, const std::string& path);
// Deletes `path` + ".autosave"; success also when there is none.
Status<ProjectError> remove_autosave_copy(const std::string& path);

// The current time of the system clock in UTC to the second, "2026-10-21T08:00:00Z"; a clock
// before 1970 gives 1970-01-01T00:00:00Z.
std::string utc_timestamp();

}  // namespace marrowleaf::model
