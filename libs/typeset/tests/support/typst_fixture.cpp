// Compiling the layout tests' Typst fixtures through the book world.
#include "support/typst_fixture.h"

#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

#include "typeset/engine_base.h"

namespace marrowleaf::typeset::testing {

// With no margin and both text edges on the baseline, the offsets given to placed_text are the
// baseline's position measured from the page's top left corner.
std::string fixture_page(double width_pt, double height_pt) {
  return fmt::format(
      "#set page(width: {}pt, height: {}pt, margin: 0pt)\n"
      "#set text(top-edge: \"baseline\", bottom-edge: \"baseline\", size: 10pt)\n",
      width_pt, height_pt);
}

std::string placed_text(double x, double y, const std::string& text, double size) {
  std::string literal;
  // Quotes and backslashes are escaped, so the text can't end the Typst string early.
  for (char c : text) {
    if (c == '"' || c == '\\') literal += '\\';
    literal += c;
  }
  return fmt::format("#place(dx: {}pt, dy: {}pt, text(size: {}pt, \"{}\"))\n", x, y, size, literal);
}

// A fixture that doesn't compile stops the whole test program after printing the first diagnostic
// and the source, since there is no document to return.
Document compile_fixture(const std::string& main, std::vector<PictureView> pictures) {
  CompileOutcome out =
      compile_world(BookWorld(engine_base(), make_generated_sources(main, "", ""), std::move(pictures)));
  if (!out.document) {
    std::fprintf(stderr, "fixture does not compile: %s\n%s\n",
                 out.diagnostics.empty() ? "" : out.diagnostics.front().message.c_str(), main.c_str());
    std::abort();
  }
  return *std::move(out.document);
}

}  // namespace marrowleaf::typeset::testing
