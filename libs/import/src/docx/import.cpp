// The Word import driver: the stories read, the empty test, the structure built, warnings given
// their sections, and the book made with the pictures its image blocks name.
#include "import/docx.h"

#include <algorithm>
#include <unordered_set>

#include "docx/stories.h"
#include "docx/structure/build.h"
#include "own_text.h"
#include "unicode_text.h"

namespace marrowleaf::import {

namespace {

using docx::RunItem;
using docx::StoryItem;

// A single table counts as content even if its cells are blank, and so does a run item that is
// neither text nor a break, such as a picture or a note. The scan stops at the first such item, so
// true means that only breaks and blank text were met.
bool has_no_content(const std::vector<StoryItem>& items) {
  for (const StoryItem& item : items) {
    if (item.table) return false;
    for (const RunItem& r : item.runs) {
      if (r.is_break()) continue;
      const std::string* t = r.text();
      if (!t || !text::is_blank(*t)) return false;
    }
  }
  return true;
}

// Declared ahead because the two collectors call each other: blocks hold inlines, and a footnote
// among the inlines holds blocks again.
void collect_inlines(const std::vector<model::Inline>& runs, std::unordered_set<std::string>& names);

void collect_blocks(const std::vector<model::Block>& blocks, std::unordered_set<std::string>& names) {
  for (const model::Block& b : blocks) {
    std::visit(
        [&](const auto& v) {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, model::Block::Image>) {
            names.insert(v.asset);
            if (v.caption) collect_inlines(*v.caption, names);
          } else if constexpr (std::is_same_v<T, model::Block::Paragraph> || std::is_same_v<T, model::Block::Heading>) {
            collect_inlines(v.content, names);
          } else if constexpr (std::is_same_v<T, model::Block::BlockQuote>) {
            collect_blocks(v.blocks, names);
          } else if constexpr (std::is_same_v<T, model::Block::Verse>) {
            for (const auto& line : v.lines) collect_inlines(line, names);
          } else if constexpr (std::is_same_v<T, model::Block::List>) {
            for (const auto& item : v.items) collect_blocks(item, names);
          } else if constexpr (std::is_same_v<T, model::Table>) {
            for (const auto& row : v.rows) {
              for (const auto& cell : row) collect_inlines(cell.content, names);
            }
          }
        },
        b.value);
  }
}

void collect_inlines(const std::vector<model::Inline>& runs, std::unordered_set<std::string>& names) {
  for (const model::Inline& r : runs) {
    std::visit(
        [&](const auto& v) {
          using T = std::decay_t<decltype(v)>;
          // A footnote carries blocks instead of content, so it needs its own branch. Other
          // wrapping inlines are recognised by having a content member, and a type without one
          // ends the descent.
          if constexpr (std::is_same_v<T, model::Inline::Footnote>) {
            collect_blocks(v.blocks, names);
          } else if constexpr (requires { v.content; }) {
            collect_inlines(v.content, names);
          }
        },
        r.value);
  }
}

}  // namespace

Result<ImportOutcome, ImportError> import_docx(std::string_view bytes) {
  auto read = docx::read_docx_stories(bytes);
  if (!read) return err(std::move(read.error()));
  docx::DocxStories& s = read.value();
  if (has_no_content(s.story.items)) {
    // The first note_warnings entries are passed over here, in the picture search and in the
    // section loop below, so they do not influence the reason given for an empty body.
    auto skipped = static_cast<std::size_t>(
        std::count_if(s.warnings.begin() + static_cast<std::ptrdiff_t>(s.note_warnings), s.warnings.end(),
                      [](const ImportWarning& w) {
                        return w.kind == WarningKind::TextBoxSkipped || w.kind == WarningKind::AlternativeFormatSkipped;
                      }));
    // The count covers both kinds of warning, so the order of the three tests matters. With 2
    // skipped and 2 chunks the first message is chosen, with 3 skipped and 2 chunks the mixed one,
    // and with 3 skipped and no chunks the text box one.
    if (skipped > 0 && skipped == s.alternative_chunks) {
      return err(ImportError::empty("the document's text is all in parts of another format (HTML or RTF that "
                                    "another program put into it), which are not imported; paste it into the "
                                    "body of the document as text"));
    }
    if (skipped > 0 && s.alternative_chunks > 0) {
      return err(ImportError::empty("the document's text is all in text boxes or in parts of another format (HTML "
                                    "or RTF), which are not imported; move it into the body of the document"));
    }
    if (skipped > 0) {
      return err(ImportError::empty("the document's text is all in text boxes, which are not imported; move it into "
                                    "the body of the document"));
    }
    // A document of pictures that were all left out is not empty: say why the first one was.
    auto picture = std::find_if(s.warnings.begin() + static_cast<std::ptrdiff_t>(s.note_warnings), s.warnings.end(),
                                [](const ImportWarning& w) {
                                  return (w.kind == WarningKind::ImageMissing || w.kind == WarningKind::ImageUnsupported) &&
                                         w.detail && std::holds_alternative<ImageDetail>(*w.detail);
                                });
    if (picture != s.warnings.end()) {
      std::string why = picture->message;
      // A message such as "Paragraph 4: the file is missing." is cut to "the file is missing."
      // because the position means little in an error about the whole document. Without that
      // prefix the message stays whole, even if it has a colon.
      if (auto colon = why.find(": "); why.rfind("Paragraph ", 0) == 0 && colon != std::string::npos)
        why.erase(0, colon + 2);
      if (!why.empty() && why.back() == '.') why.pop_back();
      return err(ImportError::empty("the document has no text, and none of its pictures could be imported: " + why));
    }
    return err(ImportError::empty());
  }
  // The items are moved away here, so the test for an empty story has to come first.
  docx::StructureResult structure =
      docx::build_structure(std::move(s.story.items), s.styles_language, s.core, s.warnings);
  // Only front matter (a title page, a copyright page, a dedication): no text of its own.
  if (!holds_own_text(structure.sections)) return err(ImportError::empty());
  const auto& starts = structure.starts;
  for (std::size_t i = s.note_warnings; i < s.warnings.size(); ++i) {
    ImportWarning& w = s.warnings[i];
    // Location 0 stands for no known place. A section that is already set is kept.
    if (w.location == 0 || w.section || starts.empty()) continue;
    // The search relies on starts being in ascending order. With starts 1, 10 and 25 and location
    // 12, two starts are at or below it, so the warning gets section index 1. A location before
    // the first start gives a count of 0 and leaves the section unset.
    auto point = std::partition_point(starts.begin(), starts.end(), [&](std::uint64_t start) { return start <= w.location; });
    auto count = static_cast<std::uint64_t>(point - starts.begin());
    if (count > 0) w.section = count - 1;
  }
  ImportOutcome outcome{model::Book(std::move(structure.metadata)), {}, std::move(s.warnings)};
  outcome.book.sections = std::move(structure.sections);
  std::unordered_set<std::string> used;
  for (const model::Section& section : outcome.book.sections) {
    collect_blocks(section.blocks, used);
    if (section.epigraph) collect_inlines(section.epigraph->text, used);
  }
  for (model::Asset& asset : s.pictures.assets) {
    // Erasing the name as it is matched means that a second asset with the same id is not added
    // again. Pictures that no block names are left out, and the rest keep their order.
    if (used.erase(asset.id)) outcome.pictures.push_back(std::move(asset));
  }
  return outcome;
}

}  // namespace marrowleaf::import
