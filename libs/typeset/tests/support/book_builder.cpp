// Small books for the preflight tests.
#include "support/book_builder.h"

namespace marrowleaf::typeset::testing {

using model::Block;
using model::Inline;

Inline text(const std::string& s) { return Inline::Text{s}; }
Inline redacted(const std::string& s) { return Inline::Redacted{{text(s)}}; }
Inline footnote(std::vector<Block> blocks) { return Inline::Footnote{std::move(blocks)}; }
Block paragraph(std::vector<Inline> runs) { return Block::Paragraph{std::move(runs)}; }
// The vector is spelt out to select the overload that takes runs.
Block paragraph(const std::string& s) { return paragraph(std::vector<Inline>{text(s)}); }

// A caption that is not given stays absent, which differs from a caption with no runs.
Block picture(const std::string& asset, model::Placement placement, const std::string& alt,
              std::optional<std::vector<Inline>> caption) {
  Block::Image image;
  image.asset = asset;
  image.alt = alt;
  image.placement = placement;
  image.caption = std::move(caption);
  return image;
}

Block quote(std::vector<Block> blocks) { return Block::BlockQuote{std::move(blocks)}; }

// Makes one column for each cell, so the row always fills the table. The columns keep their
// default settings. An empty list of cells still gives one row, with nothing in it.
Block table(std::vector<std::vector<Inline>> cells, std::optional<std::vector<Inline>> caption) {
  model::Table t;
  t.columns.resize(cells.size());
  std::vector<model::TableCell> row;
  for (auto& c : cells) {
    model::TableCell cell;
    cell.content = std::move(c);
    row.push_back(std::move(cell));
  }
  t.rows.push_back(std::move(row));
  t.caption = std::move(caption);
  return t;
}

// Numbering and the section's own style stay at their defaults; a test that needs them sets them
// on the result.
model::Section section(model::SectionKind kind, std::vector<Block> blocks, std::optional<std::string> title) {
  model::Section s;
  s.kind = kind;
  s.blocks = std::move(blocks);
  s.title = std::move(title);
  return s;
}

}  // namespace marrowleaf::typeset::testing
