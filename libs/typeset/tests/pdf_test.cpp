// Tests of PDF writing: all pages written, and a refused export as a render log with places.
#include "typeset/pdf.h"

#include <gtest/gtest.h>

#include "typeset/engine_base.h"
#include "typeset/world.h"

namespace marrowleaf::typeset {
namespace {

Document compile_main(const std::string& main, const std::string& theme = "") {
  CompileOutcome out = compile_world(BookWorld(engine_base(), make_generated_sources(main, "", theme), {}));
  if (!out.document) std::abort();
  return *std::move(out.document);
}

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(WritePdf, WritesEveryPageTagged) {
  Document doc = compile_main("#set page(width: 100pt, height: 100pt)\nA #pagebreak() B #pagebreak() C\n");
  auto pdf = write_pdf(doc, Sources{"classic", "", "", {}});
  ASSERT_TRUE(pdf.ok());
  EXPECT_EQ(pdf->rfind("%PDF-", 0), 0u);
  EXPECT_EQ(count(*pdf, "/Type/Page") - count(*pdf, "/Type/Pages"), 3u);
  EXPECT_NE(pdf->find("/StructTreeRoot"), std::string::npos);
}

TEST(WritePdf, RefusalBecomesARenderLogWithPlaces) {
  const std::string main = "Hello\n\n#pdf.attach(\"data.txt\", bytes(\"hi\"), mime-type: \"not a mime\")\n";
  Document doc = compile_main(main);
  for (const char* theme : {"classic", "no-such-theme"}) {
    auto pdf = write_pdf(doc, Sources{theme, main, "#let params = (:)\n", {}});
    ASSERT_FALSE(pdf.ok());
    const RenderError& e = pdf.error();
    ASSERT_EQ(e.kind, RenderError::Kind::Render);
    EXPECT_EQ(e.log->stage, RenderStage::Pdf);
    EXPECT_EQ(e.log->details, "main.typ:3: invalid mime type\n");
    ASSERT_TRUE(e.log->sources);
    EXPECT_EQ(e.log->sources->theme, theme);
    EXPECT_EQ(render_log_text(*e.log).rfind("vellar-typeset 0.2.0: rendering failed (PDF export)\n", 0), 0u);
  }
}

TEST(WritePdf, ARefusalInsideAnUnknownThemeHasNoPlace) {
  // The log re-makes /theme.typ from the built-in theme of that id; for an id that is none, the
  // theme source is empty and a place inside it cannot be told.
  const std::string theme = "// Theme\n\n#pdf.attach(\"data.txt\", bytes(\"hi\"), mime-type: \"not a mime\")\n";
  const std::string main = "#include \"/theme.typ\"\nHello\n";
  Document doc = compile_main(main, theme);
  auto pdf = write_pdf(doc, Sources{"no-such-theme", main, "", {}});
  ASSERT_FALSE(pdf.ok());
  EXPECT_EQ(pdf.error().log->details, "?: invalid mime type\n");
}

}  // namespace
}  // namespace marrowleaf::typeset
