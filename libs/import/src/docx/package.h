// The Word package: a ZIP archive held in memory, its parts found by name without regard to
// ASCII case, read within limits and one budget of unpacked bytes per import, the relationships
// of a part, the main document part; and the attribute readings every XML reader here uses.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "base/result.h"
#include "base/xml.h"
#include "base/zip.h"
#include "import/warning.h"

namespace marrowleaf::import::docx {

inline constexpr std::uint64_t kTextPartLimit = 209'715'200;
inline constexpr std::uint64_t kPicturePartLimit = 104'857'600;
// All part reads of one import together unpack at most this much.
inline constexpr std::uint64_t kUnpackBudget = 1'073'741'824;

// The outcome of a part read: the content, an error text, or missing.
template <typename T>
struct PartRead {
  enum class State { Content, Error, Missing };
  State state = State::Missing;
  T content{};
  std::string error;

  bool ok() const { return state == State::Content; }
};

struct DocxPackage {
  base::zip::Reader archive;
  // ASCII-lower-cased name → entry position and stored name; the later entry wins.
  std::unordered_map<std::string, std::pair<std::size_t, std::string>> index;
  std::uint64_t budget_left = kUnpackBudget;
};

Result<DocxPackage, ImportError> open_docx_package(std::string_view bytes);

// The stored name of a part ("/Word/Document.XML" finds "word/document.xml").
std::optional<std::string> find_part(const DocxPackage& package, std::string_view name);
PartRead<std::string> read_part_bytes(DocxPackage& package, std::string_view name, std::uint64_t limit);
PartRead<std::string> read_part_text(DocxPackage& package, std::string_view name);

// The text of bytes by their byte-order mark: UTF-16 either way, UTF-8 with or without it;
// every invalid sequence becomes U+FFFD.
std::string decode_part_text(std::string_view bytes);

enum class RelationshipKind {
  OfficeDocument,
  CoreProperties,
  ExtendedProperties,
  Styles,
  Numbering,
  Footnotes,
  Endnotes,
  Image,
  Hyperlink,
  Other,
};

struct Relationship {
  std::string target;
  bool external = false;
  RelationshipKind kind = RelationshipKind::Other;
};

// The relationships of a part in the order of the part; a repeated Id replaces the earlier
// values in place, so "the first relationship of a kind" is well defined.
class Relationships {
 public:
  void put(std::string id, Relationship relationship);
  const Relationship* find(std::string_view id) const;
  // The first relationship of the kind that is not external.
  const Relationship* first_internal(RelationshipKind kind) const;
  const std::vector<std::pair<std::string, Relationship>>& entries() const { return entries_; }

 private:
  std::vector<std::pair<std::string, Relationship>> entries_;
  std::unordered_map<std::string, std::size_t> by_id_;
};

RelationshipKind relationship_kind(std::string_view type);
// "percent-decoded, resolved against the folder, '.' and '..' applied"
std::string resolve_target(std::string_view base_folder, std::string_view target);
// The folder a part's relationship targets are relative to: "word" for "word/document.xml".
std::string_view part_folder(std::string_view part_name);
// The relationships part of a part: "word/_rels/document.xml.rels", "_rels/.rels" for the root.
std::string relationships_part_name(std::string_view part_name);
Relationships read_relationships(DocxPackage& package, std::string_view part_name);
std::optional<std::string> related_part_text(DocxPackage& package, const Relationships& relationships,
                                             RelationshipKind kind);
Result<std::string, std::string> main_document_part(const DocxPackage& package,
                                                    const Relationships& package_relationships);
const Relationship* relationship_by_id(const Relationships& relationships, std::string_view id);

// Attribute readings by local name over a tag's raw attribute text.
std::optional<std::string> attribute_value(std::string_view attributes, std::string_view local);
std::optional<std::int64_t> parse_integer(std::string_view text);
// A signed decimal integer with nothing else around it and no overflow.
std::optional<std::int64_t> strict_integer(std::string_view text);
// VML's boolean attribute values: "t", "true", "1", "on" in any case.
bool is_vml_true(std::string_view text);
std::optional<std::int64_t> integer_attribute(std::string_view attributes, std::string_view local);
bool toggle_attribute(std::string_view attributes);
std::optional<char32_t> entity_character(std::string_view name);
enum class MergeMark { None, Restart, Continue };
MergeMark merge_mark(std::string_view attributes);
bool is_rotated(std::string_view text);
bool is_special_note(std::string_view text);
bool is_true_flag(std::string_view text);

}  // namespace marrowleaf::import::docx
