// Footnote definitions and the warnings about marks and definitions that found no partner.
#include "markdown/footnotes.h"

#include <algorithm>
#include <string>
#include <tuple>

#include "import/heading.h"
#include "markdown/inline.h"
#include "markdown/lines.h"
#include "unicode_text.h"

namespace marrowleaf::import::markdown {

namespace {

// The label of a definition line, or nothing.
std::optional<std::string_view> definition_label(std::string_view line) {
  std::string_view s = text::trim_start(line);
  if (!s.starts_with("[^")) return std::nullopt;
  // The first "]:" ends the label. In "[^n1]: text" it sits at 4, so the cut from 2 with length 4
  // - 2 gives "n1".
  std::size_t close = s.find("]:");
  if (close == std::string_view::npos) return std::nullopt;
  std::string_view label = s.substr(2, close - 2);
  if (!is_valid_footnote_label(label)) return std::nullopt;
  return label;
}

bool is_indented(std::string_view line) { return line.starts_with("\t") || line.starts_with("    "); }

// A line that ends a definition's lazy continuation.
bool ends_definition(std::string_view t, std::string_view raw) {
  // Text that goes on without indentation stops at anything the body would read as a block of its
  // own, and at the next definition, so a note cannot swallow a heading, picture, fence or quote
  // below it.
  return t.starts_with("# ") || parse_subheading(t) || is_scene_break_line(t) || fence_kind(t) ||
         is_page_break_line(t) || parse_image_line(t) || t.starts_with(">") || definition_label(raw);
}

std::string footnote_message_missing(const std::string& label) {
  return "Footnote [^" + label + "] has no `[^" + label + "]: …` line; the mark was kept as text.";
}

std::string footnote_message_unused(const std::string& label, bool again) {
  return "Footnote [^" + label + "] is defined" + (again ? " again" : "") + " here, but no [^" + label +
         "] mark uses this text; it is not in the book.";
}

}  // namespace

// Must run before the body is walked. Used lines are set to empty views rather than erased, so the
// indexes, and with them the line numbers in later warnings, stay the same.
FootnoteRegistry collect_footnotes(Lines& lines, std::size_t first_body_line) {
  FootnoteRegistry registry;
  std::size_t k = first_body_line;
  while (k < lines.size()) {
    auto label = definition_label(lines[k]);
    if (!label) {
      ++k;
      continue;
    }
    std::string label_text(*label);
    std::size_t line_number = k + 1;
    std::string_view s = text::trim_start(lines[k]);
    std::vector<std::vector<std::string_view>> paragraphs(1);
    paragraphs.back().push_back(text::trim_white_space(s.substr(s.find("]:") + 2)));
    // Stays false for a bare "[^a]:" line. Then only an indented line can start the text, and an
    // unindented one below is left to the body.
    bool current_has_text = !paragraphs.back().back().empty();
    lines[k] = {};
    std::size_t m = k + 1;
    while (m < lines.size()) {
      std::string_view raw = lines[m];
      std::string_view t = text::trim_white_space(raw);
      if (t.empty()) {
        // A blank line belongs to the note only when an indented line with text follows directly;
        // it then opens a new paragraph. Two blank lines in a row end the note.
        if (m + 1 < lines.size() && !lines[m + 1].empty() && is_indented(lines[m + 1]) &&
            !text::is_blank(lines[m + 1])) {
          lines[m] = {};
          paragraphs.emplace_back();
          current_has_text = false;
          ++m;
          continue;
        }
        break;
      }
      // Tested before `ends_definition`, so an indented "# x" or "> x" is text of the note and not
      // the end of it.
      if (is_indented(raw)) {
        paragraphs.back().push_back(t);
        current_has_text = current_has_text || !t.empty();
        lines[m] = {};
        ++m;
        continue;
      }
      if (!current_has_text || ends_definition(t, raw)) break;
      paragraphs.back().push_back(t);
      lines[m] = {};
      ++m;
    }
    std::vector<std::string> texts;
    for (const auto& p : paragraphs) {
      std::string joined(text::trim_white_space(join_paragraph_lines(p)));
      if (!joined.empty()) texts.push_back(std::move(joined));
    }
    // The first definition of a label wins. Later ones lose their text and are kept only as label
    // and line for the final report.
    if (registry.definitions.count(label_text) == 0) {
      registry.definitions.emplace(label_text, FootnoteDefinition{std::move(texts), line_number, false});
    } else {
      registry.repeated.emplace_back(label_text, line_number);
    }
    // Resume at the line that stopped this note, since it may itself be a definition.
    k = m;
  }
  return registry;
}

// The warnings go to the section opened last, or to none while no section exists. The list is
// emptied afterwards so that the next call does not report the same marks again.
void warn_missing_footnotes(MarkdownReader& reader, std::uint64_t line_number) {
  std::optional<std::uint64_t> section;
  if (!reader.sections.empty()) section = reader.sections.size() - 1;
  for (const std::string& label : reader.footnotes.missing) {
    reader.warn(WarningKind::FootnoteMissing, line_number, section, footnote_message_missing(label),
                FootnoteDetail{label});
  }
  reader.footnotes.missing.clear();
}

// Call this after the whole body is read: a definition counts as unused if its `used` flag is
// still false by then.
void finish_markdown(MarkdownReader& reader) {
  std::vector<std::pair<std::uint64_t, const std::string*>> unused;
  for (const auto& [label, def] : reader.footnotes.definitions) {
    if (!def.used) unused.emplace_back(def.line, &label);
  }
  // Ordering by line and then label makes the report independent of the order in which the map is
  // walked. The pointers refer to the map's own keys, so the map must not change before the loop
  // below ends.
  std::sort(unused.begin(), unused.end(), [](const auto& a, const auto& b) {
    return std::tie(a.first, *a.second) < std::tie(b.first, *b.second);
  });
  for (const auto& [line, label] : unused) {
    reader.warn(WarningKind::FootnoteUnused, line, std::nullopt, footnote_message_unused(*label, false),
                FootnoteDetail{*label});
  }
  for (const auto& [label, line] : reader.footnotes.repeated) {
    reader.warn(WarningKind::FootnoteUnused, line, std::nullopt, footnote_message_unused(label, true),
                FootnoteDetail{label});
  }
  // Stable, so warnings at the same location keep the order in which they were raised.
  std::stable_sort(reader.warnings.begin(), reader.warnings.end(),
                   [](const ImportWarning& a, const ImportWarning& b) { return a.location < b.location; });
}

}  // namespace marrowleaf::import::markdown
