// Import warnings and errors shared by the manuscript readers: what the import could not carry
// over as typed, where it was, and the data the interface needs to point at it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace marrowleaf::import {

// The order is the numbering of the kinds.
enum class WarningKind {
  NoTitle,
  NoChapters,
  TextBeforeFirstChapter,
  TitlePageReplaced,
  TableOfContentsRemoved,
  TableFlattened,
  TableSimplified,
  TextBoxSkipped,
  ImageUnsupported,
  ImageMissing,
  TrackedChangesAccepted,
  LineBreaksJoined,
  PageBreaksIgnored,
  SceneBreaksFromBlankLines,
  DamagedFile,
  FootnoteMissing,
  FootnoteUnused,
  VerseNotClosed,
  FrontMatterKeyIgnored,
  ListFlattened,
  EndMarkRemoved,
  ImagePositionDropped,
  AlternativeFormatSkipped,
};

// The kebab-case tag under which a kind travels to the interface, e.g. "no-title".
std::string_view warning_kind_tag(WarningKind kind);
// The kind's debug name, e.g. "NoTitle".
std::string_view warning_kind_name(WarningKind kind);

struct SceneBreakAt {
  std::uint64_t block = 0;  // index of the scene-break block in its section
  std::string words;        // the first words after the break
  bool operator==(const SceneBreakAt&) const = default;
};

struct ImageDetail {
  std::optional<std::string> name;
  bool operator==(const ImageDetail&) const = default;
};
struct FootnoteDetail {
  std::string label;
  bool operator==(const FootnoteDetail&) const = default;
};
struct FrontMatterKeyDetail {
  std::string key;
  bool operator==(const FrontMatterKeyDetail&) const = default;
};
struct FenceDetail {
  std::string name;
  bool operator==(const FenceDetail&) const = default;
};
struct SceneBreaksDetail {
  std::vector<SceneBreakAt> breaks;
  bool operator==(const SceneBreaksDetail&) const = default;
};

using WarningDetail =
    std::variant<ImageDetail, FootnoteDetail, FrontMatterKeyDetail, FenceDetail, SceneBreaksDetail>;

// "image", "footnote", "front-matter-key", "fence" or "scene-breaks".
std::string_view warning_detail_tag(const WarningDetail& detail);

// Both absent, or the same variant with equal values.
bool warning_detail_eq(const std::optional<WarningDetail>& a, const std::optional<WarningDetail>& b);

struct ImportWarning {
  WarningKind kind = WarningKind::NoTitle;
  std::uint64_t location = 0;           // paragraph (Word) or 1-based line (Markdown); 0: none
  std::optional<std::uint64_t> section;  // index into the book's sections
  std::string message;
  std::optional<WarningDetail> detail;
};

// The failure of a manuscript reader. TooLarge: reading it would take more memory than a
// manuscript of its size may; refused like a file past the size limit.
struct ImportError {
  enum class Kind { NotDocx, Empty, TooLarge };
  Kind kind = Kind::Empty;
  std::string reason;  // NotDocx, TooLarge; for Empty, why there is nothing to import (may be empty)

  static ImportError not_docx(std::string reason) { return {Kind::NotDocx, std::move(reason)}; }
  static ImportError empty(std::string reason = {}) { return {Kind::Empty, std::move(reason)}; }
  static ImportError too_large(std::string reason) { return {Kind::TooLarge, std::move(reason)}; }
  bool operator==(const ImportError&) const = default;
};

// "this is not a Word document (.docx): REASON"; for Empty its reason, or "the file is empty";
// for TooLarge its reason.
std::string import_error_message(const ImportError& error);

}  // namespace marrowleaf::import
