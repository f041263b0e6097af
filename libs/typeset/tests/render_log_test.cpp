// Tests of the engine diagnostics text and the render log text.
#include "typeset/render_log.h"

#include <gtest/gtest.h>

#include "typeset/diagnostics.h"
#include "typeset/engine_base.h"
#include "typeset/theme.h"
#include "typeset/world.h"

namespace marrowleaf::typeset {
namespace {

// Checks the text made from engine diagnostics and from a failed render's log, mostly by comparing
// whole strings, so spacing and blank lines count too. The diagnostics tests turn byte offsets
// into file and line places, first with hand-built spans, then with a real compile that fails
// inside a package. The log tests cover the header, the trimming of details and the numbered
// source listings. The helper here builds one-byte spans, and its package stays empty for the
// generated sources.
EngineSpan at(std::string path, std::size_t start, std::string package = "") {
  return EngineSpan{true, std::move(package), std::move(path), true, start, start + 1};
}

TEST(EngineDiagnosticsText, PlacesHintsAndTrace) {
  const GeneratedSources sources = make_generated_sources("= Title\nsecond\n", "a\nb\nc\n", "");
  struct Case {
    EngineSpan span;
    std::string place;
  };
  const Case cases[] = {
      {EngineSpan{}, "?"},
      {at("/main.typ", 0), "main.typ:1"},
      {at("/main.typ", 9), "main.typ:2"},
      {at("/params.typ", 4), "params.typ:3"},
      {at("/main.typ", 15), "main.typ:3"},          // the very end: the last, empty line
      {at("/main.typ", 16), "?"},                   // past the text's end
      {at("/assets/pic.png", 0), "?"},              // not a source
      {at("/typst.toml", 0, "@marrowleaf/wrap:0.2.0"), "typst.toml:1"},
  };
  for (const auto& c : cases) EXPECT_EQ(span_place(sources, c.span), c.place) << c.span.path;

  EngineDiagnostic d;
  d.message = "unknown variable: x";
  d.span = at("/main.typ", 9);
  d.hints = {"if you meant to display text, use a string"};
  // A trace entry has its own place, separate from the diagnostic's, and prints indented after the
  // hints.
  d.trace = {EngineTrace{"while calling `f`", at("/params.typ", 2)}};
  EngineDiagnostic w;
  // The expected text gives a warning no mark of its own; the "?" comes from its unset span.
  w.error = false;
  w.message = "a warning";
  EXPECT_EQ(engine_diagnostics_text(sources, {d, w}),
            "main.typ:2: unknown variable: x\n"
            "  hint: if you meant to display text, use a string\n"
            "  params.typ:2: while calling `f`\n"
            "?: a warning\n");
  EXPECT_EQ(engine_diagnostics_text(sources, {}), "");
}

TEST(EngineDiagnosticsText, PlacesAnErrorInsideAPackage) {
  const std::string main =
      "#import \"@marrowleaf/wrap:0.2.0\": beside\n#beside(bytes(()), \"\", none, [x], width: \"wide\")\n";
  BookWorld world(engine_base(), make_generated_sources(main, "", ""), {});
  CompileOutcome out = compile_world(world);
  ASSERT_FALSE(out.document);
  const std::string text = engine_diagnostics_text(world.sources(), out.diagnostics);
  // The place is the path inside the package, without the package id.
  EXPECT_EQ(text.rfind("src/lib.typ:", 0), 0u) << text;
}

TEST(RenderLogText, HeaderDetailsAndListings) {
  RenderLog bare{RenderStage::Pdf, "boom \n\n", std::nullopt};
  EXPECT_EQ(render_log_text(bare), "vellar-typeset 0.2.0: rendering failed (PDF export)\n\nboom\n");
  // Trailing white space is Unicode's: no-break, ideographic and line separator spaces go too,
  // a character that merely ends in a like byte stays.
  RenderLog spaced{RenderStage::Theme, "boom \xC2\xA0\u3000\u2028\u205F\t\n", std::nullopt};
  EXPECT_EQ(render_log_text(spaced), "vellar-typeset 0.2.0: rendering failed (theme)\n\nboom\n");
  // The last letter's UTF-8 form is C3 A0 and a no-break space is C2 A0, so trimming must compare
  // whole characters, not single bytes.
  RenderLog kept{RenderStage::Theme, "end \u2030\u00E0\n", std::nullopt};
  EXPECT_EQ(render_log_text(kept), "vellar-typeset 0.2.0: rendering failed (theme)\n\nend \u2030\u00E0\n");

  RenderLog full{RenderStage::Compile, "main.typ:1: bad\n", Sources{"classic", "x\r\ny", "a\nb\n", {}}};
  EXPECT_EQ(render_log_text(full),
            "vellar-typeset 0.2.0: rendering failed (compile)\n"
            "theme: classic\n"
            "\nmain.typ:1: bad\n"
            "\n\u2500\u2500 params.typ \u2500\u2500\n"
            "     1  a\n     2  b\n     3  \n"
            "\n\u2500\u2500 main.typ \u2500\u2500\n"
            "     1  x\n     2  y\n");

  // Every break of the engine's set ends a line; an empty text is one empty line.
  RenderLog breaks{RenderStage::Png, "", Sources{"t", "a\vb\fc\xC2\x85" "d\xE2\x80\xA8" "e\xE2\x80\xA9" "f\rg", "", {}}};
  const std::string text = render_log_text(breaks);
  EXPECT_NE(text.find("(PNG encoding)"), std::string::npos);
  EXPECT_NE(text.find("\u2500\u2500 params.typ \u2500\u2500\n     1  \n"), std::string::npos);
  EXPECT_NE(text.find("     7  g\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("     8  "), std::string::npos);

  std::string many;
  for (int i = 0; i < 1000; ++i) many += "l\n";
  RenderLog wide{RenderStage::Compile, "", Sources{"t", many, "", {}}};
  const std::string listing = render_log_text(wide);
  EXPECT_NE(listing.find("\n   999  l\n  1000  l\n  1001  \n"), std::string::npos);
}

TEST(RenderLogText, ThemeErrorHasNoSources) {
  RenderError e = theme_error(ThemeError{"classic", "bad key"});
  // This has to stop the test on a mismatch, since the log is dereferenced next.
  ASSERT_EQ(e.kind, RenderError::Kind::Render);
  EXPECT_EQ(e.log->stage, RenderStage::Theme);
  EXPECT_EQ(e.log->details, "themes/classic/theme.toml: bad key");
  EXPECT_FALSE(e.log->sources);
  EXPECT_EQ(stage_word(RenderStage::Theme), "theme");
}

}  // namespace
}  // namespace marrowleaf::typeset
