// Small pure tests of the structure builder: lines of text (author lines, meta lines, capitals),
// single paragraphs (lines, heading reading, heading-like, verse-like, hand indent) and the
// context of a heading (long paragraph after it, dateline, part opening).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "docx/structure/records.h"
#include "import/heading.h"

namespace marrowleaf::import::docx {

// Lines of text.
bool is_all_caps(std::string_view text);
bool same_words(std::string_view a, std::string_view b);
std::optional<std::string> parse_author_line(std::string_view text);
bool is_meta_line(std::string_view text);
bool is_unquoted_statement(std::string_view text);
std::string word_after(const std::vector<char32_t>& chars, std::size_t start);
std::vector<std::string> table_row_lines(const StoryTable& table);
std::optional<std::string> first_cell_text(const StoryTable& table);
std::size_t char_count(std::string_view text);

// One paragraph.
std::vector<std::string> paragraph_lines(const std::vector<RunItem>& runs);
HeadingInfo heading_of_paragraph(const ParagraphInfo& p);
bool is_heading_like(const ParagraphInfo& p);
bool is_verse_like(const std::vector<RunItem>& runs);
std::uint64_t effective_indent(const StoryItem& item);
// A scene-break line typed as text, not a picture.
inline bool is_typed_break(const ParagraphInfo& p) { return !p.has_picture() && is_scene_break_line(p.text); }

// A heading in its context.
bool is_short_heading_line(const ParagraphInfo& p);
bool next_is_long_paragraph(const std::vector<ParagraphInfo>& records, std::size_t i);
bool followed_by_dateline(const std::vector<ParagraphInfo>& records, const std::vector<HeadingMark>& marks,
                          std::size_t i);
bool opens_part(const std::vector<ParagraphInfo>& records, const std::vector<HeadingMark>& marks, std::size_t i);

}  // namespace marrowleaf::import::docx
