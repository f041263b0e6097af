// A dense generated novel for the long-book benchmarks, the same every run: parts and chapters
// with epigraphs, prose with footnotes, block quotations, verse, lists, captioned tables and
// scene breaks (the kinds of block the built-in sample uses), about one table, quotation or
// footnote per 125 words.
#pragma once

#include <string>
#include <vector>

#include "model/book.h"
#include "model/table.h"
#include "prose.h"

namespace marrowleaf::bench {

// Builds a book chapter by chapter until its running word count reaches target_words. One Prose
// object supplies both the text and the draws that choose the blocks, so adding, dropping or
// reordering a call to it can change everything after that point. The paragraph calls raise the
// count through their second argument, and both loops rely on that to end. A target of 0 gives a
// book with no sections.
inline model::Book dense_novel(std::size_t target_words) {
  using model::Block;
  using model::Inline;
  Prose prose(false);
  model::Book book;
  book.metadata.title = "The Long Salt Road";
  book.metadata.authors = {"Bench Writer"};
  book.metadata.lang = "en";
  constexpr std::size_t kChapterWords = 3000;
  std::size_t words = 0;
  for (int chapter = 1; words < target_words; ++chapter) {
    // Chapters 1, 11, 21 and so on open a part: 11 / 10 + 1 gives "Part 2". The part is a section
    // of its own ahead of the chapter, with no blocks.
    if (chapter % 10 == 1) {
      model::Section part;
      part.kind = model::SectionKind::Part;
      part.title = "Part " + std::to_string(chapter / 10 + 1);
      book.sections.push_back(std::move(part));
    }
    model::Section s;
    s.kind = model::SectionKind::Chapter;
    s.title = "Chapter " + std::to_string(chapter);
    // The epigraph's words go to a throwaway counter, so they don't count towards the target.
    std::size_t ignored = 0;
    s.epigraph = model::Epigraph{prose.paragraph(1, ignored), "a saying of the road"};
    // A chapter may run past its end, and the next starts from the count reached: with a target of
    // 7,000, chapters ending at 3,040 and 6,050 leave a third that stops at 7,000 or just after.
    const std::size_t end = std::min(target_words, words + kChapterWords);
    while (words < end) {
      std::vector<Inline> runs = prose.paragraph(3 + prose.below(5), words);
      if (prose.below(5) == 0) runs.push_back(Inline::Footnote{{Block::Paragraph{prose.paragraph(1, words)}}});
      s.blocks.push_back(Block::Paragraph{std::move(runs)});
      // One draw picks at most one extra block: 0 to 7 a quotation, 8 and 9 verse, 10 to 12 a
      // table, 13 a list, 14 and 15 a scene break. The other 32 values add nothing.
      const std::size_t extra = prose.below(48);
      if (extra < 8) {
        Block::BlockQuote quote;
        for (std::size_t i = 0, n = 1 + prose.below(2); i < n; ++i)
          quote.blocks.push_back(Block::Paragraph{prose.paragraph(1 + prose.below(3), words)});
        s.blocks.push_back(std::move(quote));
      } else if (extra < 10) {
        Block::Verse verse;
        for (int line = 0; line < 9; ++line) {
          // The fifth of the nine lines stays empty, which splits the verse into two groups of
          // four.
          if (line == 4) {
            verse.lines.emplace_back();
            continue;
          }
          std::vector<Inline> text = prose.paragraph(1, words);
          verse.lines.push_back(std::move(text));
        }
        s.blocks.push_back(std::move(verse));
      } else if (extra < 13) {
        std::vector<std::vector<model::TableCell>> rows;
        for (int r = 0; r < 7; ++r) {
          std::vector<model::TableCell> row;
          for (int k = 0; k < 4; ++k) {
            model::TableCell cell;
            cell.content = {Inline::Text{r == 0 ? "Decade " + std::to_string(k)
                                                : std::to_string(1900 + 10 * r + k)}};
            row.push_back(std::move(cell));
          }
          rows.push_back(std::move(row));
        }
        // The 7 by 4 cells don't come from Prose, so they are counted by hand, one word a cell;
        // the caption adds its own.
        words += 28;
        model::Table table = model::new_table(std::vector<model::TableColumn>(4), 1, std::move(rows));
        s.blocks.push_back(model::set_table_caption(std::move(table), prose.paragraph(1, words)));
      } else if (extra < 14) {
        Block::List list{prose.below(2) == 0, {}};
        for (int i = 0; i < 4; ++i) list.items.push_back({Block::Paragraph{prose.paragraph(1, words)}});
        s.blocks.push_back(std::move(list));
      } else if (extra < 16) {
        s.blocks.push_back(Block::SceneBreak{});
      }
    }
    book.sections.push_back(std::move(s));
  }
  return book;
}

}  // namespace marrowleaf::bench
