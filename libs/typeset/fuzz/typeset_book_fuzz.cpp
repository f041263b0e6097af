// Fuzz target of the whole typesetting run: a small book made from the bytes (every block and
// inline kind, texts full of Typst's special characters, odd but valid design values, pictures
// that are absent or damaged) must always typeset; an engine error is a fault of the generator
// or the style layer and aborts with the render log.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "model/book.h"
#include "model/table.h"
#include "typeset/compile.h"
#include "typeset/engine_base.h"
#include "typeset/typeset.h"

using namespace marrowleaf;
using model::Block;
using model::Inline;

namespace {

// Reads the fuzzer's bytes as a stream of small choices that build a book, which is then typeset
// with two fixed pictures. Bytes holds the only read position, so each choice depends on how many
// were taken before it, and reordering calls changes what a saved input means. blocks() and runs()
// call each other through footnotes and share one depth count that bounds the nesting. The entry
// point fills metadata, style and sections in turn, aborts on a compile-stage error only, and
// trims the memo afterwards.
class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  // Takes one byte modulo the bound: byte 13 with bound 10 gives 3. Past the end it gives 0, and a
  // bound of 0 gives 0 without using up a byte.
  unsigned next(unsigned bound) { return bound == 0 ? 0 : (at_ < size_ ? data_[at_++] : 0) % bound; }
  bool done() const { return at_ >= size_; }

  std::string text() {
    // Pieces are joined with nothing between them, so neighbours can form new markup, such as "-"
    // and "--" making three hyphens.
    static const char* const pieces[] = {"word", " ", "#", "$", "[", "]", "*", "_", "\\", "\"", "`", "<",
                                         "@", "=", "-", "--", "...", "'", "\u00AD", "\u00E9", "\u201E",
                                         "//", "/*", "{", "}", "~", "\n", "\t", "1.", "ß", "Ωmega", "\xE2\x80\x8B"};
    std::string out;
    const unsigned n = 1 + next(8);
    for (unsigned i = 0; i < n; ++i) out += pieces[next(sizeof pieces / sizeof pieces[0])];
    return out;
  }

  std::vector<Inline> runs(int depth) {
    std::vector<Inline> out;
    const unsigned n = 1 + next(4);
    for (unsigned i = 0; i < n; ++i) {
      // Past depth 2 the kind is plain text and no byte is read, which ends the recursion.
      // Exhausted input ends it too, since 0 also means text.
      const unsigned kind = depth > 2 ? 0 : next(10);
      switch (kind) {
        case 1: out.push_back(Inline::Emphasis{runs(depth + 1)}); break;
        case 2: out.push_back(Inline::Strong{runs(depth + 1)}); break;
        case 3: out.push_back(Inline::SmallCaps{runs(depth + 1)}); break;
        case 4: out.push_back(Inline::Redacted{runs(depth + 1)}); break;
        case 5: out.push_back(Inline::Superscript{runs(depth + 1)}); break;
        case 6: out.push_back(Inline::Subscript{runs(depth + 1)}); break;
        // Braced initialisers are evaluated left to right, so the address takes its bytes before
        // the link's runs do.
        case 7: out.push_back(Inline::Link{"https://example.org/" + text(), runs(depth + 1)}); break;
        case 8: out.push_back(Inline::Footnote{blocks(depth + 1)}); break;
        case 9: out.push_back(Inline::LineBreak{}); break;
        default: out.push_back(Inline::Text{text()}); break;
      }
    }
    return out;
  }

  std::vector<Block> blocks(int depth) {
    std::vector<Block> out;
    // One to six blocks at the top but only one or two when nested, which keeps the growth per
    // level small.
    const unsigned n = 1 + next(depth == 0 ? 6 : 2);
    for (unsigned i = 0; i < n; ++i) {
      switch (depth > 2 ? 0 : next(9)) {
        case 1: out.push_back(Block::Heading{static_cast<std::uint8_t>(1 + next(3)), runs(depth)}); break;
        case 2: out.push_back(Block::SceneBreak{}); break;
        case 3: out.push_back(Block::BlockQuote{blocks(depth + 1)}); break;
        case 4: {
          Block::Verse verse;
          for (unsigned l = 0, lines = 1 + next(5); l < lines; ++l) {
            // A draw of 0 gives a line without runs, a gap within the verse. Lines and indents are
            // pushed in pairs, so both lists keep the same length.
            verse.lines.push_back(next(4) == 0 ? std::vector<Inline>{} : runs(depth));
            verse.indents.push_back(static_cast<std::uint8_t>(next(9)));
          }
          out.push_back(std::move(verse));
          break;
        }
        case 5: {
          Block::Image image;
          // The first two ids match the pictures that the entry point supplies; the others match
          // none.
          static const char* const ids[] = {"present.png", "damaged.png", "absent.png", "../up.png", ""};
          image.asset = ids[next(5)];
          image.alt = text();
          if (next(2)) image.caption = runs(depth);
          // next(91) gives 0 to 90, so a width that is set lies between 10 and 100.
          if (next(2)) image.width = static_cast<std::uint8_t>(10 + next(91));
          image.placement = static_cast<model::Placement>(next(4));
          out.push_back(std::move(image));
          break;
        }
        case 6: {
          Block::List list;
          list.ordered = next(2);
          // Zero to three items, so a list without items also occurs.
          for (unsigned k = 0, items = next(4); k < items; ++k) list.items.push_back(blocks(depth + 1));
          out.push_back(std::move(list));
          break;
        }
        case 7: {
          const unsigned columns = 1 + next(4), rows = next(5);
          std::vector<std::vector<model::TableCell>> cells(rows);
          for (auto& row : cells) {
            // Rows are uneven on purpose: with 2 columns the count runs from 0 to 3, so a row can
            // be empty, short or one cell too long.
            for (unsigned c = 0, count = next(columns + 2); c < count; ++c) {
              model::TableCell cell;
              cell.content = runs(depth + 1);
              row.push_back(std::move(cell));
            }
          }
          out.push_back(model::new_table(std::vector<model::TableColumn>(columns), next(3), std::move(cells)));
          break;
        }
        case 8: out.push_back(Block::PageBreak{}); break;
        default: out.push_back(Block::Paragraph{runs(depth)}); break;
      }
    }
    return out;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes bytes(data, size);
  model::Book book;
  book.metadata.title = bytes.text();
  book.metadata.authors = {bytes.text()};
  book.metadata.lang = bytes.next(2) ? "de" : "en";
  static const char* const themes[] = {"classic", "literary", "minimal", "modern"};
  book.style.theme = themes[bytes.next(4)];
  static const char* const openers[] = {"upright-title", "italic-title", "number-alone", "flush-left"};
  book.style.params.emplace("chapter-opener", model::json::Value(openers[bytes.next(4)]));
  if (bytes.next(2)) book.style.params.emplace("text-columns", model::json::Value("all"));
  if (bytes.next(2)) book.style.params.emplace("scene-break", model::json::Value("image"));
  if (bytes.next(2)) book.style.params.emplace("scene-break-image", model::json::Value("absent.png"));
  // The done() test stops adding sections once the bytes run out, so a very short input gives a
  // book with no sections.
  for (unsigned s = 0, sections = 1 + bytes.next(3); s < sections && !bytes.done(); ++s) {
    model::Section section;
    section.kind = static_cast<model::SectionKind>(bytes.next(model::kSectionKindCount));
    if (bytes.next(2)) section.title = bytes.text();
    section.blocks = bytes.blocks(0);
    book.sections.push_back(std::move(section));
  }
  // These ids must stay in step with the list in blocks(), or image blocks would reach only absent
  // pictures.
  std::vector<model::Asset> pictures(2);
  pictures[0].id = "present.png";
  pictures[0].media_type = "image/svg+xml";
  pictures[0].bytes = R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="30"/>)";
  pictures[1].id = "damaged.png";
  pictures[1].media_type = "image/png";
  pictures[1].bytes = "\x89PNG\r\n\x1a\nbroken";
  typeset::TypesetOptions options;
  options.single_pass = true;
  auto out = typeset::typeset(typeset::engine_base(), book, pictures, bytes.next(2), model::Retailer::Kdp,
                              std::nullopt, options);
  // Errors of other stages pass as acceptable outcomes. The log is printed before the abort
  // because the process ends there.
  if (!out.ok() && out.error().stage == typeset::RenderStage::Compile) {
    std::fprintf(stderr, "%s\n", typeset::render_log_text(out.error()).c_str());
    std::abort();
  }
  // A run leaves the memo trim to its caller; one input after another would gather every
  // input's layouts.
  typeset::trim_memo();
  return 0;
}
