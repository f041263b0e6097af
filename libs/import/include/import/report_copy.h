// The manuscript attachment of a problem report: an anonymised copy of the remembered
// manuscript with grey placeholders for its pictures, offered only when the copy imports the way
// the manuscript does.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "import/manuscript.h"
#include "import/outcome.h"
#include "import/warning_compare.h"

namespace marrowleaf::import {

struct ReportFile {
  std::string name;  // a file name or relative path
  std::string data;  // the bytes
};

struct ReportAttachment {
  enum class Type { Ready, NoManuscript, Unreadable, NotShown };
  Type type = Type::NoManuscript;
  std::vector<ReportFile> files;  // Ready: the copy first, then the placeholders
};

// {"type":"ready","files":[{"name":…,"data":<Base64>}]} or {"type":"no-manuscript"} and so on.
std::string report_attachment_json(const ReportAttachment& attachment);

// A picture path exactly as a Markdown manuscript writes it, with its placeholder's bytes.
struct PlaceholderFile {
  std::string path;
  std::string bytes;
};

// What of an import the scrambling must not change.
struct ImportShape {
  std::optional<std::string> error;
  std::vector<WarningKey> warnings;
  std::vector<std::string> lines;
  // A Markdown text's character references as the reader meets them (comments left out):
  // "line:column" (from 1, in characters) and the reference as written.
  std::vector<std::string> references;
};

ImportShape describe_import(const Result<ImportOutcome, ImportError>& result);
std::string describe_block(const model::Block& block);
bool compare_imports(const ImportShape& manuscript, const ImportShape& copy);
// {"error"?:…,"warnings":[{"kind","location","section"?,"detail"?}],"lines":[…],"references"?:[…]}
std::string import_shape_json(const ImportShape& shape);

// Both shapes, for the developer tool; `same` is the verdict: the shapes agree and nothing
// of what the copy takes out is still in it.
struct Verification {
  bool same = false;
  ImportShape manuscript;
  ImportShape copy;
  std::vector<std::string> leaks;  // parts of the copy (or the Markdown copy) that leak text
};

Verification verify_scrambled_copy_shapes(ManuscriptKind kind, std::string_view manuscript,
                                          const std::string& manuscript_folder, std::string_view copy,
                                          const std::vector<PlaceholderFile>& placeholders);
// True when the copy imports as the manuscript does and leaks nothing. Never fails.
bool verify_scrambled_copy(ManuscriptKind kind, std::string_view manuscript, const std::string& manuscript_folder,
                           std::string_view copy, const std::vector<PlaceholderFile>& placeholders);

// The attachment for the remembered manuscript path (none: no manuscript). Fails with the Read
// error only when the file exists as a regular file but cannot be read.
Result<ReportAttachment, ManuscriptError> scramble_manuscript(const std::optional<std::string>& path);

}  // namespace marrowleaf::import
