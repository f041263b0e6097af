// Fuzz target of the preflight's book checks: any book JSON that reads gives the metadata
// findings, the content walks, the design picture findings and the text and design checks
// without failing, each finding with a message.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "model/project.h"
#include "preflight_checks.h"
#include "typeset/content_walks.h"
#include "typeset/preflight.h"

using namespace marrowleaf;
using namespace marrowleaf::typeset;

// Parses the input as a book and gathers findings from the metadata, the blocks, the design's
// pictures and the book checks into one list. Input that does not read as a book ends the run
// early. A design that does not resolve skips the picture references, and the book checks then get
// null pointers.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto read = model::book_from_json(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!read.ok()) return 0;
  const model::Book& book = *read;
  std::vector<Finding> out = metadata_findings(book.metadata);
  // The bytes open with the PNG signature but no valid chunk follows, so a reference to this id
  // meets a broken picture and other ids meet a missing one.
  const std::vector<model::Asset> pictures{{"pic.png", "image/png", "\x89PNG\r\n\x1a\nbroken", {}, {}, {}}};
  PictureStatusCache cache(pictures);
  BleedPictures bleeding;
  bool flag = false;
  for (std::size_t s = 0; s < book.sections.size(); ++s) {
    const auto& blocks = book.sections[s].blocks;
    for (std::size_t b = 0; b < blocks.size(); ++b) {
      bleed_picture_walk(s, b, blocks[b], bleeding);
      bleed_flag_walk(s, b, blocks[b], flag);
      picture_state_walk(s, b, blocks[b], cache, out);
    }
  }
  auto design = resolve_design(book.style);
  if (design.ok()) {
    const SectionParams sections = resolve_section_params(book, *design);
    std::vector<std::pair<std::string, std::string>> refs;
    for (const auto& [name, value] : design->values) {
      if (const auto* image = std::get_if<ImageValue>(&value); image && image->asset) refs.emplace_back(name, *image->asset);
    }
    PictureStatusCache design_cache(pictures);
    for (Finding& f : design_picture_findings(refs, *design, design_cache)) out.push_back(std::move(f));
    // A text opening with "{" (123) gives 3 here; a leading space (32) gives 0, a tab (9) 1 and a
    // newline (10) 2.
    book_checks(book, &*design, &sections, data[0] % 4, out);
  } else {
    book_checks(book, nullptr, nullptr, 0, out);
  }
  for (const Finding& f : out) {
    if (f.message.empty()) std::abort();
  }
  sort_findings(out);
  return 0;
}
