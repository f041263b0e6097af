// A generated book and a Typst layout of it for the layout and preflight benchmarks: chapters
// of the benchmarks' prose with soft hyphens, tables between the table marks and pictures with
// their placement records, as the Typst library marks them.
#pragma once

#include <string>
#include <vector>

#include "model/book.h"
#include "model/project.h"
#include "syllable_prose.h"

namespace marrowleaf::bench {

// Builds one book in two forms in a single pass, as model blocks and as Typst source. Paragraphs,
// tables and pictures are added to both in the same order, so a change to one side needs its match
// on the other. The layout's picture records name blocks by position and its images are read by
// asset id, which ties the three fields together.
struct LaidOutBook {
  model::Book book;
  std::vector<model::Asset> pictures;  // raw 8-bit grey pixels, 400 × 300
  std::string main;                    // the Typst layout
};

inline LaidOutBook laid_out_book(int paragraphs, int chapters, int tables, int pictures, double font_pt = 10) {
  LaidOutBook out;
  out.book.metadata.title = "A Generated Book";
  out.book.metadata.authors = {"Ann Author"};
  out.book.metadata.lang = "en";
  out.main = "#set page(width: 432pt, height: 648pt, margin: 54pt)\n#set text(font: \"Libertinus Serif\", size: " +
             std::to_string(font_pt) + "pt, hyphenate: false)\n#set par(justify: true)\n\n";
  const std::vector<std::string> prose = prose_paragraphs(paragraphs, /*soft_hyphens=*/true);
  // Rounds up, so there are never more chapters than asked: 100 paragraphs in 8 chapters give
  // seven of 13 and a last of 9. There can be fewer: 10 in 6 gives 5 chapters of 2.
  const int per_chapter = (paragraphs + chapters - 1) / chapters;
  // When tables or pictures are wanted, paragraphs must exceed their number, or the spacing is 0
  // and the remainder below divides by it. With 100 paragraphs, 9 tables and 9 pictures, both
  // spacings are 10: tables follow paragraphs 9, 19 and so on, pictures 5, 15 and so on.
  const int table_every = paragraphs / (tables + 1), picture_every = paragraphs / (pictures + 1);
  int tables_made = 0, pictures_made = 0;
  for (int p = 0; p < paragraphs; ++p) {
    // Paragraph 0 always opens a chapter, so there is a last section to take below.
    if (p % per_chapter == 0) {
      model::Section s;
      s.kind = model::SectionKind::Chapter;
      s.title = "Chapter " + std::to_string(out.book.sections.size() + 1);
      out.book.sections.push_back(std::move(s));
      // A weak break is dropped on an empty page, so the first chapter leaves no blank page before
      // it.
      out.main += "#pagebreak(weak: true)\n= " + *out.book.sections.back().title + "\n\n";
    }
    model::Section& section = out.book.sections.back();
    const std::size_t s = out.book.sections.size() - 1;
    section.blocks.push_back(model::Block::Paragraph{{model::Inline::Text{prose[p]}}});
    // The text goes in unescaped, so the prose must hold no Typst markup.
    out.main += prose[p] + "\n\n";
    if (tables_made < tables && p % table_every == table_every - 1) {
      ++tables_made;
      model::Table table;
      table.columns.resize(3);
      out.main += "#metadata(none) <vellar-table-start>\n#table(columns: 3";
      // Typst fills cells row by row, so this flat list of 12 gives the same four rows as the
      // model.
      for (int row = 0; row < 4; ++row) {
        std::vector<model::TableCell> cells;
        for (int col = 0; col < 3; ++col) {
          const std::string text = "cell " + std::to_string(row) + "." + std::to_string(col);
          model::TableCell cell;
          cell.content = {model::Inline::Text{text}};
          cells.push_back(std::move(cell));
          out.main += ", [" + text + "]";
        }
        table.rows.push_back(std::move(cells));
      }
      out.main += ")\n#metadata(none) <vellar-table-end>\n\n";
      section.blocks.push_back(std::move(table));
    }
    if (pictures_made < pictures && p % picture_every == picture_every / 2) {
      const std::string name = "pic" + std::to_string(pictures_made++) + ".raw";
      model::Block::Image image;
      image.asset = name;
      image.alt = "A picture";
      // The record needs the index the picture is about to take, so it is written before the push.
      // In the example above with one chapter, the first gets (0, 6), after paragraphs 0 to 5.
      out.main += "#metadata((at: (" + std::to_string(s) + ", " + std::to_string(section.blocks.size()) +
                  "), placement: \"inline\")) <vellar-image>\n#image(read(\"/assets/" + name +
                  "\", encoding: none), format: (encoding: \"luma8\", width: 400, height: 300), width: 60%)\n\n";
      section.blocks.push_back(std::move(image));
      model::Asset asset;
      asset.id = name;
      asset.media_type = "application/octet-stream";
      // One byte a pixel, so the size must match the 400 by 300 in the layout. The counter has
      // already moved on: pic0.raw is filled with 5, pic1.raw with 10.
      asset.bytes.assign(400 * 300, static_cast<char>(pictures_made * 5));
      out.pictures.push_back(std::move(asset));
    }
  }
  return out;
}

}  // namespace marrowleaf::bench
