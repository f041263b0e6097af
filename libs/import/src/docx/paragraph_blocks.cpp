// Turning one paragraph's runs into blocks; pictures placed beside the text come first.
#include "docx/paragraph_blocks.h"

#include "docx/inline_runs.h"

namespace marrowleaf::import::docx {

// Starts from one empty line, so the result is never empty: no runs give one empty line, and n
// breaks give n + 1 lines. "a", break, break, "b" gives three, the middle one empty.
std::vector<std::vector<RunItem>> split_lines(const std::vector<RunItem>& runs) {
  std::vector<std::vector<RunItem>> lines(1);
  for (const RunItem& r : runs) {
    if (r.is_break()) lines.emplace_back();
    else lines.back().push_back(r);
  }
  return lines;
}

// Finds the first and last runs with content, runs.size() standing for "none yet", and counts a
// break only between them.
bool has_inner_break(const std::vector<RunItem>& runs) {
  std::size_t first = runs.size(), last = runs.size();
  for (std::size_t i = 0; i < runs.size(); ++i) {
    if (has_content(runs[i])) {
      if (first == runs.size()) first = i;
      last = i;
    }
  }
  if (first == runs.size() || first == last) return false;
  for (std::size_t i = first + 1; i < last; ++i) {
    if (runs[i].is_break()) return true;
  }
  return false;
}

std::vector<model::Inline> flat_inlines(const std::vector<RunItem>& runs) {
  std::vector<RunItem> copy = runs;
  for (RunItem& r : copy) {
    // Only the payload changes, so the space keeps the break's link and formatting.
    if (r.is_break()) r.payload = std::string(" ");
  }
  normalize_runs(copy);
  return runs_to_inlines(copy);
}

namespace {

// Pending runs are cleared even when they had no content and made no block, so they cannot join
// the text after the next picture.
void flush_text_runs(bool& inner_break, std::vector<RunItem>& pending, std::vector<model::Block>& blocks) {
  bool content = false;
  for (const RunItem& r : pending) content = content || has_content(r);
  if (content) {
    if (has_inner_break(pending)) inner_break = true;
    model::Block::Paragraph p;
    p.content = flat_inlines(pending);
    blocks.emplace_back(std::move(p));
  }
  pending.clear();
}

}  // namespace

// Text, inline picture, text gives paragraph, image, paragraph. A Beside picture does not flush,
// so the text around it stays one paragraph and the image goes ahead of everything. A break right
// before an inline picture ends its stretch and so is no inner break.
std::vector<model::Block> paragraph_blocks(const std::vector<RunItem>& runs, std::uint64_t location,
                                           JoinedBreaks* joined) {
  std::vector<RunItem> pending;
  std::vector<model::Block> main, beside;
  bool inner_break = false;
  for (const RunItem& r : runs) {
    const PictureItem* p = std::get_if<PictureItem>(&r.payload);
    if (!p) {
      pending.push_back(r);
      continue;
    }
    model::Block::Image image;
    image.asset = p->name;
    image.alt = p->alt;
    image.width = p->layout.width;
    image.placement = p->layout.placement;
    image.side = p->layout.side;
    if (p->layout.placement == model::Placement::Beside) {
      beside.emplace_back(std::move(image));
    } else {
      flush_text_runs(inner_break, pending, main);
      main.emplace_back(std::move(image));
    }
  }
  flush_text_runs(inner_break, pending, main);
  if (joined && inner_break) {
    if (joined->count == 0) joined->first = location;
    ++joined->count;
  }
  beside.insert(beside.end(), std::make_move_iterator(main.begin()), std::make_move_iterator(main.end()));
  return beside;
}

}  // namespace marrowleaf::import::docx
