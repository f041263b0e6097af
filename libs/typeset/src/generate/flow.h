// A paragraph's text as the engine's line breaker meets it (inside the generation code only):
// its text runs in order, whatever type they stand in, a line break as a line feed and a note's
// mark as U+FFFC, joined into one text. Words, their hyphenation and the stretches that need
// breaks are found in that text, so that a word made of runs in other type is one word, and a
// note's mark beside a word is no part of it (the writer glues the mark to the word without
// joining it, see inlines.cpp).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "emergency_breaks.h"
#include "model/inline.h"
#include "typeset/literals.h"

namespace marrowleaf::typeset {

// A note's mark in the flow: a character that keeps to its neighbours and is not a letter.
inline constexpr std::string_view kFlowMark = "\xEF\xBF\xBC";

struct ParagraphFlow {
  // One piece per text run, line break and note, in the order they are written.
  std::vector<FlowPiece> pieces;
  // Per piece: a text run set as text wrapped round a picture (a link's text is not).
  std::vector<bool> in_wrap;
  std::string text;                 // the pieces joined
  std::vector<std::size_t> starts;  // the byte offset of each piece in `text`
};

// The flow of runs already prepared; `wrapped` when they stand in wrapped text.
ParagraphFlow paragraph_flow(const std::vector<model::Inline>& runs, bool wrapped);

// Ranges of the flow's text (sorted, merged) cut at the pieces' edges: per piece, the parts
// that fall in it, at offsets of its own text.
std::vector<std::vector<ByteRange>> ranges_by_piece(const ParagraphFlow& flow, const std::vector<ByteRange>& ranges);

// Offsets of the flow's text (sorted) as offsets into the pieces they fall in.
std::vector<std::vector<std::size_t>> offsets_by_piece(const ParagraphFlow& flow,
                                                       const std::vector<std::size_t>& offsets);

}  // namespace marrowleaf::typeset
