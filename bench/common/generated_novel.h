// A generated novel as a book in memory, the same every run: chapters of prose with footnotes,
// scene breaks, optional sub-headings, tables and pictures (SVG ids "picture-N.svg"), in English
// or German. Shared by the benchmarks that generate and typeset whole books.
#pragma once

#include <string>
#include <vector>

#include "model/book.h"
#include "model/table.h"
#include "prose.h"

namespace marrowleaf::bench {

// Sets the size of a generated novel and builds it in one pass over the chapters. The word count
// steers the length, while the footnote, table and picture counts are upper limits that a short
// book may not reach. Each chapter's prose comes first, then tables and pictures are inserted at
// fixed places near its start, so it needs enough blocks to hold them. The german flag changes the
// book title, language tag and prose; chapter titles, sub-headings and cells stay English.
struct NovelShape {
  int chapters = 40;
  std::size_t words = 100000;
  std::size_t footnotes = 200;
  std::size_t tables = 10;
  std::size_t pictures = 20;
  bool subheadings = false;
};

inline model::Book generated_novel(bool german, const NovelShape& shape = {}) {
  using model::Block;
  using model::Inline;
  Prose prose(german);
  model::Book book;
  book.metadata.title = german ? "Der erzeugte Roman" : "The Generated Novel";
  book.metadata.authors = {"Bench Writer"};
  book.metadata.lang = german ? "de" : "en";
  // The chapter count must not be 0. The division drops the remainder: 1,000 words over 7 chapters
  // gives 142 each.
  const std::size_t per_chapter = shape.words / static_cast<std::size_t>(shape.chapters);
  std::size_t words = 0, notes = 0, tables = 0, pictures = 0;
  for (int c = 0; c < shape.chapters; ++c) {
    model::Section chapter;
    chapter.kind = model::SectionKind::Chapter;
    chapter.title = "Chapter " + std::to_string(c + 1);
    std::size_t paragraphs = 0;
    // The limit is a running total for the book, so an overshoot shortens the next chapter: at
    // 2,500 each, a first chapter ending at 2,530 leaves the second 2,470.
    while (words < static_cast<std::size_t>(c + 1) * per_chapter) {
      std::vector<Inline> runs = prose.paragraph(3 + prose.below(5), words);
      // Once the limit is met the draw is skipped too, so a different footnote limit can change
      // the prose that follows.
      if (notes < shape.footnotes && prose.below(8) == 0) {
        runs.push_back(Inline::Footnote{{Block::Paragraph{prose.paragraph(1, words)}}});
        ++notes;
      }
      chapter.blocks.push_back(Block::Paragraph{std::move(runs)});
      if (prose.below(30) == 0) chapter.blocks.push_back(Block::SceneBreak{});
      // No draw is made here, so switching sub-headings on leaves the prose as it was.
      if (shape.subheadings && ++paragraphs % 25 == 0) {
        chapter.blocks.push_back(Block::Heading{2, {Inline::Text{"A turn in the story"}}});
      }
    }
    // Indexes 1, 5, 9 and so on up to 37 qualify, so 40 chapters hold at most 10 tables.
    if (c % 4 == 1 && tables < shape.tables) {
      std::vector<std::vector<model::TableCell>> rows;
      for (int r = 0; r < 6; ++r) {
        std::vector<model::TableCell> row;
        for (int k = 0; k < 3; ++k) {
          model::TableCell cell;
          cell.content = {Inline::Text{"Cell " + std::to_string(r) + "." + std::to_string(k)}};
          row.push_back(std::move(cell));
        }
        rows.push_back(std::move(row));
      }
      // The chapter must already have at least three blocks.
      chapter.blocks.insert(chapter.blocks.begin() + 3,
                            model::new_table(std::vector<model::TableColumn>(3), 1, std::move(rows)));
      ++tables;
    }
    for (int k = 0; k < 2 && pictures < shape.pictures; ++k, ++pictures) {
      Block::Image image;
      image.asset = "picture-" + std::to_string(pictures) + ".svg";
      image.alt = "A picture";
      image.placement = k == 0 ? model::Placement::Inline : model::Placement::Beside;
      image.width = 40;
      // The second position, 6, counts the picture just inserted at 2; a table put at 3 has by
      // then moved to 4.
      chapter.blocks.insert(chapter.blocks.begin() + 2 + 4 * k, std::move(image));
    }
    book.sections.push_back(std::move(chapter));
  }
  return book;
}

}  // namespace marrowleaf::bench
