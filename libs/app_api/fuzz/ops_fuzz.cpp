// Fuzz target of the edit operations: the bytes choose a list of batches of operations (with
// indexes near and past the edges) on a small book. A failed batch changes nothing; undoing
// every batch that succeeded gives back the original book.json, section ids and pictures, and
// redoing them all gives back the edited state.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app_api/edit.h"
#include "model/identity.h"

using namespace marrowleaf;
using namespace marrowleaf::app;
using model::Block;
using model::Inline;

namespace {

// Turns the input into batches through Bytes and make_op(), applies them to a freshly installed
// project and compares text snapshots from state() around each failure, after the undos and after
// the redos. A broken rule aborts the process, which the fuzzer reports as a crash. The input
// alone decides the run, so a failing input can be replayed.
void check(bool condition) {
  if (!condition) std::abort();
}

class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool empty() const { return at_ >= size_; }
  // Past the end this gives 0, so an operation cut off by the end of the input is still built
  // whole.
  std::uint8_t next() { return at_ < size_ ? data_[at_++] : 0; }
  std::uint64_t index() { return next() % 7; }  // 0..6: inside and just past the small book

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

std::vector<Inline> text(const std::string& s) { return {Inline::Text{s}}; }

// Three sections of five blocks each: section indexes 0 to 2 and block indexes 0 to 4 exist, so
// the range of index() reaches past both. The image names the picture that the entry point
// installs.
model::Book small_book() {
  model::Book book;
  book.metadata.title = "Fuzz";
  book.metadata.lang = "en";
  Block::BlockQuote quote;
  quote.blocks = {Block::Paragraph{text("q")}};
  Block::Verse verse;
  verse.lines = {text("a"), {}, text("b")};
  model::Table table;
  table.rows = {{model::TableCell{text("c")}}};
  Block::Image image;
  image.asset = "p.png";
  for (int s = 0; s < 3; ++s) {
    model::Section section;
    section.title = "S" + std::to_string(s);
    section.blocks = {Block::Paragraph{text("x")}, Block{quote}, Block{verse}, Block{table}, Block{image}};
    book.sections.push_back(std::move(section));
  }
  return book;
}

Op make_op(Bytes& in) {
  // Read before the case is chosen, so these two bytes are used up even by operations without a
  // block position. Braces evaluate from left to right, which fixes the byte order here and in the
  // cases below.
  const BlockRef at{in.index(), in.index()};
  switch (in.next() % 18) {
    case 0: return Op::MoveSection{in.index(), in.index()};
    case 1: return Op::SplitSection{at, std::string("t")};
    case 2: return Op::MergeSections{in.index()};
    case 3: return Op::MergeSectionsKeepTitle{in.index(), static_cast<std::uint8_t>(in.next() % 5)};
    // An odd byte takes a further byte for the value, an even one passes no value: bytes 3, 7 give
    // 2, while byte 4 gives none.
    case 4: return Op::SetBlockKind{at, in.next() % 2 ? std::optional<std::uint8_t>(in.next() % 5) : std::nullopt};
    case 5: return Op::WrapBlocks{at, in.index(), in.next() % 2 ? WrapForm::Verse : WrapForm::BlockQuote};
    case 6: return Op::EditNested{at, in.index(), in.next() % 2 ? text("n") : std::vector<Inline>{}};
    case 7: return Op::SetSectionDesign{in.index(), "initial", model::json::Value("none")};
    case 8: return Op::SetKindDesign{in.next() % 2 ? "chapters" : "nope", "initial", std::nullopt};
    case 9: return Op::SetSectionKind{in.index(), static_cast<model::SectionKind>(in.next() % 17)};
    case 10: return Op::SetSectionTitle{in.index(), std::nullopt};
    case 11: return Op::SetSectionNumbering{in.index(), model::Numbering::explicit_number(in.next())};
    case 12: return Op::EditParagraph{at, text("e")};
    case 13: return Op::EditTableCell{at, in.index(), in.index(), text("c")};
    case 14: {
      Block::Image image;
      image.asset = in.next() % 2 ? "p.png" : "missing.png";
      image.placement = in.next() % 2 ? model::Placement::Bleed : model::Placement::Inline;
      return Op::InsertBlock{at, Block{image}};
    }
    case 15: return Op::RemoveBlock{at};
    case 16: return Op::SetImage{at, static_cast<std::uint8_t>(in.next()), model::Placement::Bleed};
    default: {
      model::Metadata m;
      m.title = "M";
      if (in.next() % 2) m.cover = "p.png";
      return Op::SetMetadata{m};
    }
  }
}

// Pictures count by id and the print target by its bleed flag. The revision stays out, since an
// undo need not bring back the old number.
std::string state(const Workspace& ws) {
  std::string s = model::book_to_compact_json(*ws.project->book);
  for (auto id : ws.project->section_ids) s += "," + std::to_string(id);
  for (const auto& a : *ws.project->pictures) s += ";" + a.id;
  s += ws.project->target.bleed ? "|bleed" : "|";
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes in(data, size);
  Workspace ws;
  model::ProjectFile file;
  file.book = small_book();
  model::Asset picture;
  picture.id = "p.png";
  picture.bytes = "\x89PNG";
  file.assets.push_back(picture);
  install_project(ws, std::nullopt, std::move(file), true);
  // Taken after the install because state() reads the open project.
  const std::string original = state(ws);
  std::size_t applied = 0;
  // Only batches that succeed count towards the 64. Failing ones cannot loop forever, as each
  // round uses up at least the count byte.
  while (!in.empty() && applied < 64) {
    std::vector<Op> batch;
    const std::size_t count = 1 + in.next() % 3;
    for (std::size_t i = 0; i < count; ++i) batch.push_back(make_op(in));
    const std::string before = state(ws);
    auto result = apply_ops(ws, std::move(batch));
    if (!result.ok()) {
      check(state(ws) == before);
      continue;
    }
    ++applied;
  }
  // Must be taken before the first undo, as the redo check at the end compares with it.
  const std::string edited = state(ws);
  std::size_t undone = 0;
  while (undo_redo(ws, true).ok()) ++undone;
  check(undone <= applied);  // merged keystrokes fold into one step
  check(state(ws) == original);
  // Both loops end when undo_redo() fails for want of a further step, so neither needs a count.
  while (undo_redo(ws, false).ok()) {
  }
  check(state(ws) == edited);
  return 0;
}
