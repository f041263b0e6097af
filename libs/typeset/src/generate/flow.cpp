// A paragraph's text as the line breaker meets it, and the cutting of what is found in it back
// into the runs it was written from.
#include "flow.h"

#include <algorithm>

#include "model/link.h"
#include "runs.h"

namespace marrowleaf::typeset {

namespace {

void collect_pieces(const std::vector<model::Inline>& runs, bool wrapped, ParagraphFlow& flow) {
  using model::Inline;
  for (const Inline& run : runs) {
    if (const auto* text = run.get_if<Inline::Text>()) {
      flow.pieces.push_back(FlowPiece{text->text, {}, true});
      flow.in_wrap.push_back(wrapped);
    } else if (run.is<Inline::LineBreak>()) {
      flow.pieces.push_back(FlowPiece{"\n", {}, false});
      flow.in_wrap.push_back(false);
    } else if (run.is<Inline::Footnote>()) {
      flow.pieces.push_back(FlowPiece{kFlowMark, {}, false});
      flow.in_wrap.push_back(false);
    } else if (const auto* link = run.get_if<Inline::Link>()) {
      collect_pieces(link->content, wrapped && !model::link_target(link->url), flow);
    } else {
      collect_pieces(*gen::children_of(run), wrapped, flow);
    }
  }
}

}  // namespace

ParagraphFlow paragraph_flow(const std::vector<model::Inline>& runs, bool wrapped) {
  ParagraphFlow flow;
  collect_pieces(runs, wrapped, flow);
  std::size_t size = 0;
  for (const FlowPiece& piece : flow.pieces) size += piece.text.size();
  flow.text.reserve(size);
  flow.starts.reserve(flow.pieces.size());
  for (const FlowPiece& piece : flow.pieces) {
    flow.starts.push_back(flow.text.size());
    flow.text.append(piece.text);
  }
  return flow;
}

std::vector<std::vector<ByteRange>> ranges_by_piece(const ParagraphFlow& flow, const std::vector<ByteRange>& ranges) {
  std::vector<std::vector<ByteRange>> out(flow.pieces.size());
  std::size_t p = 0;
  for (const auto& [from, to] : ranges) {
    // The first piece that ends after the range's start; then every piece the range reaches.
    while (p < flow.pieces.size() && flow.starts[p] + flow.pieces[p].text.size() <= from) ++p;
    for (std::size_t q = p; q < flow.pieces.size() && flow.starts[q] < to; ++q) {
      const std::size_t start = flow.starts[q], end = start + flow.pieces[q].text.size();
      if (end == start) continue;
      out[q].emplace_back(std::max(from, start) - start, std::min(to, end) - start);
    }
  }
  return out;
}

std::vector<std::vector<std::size_t>> offsets_by_piece(const ParagraphFlow& flow,
                                                       const std::vector<std::size_t>& offsets) {
  std::vector<std::vector<std::size_t>> out(flow.pieces.size());
  std::size_t p = 0;
  for (const std::size_t at : offsets) {
    // The piece that holds the character at the offset (an empty piece holds none).
    while (p < flow.pieces.size() && flow.starts[p] + flow.pieces[p].text.size() <= at) ++p;
    if (p < flow.pieces.size()) out[p].push_back(at - flow.starts[p]);
  }
  return out;
}

}  // namespace marrowleaf::typeset
