// The styles and numbering parts of a Word document read into tables; paragraph and run
// property elements read into records; and a paragraph style resolved along its chain into
// properties, a role and a hint.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace marrowleaf::import::docx {

enum class Alignment : std::uint8_t { Start, Center, End, Justify };

struct ParagraphProperties {
  std::optional<std::int64_t> left, right, first_line;
  std::optional<std::int64_t> space_before, space_after;
  std::optional<std::int64_t> numbering_id;
  std::optional<std::uint8_t> outline_level;
  std::optional<std::uint8_t> numbering_level;
  std::optional<bool> page_break_before;
  std::optional<Alignment> alignment;
  std::optional<bool> bottom_border;  // a border drawn under the paragraph
};

enum class VerticalAlign : std::uint8_t { Baseline, Superscript, Subscript };

struct RunProperties {
  std::optional<std::uint16_t> size;  // half points
  std::optional<bool> italic, bold, small_caps, all_caps, hidden, underline;
  std::optional<bool> dark_colour, black_highlight, dark_shading;
  std::optional<VerticalAlign> vertical;
};

enum class StyleKind : std::uint8_t { Paragraph, Character, Other };

struct StyleRecord {
  StyleKind kind = StyleKind::Other;
  std::string name;
  std::optional<std::string> based_on;
  ParagraphProperties paragraph;
  RunProperties run;
};

struct StyleTable {
  std::unordered_map<std::string, StyleRecord> styles;
  std::optional<std::string> default_paragraph_style;
  std::optional<std::string> default_language;
  ParagraphProperties default_paragraph;
  RunProperties default_run;
};

struct NumberingTable {
  std::map<std::int64_t, std::int64_t> instances;
  std::map<std::pair<std::int64_t, std::uint8_t>, std::string> level_formats;
};

// "0" to "255", one "+" allowed in front: an outline level as the styles give it.
std::optional<std::uint8_t> unsigned_byte(std::string_view text);
void read_paragraph_property(ParagraphProperties& props, std::string_view local, std::string_view attributes);
void read_run_property(RunProperties& props, std::string_view local, std::string_view attributes);
bool is_dark_colour(const std::optional<std::string>& colour);
StyleTable read_style_table(std::string_view text);
NumberingTable read_numbering_table(std::string_view text);

enum class StyleRole : std::uint8_t { None, Title, Subtitle, Heading, Quotation, Verse, Caption, Contents };
enum class StyleHint : std::uint8_t { None, Epigraph, Dedication };

struct ResolvedStyle {
  ParagraphProperties paragraph;
  RunProperties run;
  StyleRole role = StyleRole::None;
  std::uint8_t level = 0;
  StyleHint hint = StyleHint::None;
};

// What one style's name says: a role (None when it names none) with its level, and a hint.
struct StyleNameReading {
  StyleRole role = StyleRole::None;
  std::uint8_t level = 0;
  StyleHint hint = StyleHint::None;
};
StyleNameReading read_style_name(std::string_view name);

inline constexpr std::size_t kStyleChainLimit = 33;

std::vector<const StyleRecord*> style_chain(const StyleTable& table, std::string_view id);
ResolvedStyle resolve_style(const StyleTable& table, const std::optional<std::string>& id);

// Fields set in `over` replace those of `base`.
void overlay(ParagraphProperties& base, const ParagraphProperties& over);
void overlay(RunProperties& base, const RunProperties& over);

}  // namespace marrowleaf::import::docx
