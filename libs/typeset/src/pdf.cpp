// PDF writing: the engine's writer with the system's options; its errors become a render log
// whose places are resolved against the run's sources re-made with the theme's Typst text.
#include "typeset/pdf.h"

#include "typeset/theme.h"
#include "typeset/world.h"

namespace marrowleaf::typeset {

Result<std::string, RenderError> write_pdf(const Document& document, const Sources& sources) {
  auto pdf = document.pdf();
  if (pdf.ok()) return std::move(pdf).value();
  std::string_view theme_text;
  // A broken registry does not replace the PDF error: the theme text is then empty.
  auto themes = built_in_themes();
  if (themes.ok()) {
    for (const auto& theme : *themes) {
      if (theme.id == sources.theme) theme_text = theme.typst_source;
    }
  }
  const GeneratedSources remade = make_generated_sources(sources.main, sources.params, theme_text);
  RenderLog log{RenderStage::Pdf, engine_diagnostics_text(remade, pdf.error()), sources};
  return err(render_error(std::move(log)));
}

}  // namespace marrowleaf::typeset
