// Edit operations: checks in the order the operations promise, then the primitive changes.
#include "app_api/ops.h"

#include <algorithm>

#include "base/unicode.h"
#include "model/table.h"
#include "overloaded.h"
#include "typeset/conditions.h"
#include "typeset/theme.h"

namespace marrowleaf::app {
namespace {

using model::Block;
using model::Inline;
using Inlines = std::vector<Inline>;
using Changes_ = std::vector<BookChange>;
using Built = Result<Changes_, OpError>;

// Turns a batch of edit operations into primitive book changes, applies them and returns the
// inverses that undo the whole batch. compile_ops goes through the batch in order: Compiler checks
// one operation against the book as it now stands and builds its changes, apply_changes carries
// them out, and their inverses are kept. The first refusal, or an exception, reverts what was
// applied and restores the section id counter. The remaining functions check pictures, levels and
// design values, give a batch its key, and settle whether it asks for bleed.
bool has_picture(const std::vector<model::Asset>& pictures, std::string_view id) {
  return std::any_of(pictures.begin(), pictures.end(), [&](const model::Asset& a) { return a.id == id; });
}

// With 3 sections the indexes 0 to 2 pass and 3 is refused. Callers index the sections right after
// this, relying on it.
Status<OpError> need_section(const model::Book& book, std::uint64_t section) {
  if (section >= book.sections.size()) return err(OpError{OpError::NoSection{section}});
  return ok_unit();
}

// section, then block < number of blocks
Status<OpError> need_block(const model::Book& book, const BlockRef& at) {
  // The section comes first, since the next check indexes by it.
  if (auto s = need_section(book, at.section); !s) return s;
  if (at.block >= book.sections[at.section].blocks.size()) return err(OpError{OpError::NoBlock{at}});
  return ok_unit();
}

// There is no bounds check here: need_block must have passed for `at`. The reference points into
// the book itself, so it must not be held across a change to the book.
const Block& block_at(const model::Book& book, const BlockRef& at) { return book.sections[at.section].blocks[at.block]; }

// Puts `blocks` in the place of `remove` blocks from `at` on. With the default of 1, an empty list
// deletes the block and a longer list puts several where one stood.
BookChange replace_block(const BlockRef& at, std::vector<Block> blocks, std::uint64_t remove = 1) {
  return BookChange::SpliceBlocks{std::move(blocks), at.section, at.block, remove};
}

bool valid_level(std::uint8_t level) { return level >= 1 && level <= 3; }

// False for an empty text as well as for one of white space only; merge() then makes no heading of
// the title. It steps by whole code points, so white space of several bytes is recognised too.
bool has_visible_char(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    auto c = base::unicode::decode_utf8(text, i);
    if (!base::unicode::is_white_space(c.code_point)) return true;
    i += c.length;
  }
  return false;
}

// Holds references to the context and its book, not copies, so that each operation is checked
// against the result of those before it: two removals of block 0 in one batch take out the first
// two blocks. The make() overloads only read the book and return changes; the one thing they write
// in the context is the section id counter, when splitting.
class Compiler {
 public:
  Compiler(ChangeContext& c) : c_(c), book_(c.book) {}

  // The operation is not const because several overloads move the new text out of it, so each
  // operation can be built only once.
  Built build(Op& op) {
    return std::visit([&](auto& o) { return this->make(o); }, op.value);
  }

 private:
  // Nothing is checked here; a refusal by apply_changes reaches the caller through compile_ops in
  // the same way as one from a make().
  Built make(Op::MoveSection& o) { return Changes_{BookChange::MoveSection{o.from, o.to}}; }

  Built make(Op::SplitSection& o) {
    if (auto s = need_section(book_, o.at.section); !s) return err(s.error());
    const auto& section = book_.sections[o.at.section];
    // Past the end is NoBlock, at either end is SplitAtEdge: with 5 blocks, 6 gives the first
    // error, 0 and 5 the second. An empty section gives SplitAtEdge at 0.
    if (o.at.block > section.blocks.size()) return err(OpError{OpError::NoBlock{o.at}});
    if (o.at.block == 0 || o.at.block == section.blocks.size()) return err(OpError{OpError::SplitAtEdge{o.at}});
    model::Section next;
    next.kind = section.kind;
    next.title = o.title;
    // An explicit number stays with the first part; copied, it would stand on both. Other
    // numberings are taken over as they are.
    next.numbering = section.numbering.kind == model::Numbering::Kind::Explicit ? model::Numbering::automatic()
                                                                                 : section.numbering;
    next.blocks.assign(section.blocks.begin() + static_cast<std::ptrdiff_t>(o.at.block), section.blocks.end());
    // The counter itself is raised only when both changes are in the list, so an allocation that
    // throws before then uses up no id.
    const std::uint64_t id = c_.section_id_counter + 1;
    // Splitting 5 blocks at 2 puts copies of blocks 2 to 4 in a new section right after this one,
    // then removes 3 blocks from position 2. The new section goes in behind, so this section's
    // index still holds for the second change.
    Changes_ list;
    BookChange::SpliceSections splice;
    splice.at = o.at.section + 1;
    splice.items.emplace_back(id, std::move(next));
    list.push_back(std::move(splice));
    list.push_back(BookChange::SpliceBlocks{{}, o.at.section, o.at.block, section.blocks.size() - o.at.block});
    c_.section_id_counter = id;  // noexcept from here: the id is taken
    return list;
  }

  // Joins the section after `index` onto it. Only that section's blocks and, when a level is
  // given, its title are carried over; its kind, numbering and style go with it.
  Built merge(std::uint64_t index, std::optional<std::uint8_t> keep_title_level) {
    if (auto s = need_section(book_, index); !s) return err(s.error());
    if (index + 1 >= book_.sections.size()) return err(OpError{OpError::NothingToMerge{index}});
    const auto& following = book_.sections[index + 1];
    std::vector<Block> appended;
    appended.reserve(following.blocks.size() + 1);
    if (keep_title_level && following.title && has_visible_char(*following.title)) {
      Block::Heading heading;
      heading.level = *keep_title_level;
      heading.content.push_back(Inline::Text{*following.title});
      appended.push_back(std::move(heading));
    }
    appended.insert(appended.end(), following.blocks.begin(), following.blocks.end());
    Changes_ list;
    // Sections of 3 and 2 blocks with a kept title become one of 6: three blocks are added at
    // position 3 and none removed, then the following section is dropped.
    list.push_back(BookChange::SpliceBlocks{std::move(appended), index, book_.sections[index].blocks.size(), 0});
    list.push_back(BookChange::SpliceSections{{}, index + 1, 1});
    return list;
  }

  Built make(Op::MergeSections& o) { return merge(o.section, std::nullopt); }

  Built make(Op::MergeSectionsKeepTitle& o) {
    // The level is judged before the section, so a bad level is the error reported when both are
    // wrong.
    if (!valid_level(o.level)) return err(OpError{OpError::BadHeadingLevel{o.level}});
    return merge(o.section, o.level);
  }

  // A level asks for a heading, no level for paragraphs. Paragraphs and headings turn into either
  // and keep their content and extra; a quote or verse can only be taken apart, so a level is
  // refused for them.
  Built make(Op::SetBlockKind& o) {
    if (o.level && !valid_level(*o.level)) return err(OpError{OpError::BadHeadingLevel{*o.level}});
    if (auto s = need_block(book_, o.at); !s) return err(s.error());
    const Block& block = block_at(book_, o.at);
    std::vector<Block> replacement;
    auto text_block = [&](const Inlines& content, const model::ExtraMap& extra) {
      if (o.level) {
        Block::Heading h;
        h.level = *o.level;
        h.content = content;
        h.extra = extra;
        replacement.push_back(std::move(h));
      } else {
        replacement.push_back(Block::Paragraph{content, extra});
      }
    };
    if (const auto* p = block.get_if<Block::Paragraph>()) {
      text_block(p->content, p->extra);
    } else if (const auto* h = block.get_if<Block::Heading>()) {
      text_block(h->content, h->extra);
    } else if (const auto* q = block.get_if<Block::BlockQuote>()) {
      if (o.level || q->blocks.empty()) return err(OpError{OpError::NotText{o.at}});
      // The nested blocks move up as they are, so a quote of 3 blocks is replaced by 3 blocks.
      replacement = q->blocks;
    } else if (const auto* v = block.get_if<Block::Verse>()) {
      if (o.level) return err(OpError{OpError::NotText{o.at}});
      // Empty lines are left out: a line, an empty one and another line give two paragraphs, each
      // with the verse's extra. When no line remains the operation is refused, as an empty
      // replacement would delete the verse.
      for (const auto& line : v->lines)
        if (!line.empty()) replacement.push_back(Block::Paragraph{line, v->extra});
      if (replacement.empty()) return err(OpError{OpError::NotWrappable{o.at}});
    } else {
      return err(OpError{OpError::NotText{o.at}});
    }
    return Changes_{replace_block(o.at, std::move(replacement))};
  }

  Built make(Op::WrapBlocks& o) {
    // A count of 0 would leave no paragraph, and the verse branch below reads the first one.
    if (o.count < 1) return err(OpError{OpError::NoBlock{o.at}});
    std::vector<const Block::Paragraph*> paragraphs;
    // Stops at the first block that is missing or no paragraph and names that one: 3 blocks from 4
    // on, in a section of 6 paragraphs, report block 6. However large the count, the loop goes no
    // further than the blocks there are.
    for (std::uint64_t k = 0; k < o.count; ++k) {
      const BlockRef at{o.at.section, o.at.block + k};
      if (auto s = need_section(book_, at.section); !s) return err(s.error());
      const auto& blocks = book_.sections[at.section].blocks;
      if (o.at.block + k < o.at.block || at.block >= blocks.size()) return err(OpError{OpError::NoBlock{at}});
      const auto* p = blocks[at.block].get_if<Block::Paragraph>();
      if (p == nullptr) return err(OpError{OpError::NotWrappable{at}});
      paragraphs.push_back(p);
    }
    Block wrapped;
    if (o.form == WrapForm::BlockQuote) {
      Block::BlockQuote quote;
      for (const auto* p : paragraphs) quote.blocks.push_back(Block::Paragraph{p->content, p->extra});
      wrapped = std::move(quote);
    } else {
      Block::Verse verse;
      // A verse has a single extra for all its lines, so it takes over the paragraphs' extra only
      // when they all agree. A quote has no such limit, as its paragraphs keep their own.
      bool same_extra = true;
      for (const auto* p : paragraphs) {
        if (p->extra != paragraphs.front()->extra) same_extra = false;
        Inlines piece;
        // Line breaks among the paragraph's own runs cut it into verse lines; a break inside a
        // styled run or link stays there. Two breaks in a row leave an empty piece, which is
        // dropped.
        for (const auto& run : p->content) {
          if (run.is<Inline::LineBreak>()) {
            if (!piece.empty()) verse.lines.push_back(std::move(piece));
            // The piece may have been moved from, which leaves its content unspecified, so it is
            // cleared before it gathers the next line.
            piece.clear();
          } else {
            piece.push_back(run);
          }
        }
        // The text after the last break has no break to end it, so it is added here.
        if (!piece.empty()) verse.lines.push_back(std::move(piece));
      }
      if (same_extra) verse.extra = paragraphs.front()->extra;
      wrapped = std::move(verse);
    }
    return Changes_{replace_block(o.at, {std::move(wrapped)}, o.count)};
  }

  Built make(Op::EditNested& o) {
    // Pictures are judged before the position: content with an unknown picture in a footnote gives
    // NoImage even when the block is missing too.
    if (auto s = check_inline_pictures(*c_.pictures, o.content); !s) return err(s.error());
    if (auto s = need_block(book_, o.at); !s) return err(s.error());
    // The child is changed in a copy of the whole top-level block, which then replaces the
    // original; a refusal on the way leaves the book as it was.
    Block copy = block_at(book_, o.at);
    if (auto* q = copy.get_if<Block::BlockQuote>()) {
      if (o.child >= q->blocks.size()) return err(OpError{OpError::NoChild{o.at, o.child}});
      Block& child = q->blocks[o.child];
      if (auto* p = child.get_if<Block::Paragraph>())
        p->content = std::move(o.content);
      else if (auto* h = child.get_if<Block::Heading>())
        h->content = std::move(o.content);
      else
        return err(OpError{OpError::NoChild{o.at, o.child}});
    } else if (auto* v = copy.get_if<Block::Verse>()) {
      // The child index counts empty lines too, but an empty line itself cannot be edited.
      if (o.child >= v->lines.size() || v->lines[o.child].empty()) return err(OpError{OpError::NoChild{o.at, o.child}});
      // A cleared line keeps one blank text run. As a line without runs it would be refused by
      // this method the next time, and SetBlockKind would leave it out.
      if (o.content.empty())
        v->lines[o.child] = Inlines{Inline::Text{}};
      else
        v->lines[o.child] = std::move(o.content);
    } else {
      return err(OpError{OpError::NotWrappable{o.at}});
    }
    return Changes_{replace_block(o.at, {std::move(copy)})};
  }

  Built make(Op::SetSectionDesign& o) {
    if (auto s = need_section(book_, o.section); !s) return err(s.error());
    // The change carries the section's whole style, so it starts from a copy that holds the
    // settings not touched here.
    model::ParamMap style = book_.sections[o.section].style;
    if (auto s = apply_design_value(style, typeset::Scope::Section, o.name, o.value, book_.style.theme); !s)
      return err(s.error());
    return Changes_{BookChange::SetSectionStyle{o.section, std::move(style)}};
  }

  Built make(Op::SetKindDesign& o) {
    if (std::find(std::begin(kKindGroups), std::end(kKindGroups), o.kind) == std::end(kKindGroups))
      return err(OpError{OpError::NoKind{o.kind}});
    model::StyleSettings style = book_.style;
    model::ParamMap group;
    if (auto it = style.kinds.find(o.kind); it != style.kinds.end()) group = it->second;
    if (auto s = apply_design_value(group, typeset::Scope::Kind, o.name, o.value, book_.style.theme); !s)
      return err(s.error());
    // Taking away a group's last setting removes the group as well, so that no empty group stays
    // in the style.
    if (group.empty())
      style.kinds.erase(o.kind);
    else
      style.kinds[o.kind] = std::move(group);
    return Changes_{BookChange::SetStyle{std::move(style)}};
  }

  // The change sets title, numbering and kind together, so the three operations below start from
  // the section's present head and overwrite only their own part. Their std::get relies on this
  // returning a SetSectionHead.
  BookChange head(const model::Section& s, std::uint64_t index) {
    return BookChange::SetSectionHead{s.title, s.numbering, s.kind, index};
  }

  Built make(Op::SetSectionKind& o) {
    if (auto s = need_section(book_, o.section); !s) return err(s.error());
    BookChange change = head(book_.sections[o.section], o.section);
    std::get<BookChange::SetSectionHead>(change.value).kind = o.kind;
    return Changes_{std::move(change)};
  }

  Built make(Op::SetSectionTitle& o) {
    if (auto s = need_section(book_, o.section); !s) return err(s.error());
    BookChange change = head(book_.sections[o.section], o.section);
    std::get<BookChange::SetSectionHead>(change.value).title = std::move(o.title);
    return Changes_{std::move(change)};
  }

  Built make(Op::SetSectionNumbering& o) {
    if (auto s = need_section(book_, o.section); !s) return err(s.error());
    BookChange change = head(book_.sections[o.section], o.section);
    std::get<BookChange::SetSectionHead>(change.value).numbering = o.numbering;
    return Changes_{std::move(change)};
  }

  Built make(Op::EditParagraph& o) {
    if (auto s = check_inline_pictures(*c_.pictures, o.content); !s) return err(s.error());
    if (auto s = need_block(book_, o.at); !s) return err(s.error());
    // Only the content is new: the extra, and a heading's level, come from the old block.
    const Block& block = block_at(book_, o.at);
    if (const auto* p = block.get_if<Block::Paragraph>())
      return Changes_{replace_block(o.at, {Block::Paragraph{std::move(o.content), p->extra}})};
    if (const auto* h = block.get_if<Block::Heading>()) {
      Block::Heading copy;
      copy.level = h->level;
      copy.content = std::move(o.content);
      copy.extra = h->extra;
      return Changes_{replace_block(o.at, {std::move(copy)})};
    }
    return err(OpError{OpError::NotText{o.at}});
  }

  Built make(Op::EditTableCell& o) {
    if (auto s = check_inline_pictures(*c_.pictures, o.content); !s) return err(s.error());
    if (auto s = need_block(book_, o.at); !s) return err(s.error());
    const auto* table = block_at(book_, o.at).get_if<model::Table>();
    if (table == nullptr) return err(OpError{OpError::NotATable{o.at}});
    // The row is tested first because the cell count is read from it. The cell is an index into
    // that row's own list, and rows may differ in length.
    if (o.row >= table->rows.size() || o.cell >= table->rows[o.row].size())
      return err(OpError{OpError::NoCell{o.at, o.row, o.cell}});
    return Changes_{BookChange::SetCell{std::move(o.content), o.at.section, o.at.block, o.row, o.cell}};
  }

  Built make(Op::InsertBlock& o) {
    if (auto s = need_section(book_, o.at.section); !s) return err(s.error());
    // The position just past the last block is allowed and appends; it is also what lets block 0
    // work in an empty section.
    if (o.at.block > book_.sections[o.at.section].blocks.size()) return err(OpError{OpError::NoBlock{o.at}});
    if (auto s = check_block_pictures(*c_.pictures, o.block); !s) return err(s.error());
    // What other edits refuse, an inserted block may not bring either.
    if (auto s = check_levels_and_widths(o.block); !s) return err(s.error());
    return Changes_{BookChange::SpliceBlocks{{std::move(o.block)}, o.at.section, o.at.block, 0}};
  }

  Built make(Op::RemoveBlock& o) {
    if (auto s = need_block(book_, o.at); !s) return err(s.error());
    return Changes_{replace_block(o.at, {})};
  }

  Built make(Op::SetImage& o) {
    if (o.width && (*o.width < 10 || *o.width > 100)) return err(OpError{OpError::BadImageWidth{*o.width}});
    if (o.caption)
      if (auto s = check_inline_pictures(*c_.pictures, *o.caption); !s) return err(s.error());
    if (auto s = need_block(book_, o.at); !s) return err(s.error());
    const auto* image = block_at(book_, o.at).get_if<Block::Image>();
    if (image == nullptr) return err(OpError{OpError::NotImage{o.at}});
    // Starting from the old picture keeps its asset. Width and caption are assigned even when the
    // operation has none, which clears them.
    Block::Image copy = *image;
    copy.placement = o.placement;
    copy.side = o.side;
    copy.width = o.width;
    copy.alt = std::move(o.alt);
    copy.caption = std::move(o.caption);
    return Changes_{replace_block(o.at, {std::move(copy)})};
  }

  Built make(Op::SetMetadata& o) {
    if (o.metadata.cover && !has_picture(*c_.pictures, *o.metadata.cover))
      return err(OpError{OpError::NoImage{*o.metadata.cover}});
    return Changes_{BookChange::SetMetadata{std::move(o.metadata)}};
  }

  // Heading levels 1 to 3 and picture widths 10 to 100, in the block and its nested blocks.
  static Status<OpError> check_levels_and_widths(const Block& block) {
    if (const auto* h = block.get_if<Block::Heading>()) {
      if (!valid_level(h->level)) return err(OpError{OpError::BadHeadingLevel{h->level}});
      return check_inline_blocks(h->content);
    }
    if (const auto* p = block.get_if<Block::Paragraph>()) return check_inline_blocks(p->content);
    if (const auto* image = block.get_if<Block::Image>()) {
      if (image->width && (*image->width < 10 || *image->width > 100))
        return err(OpError{OpError::BadImageWidth{*image->width}});
      return image->caption ? check_inline_blocks(*image->caption) : ok_unit();
    }
    if (const auto* q = block.get_if<Block::BlockQuote>()) return check_all(q->blocks);
    if (const auto* list = block.get_if<Block::List>()) {
      for (const auto& item : list->items)
        if (auto s = check_all(item); !s) return s;
      return ok_unit();
    }
    if (const auto* v = block.get_if<Block::Verse>()) {
      for (const auto& line : v->lines)
        if (auto s = check_inline_blocks(line); !s) return s;
      return ok_unit();
    }
    if (const auto* t = block.get_if<model::Table>()) {
      if (t->caption)
        if (auto s = check_inline_blocks(*t->caption); !s) return s;
      for (const auto& row : t->rows)
        for (const auto& cell : row)
          if (auto s = check_inline_blocks(cell.content); !s) return s;
    }
    // Reached by a table that passed and by the kinds of block not named above, which are
    // accepted.
    return ok_unit();
  }
  static Status<OpError> check_all(const std::vector<Block>& blocks) {
    for (const auto& b : blocks)
      if (auto s = check_levels_and_widths(b); !s) return s;
    return ok_unit();
  }
  // Footnotes hold blocks too.
  static Status<OpError> check_inline_blocks(const Inlines& runs) {
    for (const auto& run : runs) {
      // A footnote leads back to check_all, so a heading in a footnote in a list item is checked
      // too. The generic handler takes the kinds without one of their own and needs them to have a
      // `content`.
      auto s = std::visit(
          Overloaded{
              [](const Inline::Footnote& f) { return check_all(f.blocks); },
              [](const Inline::Text&) { return Status<OpError>(ok_unit()); },
              [](const Inline::LineBreak&) { return Status<OpError>(ok_unit()); },
              [](const Inline::Link& l) { return check_inline_blocks(l.content); },
              [](const auto& styled) { return check_inline_blocks(styled.content); },
          },
          run.value);
      if (!s) return s;
    }
    return ok_unit();
  }

  ChangeContext& c_;
  const model::Book& book_;
};

}  // namespace

// Inline runs hold pictures only through the blocks of footnotes, so this and check_block_pictures
// call each other down the tree. The first unknown picture ends the search and is the one named.
Status<OpError> check_inline_pictures(const std::vector<model::Asset>& pictures, const Inlines& inlines) {
  for (const auto& run : inlines) {
    auto s = std::visit(
        Overloaded{
            [&](const Inline::Footnote& f) -> Status<OpError> {
              for (const auto& b : f.blocks)
                if (auto r = check_block_pictures(pictures, b); !r) return r;
              return ok_unit();
            },
            [](const Inline::Text&) -> Status<OpError> { return ok_unit(); },
            [](const Inline::LineBreak&) -> Status<OpError> { return ok_unit(); },
            [&](const Inline::Link& l) { return check_inline_pictures(pictures, l.content); },
            [&](const auto& styled) { return check_inline_pictures(pictures, styled.content); },
        },
        run.value);
    if (!s) return s;
  }
  return ok_unit();
}

Status<OpError> check_block_pictures(const std::vector<model::Asset>& pictures, const Block& block) {
  if (const auto* p = block.get_if<Block::Paragraph>()) return check_inline_pictures(pictures, p->content);
  if (const auto* h = block.get_if<Block::Heading>()) return check_inline_pictures(pictures, h->content);
  if (const auto* q = block.get_if<Block::BlockQuote>()) {
    for (const auto& b : q->blocks)
      if (auto s = check_block_pictures(pictures, b); !s) return s;
    return ok_unit();
  }
  if (const auto* list = block.get_if<Block::List>()) {
    for (const auto& item : list->items)
      for (const auto& b : item)
        if (auto s = check_block_pictures(pictures, b); !s) return s;
    return ok_unit();
  }
  if (const auto* v = block.get_if<Block::Verse>()) {
    for (const auto& line : v->lines)
      if (auto s = check_inline_pictures(pictures, line); !s) return s;
    return ok_unit();
  }
  if (const auto* image = block.get_if<Block::Image>()) {
    if (!has_picture(pictures, image->asset)) return err(OpError{OpError::NoImage{image->asset}});
    return image->caption ? check_inline_pictures(pictures, *image->caption) : ok_unit();
  }
  if (const auto* t = block.get_if<model::Table>()) {
    if (t->caption)
      if (auto s = check_inline_pictures(pictures, *t->caption); !s) return s;
    const auto grid = model::table_grid(*t);
    for (const auto& cell : grid.cells)
      for (const auto* fragment : cell.fragments)
        if (auto s = check_inline_pictures(pictures, *fragment); !s) return s;
  }
  return ok_unit();
}

// Finds pictures that stand as blocks, alone or in quotes and lists at any depth; footnotes and
// tables are not searched.
bool has_bleed_picture(const Block& block) {
  if (const auto* image = block.get_if<Block::Image>()) return image->placement == model::Placement::Bleed;
  if (const auto* q = block.get_if<Block::BlockQuote>())
    return std::any_of(q->blocks.begin(), q->blocks.end(), [](const Block& b) { return has_bleed_picture(b); });
  if (const auto* list = block.get_if<Block::List>())
    for (const auto& item : list->items)
      if (std::any_of(item.begin(), item.end(), [](const Block& b) { return has_bleed_picture(b); })) return true;
  return false;
}

Status<OpError> apply_design_value(model::ParamMap& map, typeset::Scope scope, std::string_view name,
                                   const std::optional<model::json::Value>& value, std::string_view theme_id) {
  // An absent or null value takes the setting away. The name is not checked then, so removing one
  // that is unknown or not set succeeds and changes nothing.
  if (!value || value->is_null()) {
    if (auto it = map.find(name); it != map.end()) map.erase(it);
    return ok_unit();
  }
  auto themes = typeset::built_in_themes();
  if (!themes || themes->empty()) return err(OpError{OpError::UnknownDesign{std::string(name)}});
  const typeset::Theme* theme = typeset::find_theme(*themes, theme_id);
  // An unknown theme id falls back on the first built-in theme. The pointer leads into `themes`,
  // which must stay in place while it is used.
  if (theme == nullptr) theme = &themes->front();
  auto checked = typeset::check_param_change(*theme, scope, name, *value);
  if (!checked) {
    switch (checked.error()) {
      case typeset::ChangeRefusal::Unknown: return err(OpError{OpError::UnknownDesign{std::string(name)}});
      case typeset::ChangeRefusal::NotAtThisScope: return err(OpError{OpError::BookOnlyDesign{std::string(name)}});
      case typeset::ChangeRefusal::Invalid: return err(OpError{OpError::BadDesignValue{std::string(name)}});
    }
  }
  // Stores the value that check_param_change returned, not the one given. A refusal has returned
  // before this, so the map is then untouched.
  map[std::string(name)] = std::move(checked).value();
  return ok_unit();
}

// Overwrites the block's own extra; kinds other than these four come back unchanged.
Block carry_extra(Block block, const model::ExtraMap& extra) {
  if (block.is<Block::Paragraph>() || block.is<Block::Heading>() || block.is<Block::BlockQuote>() ||
      block.is<Block::Verse>())
    block.extra() = extra;
  return block;
}

// The key names the spot that a lone edit touches, so a second edit of the same paragraph or cell
// gets the same one. An empty batch, or one of two or more operations, has none.
std::optional<EditKey> batch_key(const std::vector<Op>& ops, std::string_view theme_id) {
  if (ops.size() != 1) return std::nullopt;
  const Op& op = ops.front();
  if (const auto* o = op.get_if<Op::EditParagraph>()) return EditKey{EditKey::Paragraph{o->at.section, o->at.block}};
  if (const auto* o = op.get_if<Op::EditNested>())
    return EditKey{EditKey::Nested{o->at.section, o->at.block, o->child}};
  if (const auto* o = op.get_if<Op::EditTableCell>())
    return EditKey{EditKey::Cell{o->at.section, o->at.block, o->row, o->cell}};
  if (const auto* o = op.get_if<Op::SetImage>()) return EditKey{EditKey::Image{o->at.section, o->at.block}};
  if (const auto* o = op.get_if<Op::SetSectionDesign>()) {
    // A design change has a key only when its value is continuous. The key is a dotted name: the
    // setting `indent` of section 2 gives "section.2.indent".
    if (!is_continuous_value(theme_id, o->name, o->value)) return std::nullopt;
    return EditKey{EditKey::Design{{"section." + std::to_string(o->section) + "." + o->name}}};
  }
  if (const auto* o = op.get_if<Op::SetKindDesign>()) {
    if (!is_continuous_value(theme_id, o->name, o->value)) return std::nullopt;
    return EditKey{EditKey::Design{{"kinds." + o->kind + "." + o->name}}};
  }
  return std::nullopt;
}

// Counts a picture that is set to bleed and an inserted block that is itself such a picture.
bool batch_wants_bleed(const std::vector<Op>& ops) {
  return std::any_of(ops.begin(), ops.end(), [](const Op& op) {
    if (const auto* o = op.get_if<Op::SetImage>()) return o->placement == model::Placement::Bleed;
    if (const auto* o = op.get_if<Op::InsertBlock>()) {
      const auto* image = o->block.get_if<Block::Image>();
      return image != nullptr && image->placement == model::Placement::Bleed;
    }
    return false;
  });
}

// This has to be asked before the batch is applied: afterwards the batch's own bleed picture would
// count, and compile_ops would not switch the target's bleed on.
bool bleed_covered(const model::Book& book, const model::PrintTarget& target) {
  if (target.bleed) return true;
  for (const auto& section : book.sections)
    for (const auto& block : section.blocks)
      if (has_bleed_picture(block)) return true;
  return false;
}

Result<std::vector<BookChange>, AppError> compile_ops(std::vector<Op> ops, ChangeContext& context, Changes& changes,
                                                      bool bleed_wanted, bool covered) {
  // The inverses of each operation, newest last; room for all of them is made first, so that
  // keeping them cannot fail once an operation has been applied.
  std::vector<std::vector<BookChange>> steps;
  // Splitting raises the counter directly and not through a change, so no inverse brings it back;
  // revert_all has to.
  const std::uint64_t counter_before = context.section_id_counter;
  auto revert_all = [&] {
    // Newest first, since each inverse fits the book as it stood right after its own operation.
    for (auto it = steps.rbegin(); it != steps.rend(); ++it) revert_changes(std::move(*it), context);
    steps.clear();
    context.section_id_counter = counter_before;
  };
  try {
    // The one extra place is for the bleed change after the loop.
    steps.reserve(ops.size() + 1);
    Compiler compiler(context);
    for (std::size_t i = 0; i < ops.size(); ++i) {
      auto built = compiler.build(ops[i]);
      Result<std::vector<BookChange>, OpError> applied =
          built ? apply_changes(std::move(built).value(), context, changes) : err(std::move(built).error());
      // A refusal while building and one while applying meet here; `i` tells the caller which
      // operation of the batch was at fault.
      if (!applied) {
        revert_all();
        return err(AppError{AppError::InvalidOp{i, std::move(applied).error()}});
      }
      steps.push_back(std::move(applied).value());
    }
    // When the batch brings bleed to a book without it, the print target is changed as a last step
    // of the same batch, so undoing the batch takes that back too.
    if (bleed_wanted && !covered) {
      model::PrintTarget target = context.target;
      target.bleed = true;
      std::vector<BookChange> bleed;
      // Room is made before the change is applied, so storing its inverse needs no allocation that
      // could fail.
      bleed.reserve(1);
      auto inverse = apply_change(context, BookChange::SetPrintTarget{target}, changes);
      if (!inverse) {
        revert_all();
        // The caller did not ask for this change, so a refusal belongs to no operation and is
        // reported as internal.
        return err(AppError::internal(inverse.error().text()));
      }
      bleed.push_back(std::move(inverse).value());
      steps.push_back(std::move(bleed));
    }
    std::size_t total = 0;
    for (const auto& step : steps) total += step.size();
    std::vector<BookChange> inverses;
    // This allocation may still throw, as the steps are whole and can be reverted. Once the loop
    // below starts moving inverses out they could not be, so it must not need to allocate.
    inverses.reserve(total);
    // Operations A, B and C give the inverses of C, then B, then A, ready to be applied from front
    // to back.
    for (auto it = steps.rbegin(); it != steps.rend(); ++it)
      inverses.insert(inverses.end(), std::make_move_iterator(it->begin()), std::make_move_iterator(it->end()));
    return inverses;
  } catch (...) {
    // The book is put back before the exception goes on to the caller.
    revert_all();
    throw;
  }
}

}  // namespace marrowleaf::app
