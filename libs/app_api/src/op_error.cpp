// Texts and debug forms of the edit operation errors.
#include "app_api/op_error.h"

#include <fmt/format.h>

#include "overloaded.h"

namespace marrowleaf::app {
namespace {

// Turns a refused edit operation into two strings: text() gives a sentence to read, debug() a
// compact form with the variant's name and its fields. Both visit the same variant with one
// handler for each kind of error, and ref() writes the block position inside the debug forms, so
// block 4 of section 2 reads BlockRef { section: 2, block: 4 }. Neither method looks at a book, so
// positions come out just as the error carries them.
std::string ref(const BlockRef& at) { return fmt::format("BlockRef {{ section: {}, block: {} }}", at.section, at.block); }

}  // namespace

// Positions count from zero, as the checks in ops.cpp do: a book of three sections has 0 to 2, and
// asking for the next one gives "there is no section 3".
std::string OpError::text() const {
  using E = OpError;
  // There is no catch-all handler, so a new kind of error does not compile until it has a text
  // here and a form in debug() too.
  return std::visit(
      Overloaded{
          [](const E::NoSection& e) { return fmt::format("there is no section {}", e.section); },
          [](const E::NoBlock& e) { return fmt::format("section {} has no block {}", e.at.section, e.at.block); },
          [](const E::NotText& e) {
            return fmt::format("block {} of section {} is not a paragraph or heading", e.at.block, e.at.section);
          },
          [](const E::NotATable& e) {
            return fmt::format("block {} of section {} is not a table", e.at.block, e.at.section);
          },
          [](const E::NoChild& e) {
            // One message serves an index past the end, a child of a quote that is neither
            // paragraph nor heading, and an empty verse line.
            return fmt::format("block {} of section {} is not a quote or verse with text at {}", e.at.block,
                               e.at.section, e.child);
          },
          [](const E::NotWrappable& e) {
            // Used for a block that is no paragraph when wrapping, for a verse with no line to
            // take out, and for a nested edit of a block that is neither quote nor verse.
            return fmt::format("block {} of section {} cannot be taken apart or wrapped", e.at.block, e.at.section);
          },
          [](const E::NoCell& e) {
            return fmt::format("the table at block {} of section {} has no cell {} in row {}", e.at.block,
                               e.at.section, e.cell, e.row);
          },
          [](const E::SplitAtEdge& e) {
            return fmt::format("section {} cannot be split before block {}: both parts need a block", e.at.section,
                               e.at.block);
          },
          [](const E::NothingToMerge& e) {
            return fmt::format("section {} is the last; there is nothing to merge it with", e.section);
          },
          [](const E::BadHeadingLevel& e) {
            return fmt::format("a sub-heading's level is 1 to 3, not {}", unsigned{e.level});
          },
          [](const E::NotImage& e) {
            return fmt::format("block {} of section {} is not a picture", e.at.block, e.at.section);
          },
          [](const E::BadImageWidth& e) {
            return fmt::format("a picture is 10\u2013100 % of the text width, not {} %", unsigned{e.width});
          },
          [](const E::NoImage& e) { return fmt::format("the project has no image `{}`", e.name); },
          [](const E::ImageExists& e) { return fmt::format("the project already has an image `{}`", e.name); },
          [](const E::UnknownDesign& e) {
            return fmt::format("`{}` is not a design setting of the book's theme", e.name);
          },
          [](const E::BookOnlyDesign& e) {
            return fmt::format("`{}` is set for the whole book only, not per chapter or kind", e.name);
          },
          [](const E::BadDesignValue& e) { return fmt::format("the value for `{}` is not of its type", e.name); },
          [](const E::NoKind& e) { return fmt::format("there is no kind of section `{}`", e.kind); },
      },
      variant);
}

std::string OpError::debug() const {
  using E = OpError;
  // Errors with one field put it in round brackets; those with several name them in braces. fmt
  // prints a doubled brace as a single one.
  return std::visit(
      Overloaded{
          [](const E::NoSection& e) { return fmt::format("NoSection({})", e.section); },
          [](const E::NoBlock& e) { return fmt::format("NoBlock({})", ref(e.at)); },
          [](const E::NotText& e) { return fmt::format("NotText({})", ref(e.at)); },
          [](const E::NotATable& e) { return fmt::format("NotATable({})", ref(e.at)); },
          [](const E::NoChild& e) { return fmt::format("NoChild {{ at: {}, child: {} }}", ref(e.at), e.child); },
          [](const E::NotWrappable& e) { return fmt::format("NotWrappable({})", ref(e.at)); },
          [](const E::NoCell& e) {
            return fmt::format("NoCell {{ at: {}, row: {}, cell: {} }}", ref(e.at), e.row, e.cell);
          },
          [](const E::SplitAtEdge& e) { return fmt::format("SplitAtEdge({})", ref(e.at)); },
          [](const E::NothingToMerge& e) { return fmt::format("NothingToMerge({})", e.section); },
          [](const E::BadHeadingLevel& e) { return fmt::format("BadHeadingLevel({})", unsigned{e.level}); },
          [](const E::NotImage& e) { return fmt::format("NotImage({})", ref(e.at)); },
          [](const E::BadImageWidth& e) { return fmt::format("BadImageWidth({})", unsigned{e.width}); },
          [](const E::NoImage& e) { return fmt::format("NoImage(\"{}\")", e.name); },
          [](const E::ImageExists& e) { return fmt::format("ImageExists(\"{}\")", e.name); },
          [](const E::UnknownDesign& e) { return fmt::format("UnknownDesign(\"{}\")", e.name); },
          [](const E::BookOnlyDesign& e) { return fmt::format("BookOnlyDesign(\"{}\")", e.name); },
          [](const E::BadDesignValue& e) { return fmt::format("BadDesignValue(\"{}\")", e.name); },
          [](const E::NoKind& e) { return fmt::format("NoKind(\"{}\")", e.kind); },
      },
      variant);
}

}  // namespace marrowleaf::app
