// Block markup of a section body (inside the generation code only).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "model/block.h"
#include "model/text.h"
#include "typeset/main_file.h"

namespace marrowleaf::typeset {

void write_block(MainWriter& writer, const model::Block& block);
void write_section_body(MainWriter& writer, std::uint64_t section, std::uint64_t first_block,
                        std::span<const model::Block> blocks, bool indent_first,
                        const std::vector<model::Inline>* pending_opening);
std::size_t write_beside_picture(MainWriter& writer, const model::Block::Image& picture,
                                 std::span<const model::Block> following, bool indent_first);
void write_picture_args(MainWriter& writer, const model::Block::Image& picture, bool named);
void write_opening_paragraph(MainWriter& writer, const std::vector<model::Inline>& content, bool after_heading);
// Whether a paragraph of these runs is too long for the engine's optimal line breaking.
bool is_long_paragraph(const std::vector<model::Inline>& runs);
// Writes one paragraph, or one piece of a long one: the runs, the quotation state carried from
// piece to piece, and whether a piece came before.
using ParagraphWrite = std::function<void(const std::vector<model::Inline>&, model::QuoteState&, bool)>;
// Calls `write` for a paragraph of these runs; a long paragraph is written inside a content
// block that sets it line by line and without hyphenation, closed by `close`, with the writer
// set up for it meanwhile, and in pieces when it holds many runs.
void write_paragraph_form(MainWriter& writer, const std::vector<model::Inline>& runs, std::string_view close,
                          const ParagraphWrite& write);
// The line breaks of prepared runs as line feeds in the text runs around them, which the engine
// breaks at alike: a long paragraph then has far fewer pieces, and the engine's cost for a
// paragraph grows with its characters times its pieces.
void fold_line_breaks(std::vector<model::Inline>& runs);
// "center", "right" or empty.
std::string_view paragraph_align(bool keep_alignment, const model::ExtraMap& extra);
// The table and list branches of write_block; false for a table that writes nothing.
bool write_table(MainWriter& writer, const model::Table& table, bool follows);
void write_list(MainWriter& writer, const model::Block::List& list, bool follows);

}  // namespace marrowleaf::typeset
