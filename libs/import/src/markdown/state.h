// The working state of one Markdown import: sections and warnings built so far, the footnote
// registry, the pictures taken into the book, and the line list every location rests on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "import/manuscript.h"
#include "read_budget.h"
#include "import/warning.h"
#include "model/section.h"

namespace marrowleaf::import::markdown {

// Views into the decoded text; a consumed line becomes the empty view.
using Lines = std::vector<std::string_view>;

// Splits at line feeds; a carriage return before a line feed belongs to the line end, and a
// final line feed starts no further line.
Lines split_lines(std::string_view text);

struct FootnoteDefinition {
  std::vector<std::string> paragraphs;  // none empty
  std::uint64_t line = 0;               // 1-based line of the definition
  bool used = false;
};

struct FootnoteRegistry {
  std::unordered_map<std::string, FootnoteDefinition> definitions;
  std::vector<std::string> missing;                          // marks without a definition
  std::vector<std::pair<std::string, std::uint64_t>> repeated;  // label, line
  // The import's memory budget, which every inline reading charges (none: unlimited). It rides
  // here because every such reading is handed this registry, a fresh one for notes included.
  ReadBudget* budget = nullptr;

  // A registry with no definitions that charges the same budget.
  FootnoteRegistry fresh() const {
    FootnoteRegistry out;
    out.budget = budget;
    return out;
  }
};

// read_markdown with the budget's fixed share given (tests show the budget on small texts).
Result<ImportOutcome, ManuscriptError> read_markdown_within(std::string_view bytes, const PictureLoader& loader,
                                                            std::uint64_t fixed_budget);

struct MarkdownReader {
  std::vector<model::Section> sections;
  std::vector<ImportWarning> warnings;
  FootnoteRegistry footnotes;
  std::vector<model::Asset> pictures;
  // Path as written -> the picture's name in the book, or nothing when its first use failed.
  std::unordered_map<std::string, std::optional<std::string>> picture_names;
  const PictureLoader* picture_loader = nullptr;
  std::size_t front_sections = 0;
  std::optional<std::size_t> dedication_section;

  // The index of the last section when it is a body section.
  std::optional<std::uint64_t> current_body_section() const {
    if (sections.size() > front_sections) return sections.size() - 1;
    return std::nullopt;
  }

  void warn(WarningKind kind, std::uint64_t line, std::optional<std::uint64_t> section,
            std::string message, std::optional<WarningDetail> detail = std::nullopt) {
    warnings.push_back(ImportWarning{kind, line, section, std::move(message), std::move(detail)});
  }
};

}  // namespace marrowleaf::import::markdown
