// Making a theme's preview picture by typesetting a short sample chapter in it.
#include "typeset/preview.h"

#include "model/project.h"
#include "typeset/engine_base.h"
#include "typeset/png.h"
#include "typeset/typeset.h"

namespace marrowleaf::typeset {

namespace {

// A chapter long enough to fill the first page below the opener.
constexpr std::string_view kSampleBook = R"({
  "format_version": 2,
  "metadata": {"title": "The Salt Road", "authors": ["Mara Ellison"], "lang": "en"},
  "sections": [{
    "kind": "chapter",
    "title": "The Harbour at Dawn",
    "numbering": {"type": "auto"},
    "blocks": [
      {"type": "paragraph", "content": [{"type": "text", "text": "The fishing boats came in before the light, one by one, their lanterns swinging low over the water like slow stars. Ada stood on the harbour wall with her coat buttoned to the chin and counted them, as her father had taught her, until the last hull slid past the breakwater and the sea went quiet again."}]},
      {"type": "paragraph", "content": [{"type": "text", "text": "Nobody else was awake. The bakery on Quay Street still had its shutters down, and the gulls had not yet begun their arguments over the nets. She liked the town best at this hour, when it seemed to belong to no one, when every window was dark and every street led somewhere she had not been."}]},
      {"type": "paragraph", "content": [{"type": "text", "text": "Her father's boat was the seventh. She knew it by the patched sail and by the way it leaned a little to the left, as if it were listening for something. "}, {"type": "emphasis", "content": [{"type": "text", "text": "Seven,"}]}, {"type": "text", "text": " she said to herself, and went down the stone steps to meet it."}]},
      {"type": "paragraph", "content": [{"type": "text", "text": "The tide was on the turn. Weed hung from the iron rings in long green ropes, and the smell of tar and salt rose from the planks as the sun found them. Somewhere behind the church a dog barked twice and thought better of it."}]}
    ]
  }],
  "style": {"theme": "classic", "trim": {"width_mm": 152.4, "height_mm": 228.6}, "params": {}}
})";

}  // namespace

// The sample's own theme is overwritten after parsing, so the id passed in decides the look.
// Should the sample not parse, an empty book takes its place and still gets the theme and trim.
model::Book preview_book(std::string_view theme_id) {
  auto book = model::book_from_json(kSampleBook);
  model::Book out = book.ok() ? std::move(book).value() : model::Book{};
  out.style.theme = std::string(theme_id);
  // 152.4 × 228.6 mm is 6 × 9 in. It is set again here so that it holds for the empty book too,
  // because the scale in render_theme_preview is worked out for this page size.
  out.style.trim = model::TrimSize{152.4f, 228.6f};
  return out;
}

// Returns the encoded PNG bytes. An error from typeset is handed on unchanged, while a failure to
// draw or encode becomes a log of the Png stage that carries the sources of the run.
Result<std::string, RenderLog> render_theme_preview(std::string_view theme_id) {
  const model::Book book = preview_book(theme_id);
  TypesetOptions options;
  // One page is drawn, so words broken at page ends are not worth another pass; typeset then stops
  // and marks its result provisional.
  options.single_pass = true;
  // The chapter alone: without a window the title and copyright pages would come first.
  options.preview_window = PreviewWindow{0, 0, 1};
  // No pictures, bleed, retailer or earlier page count are given. With a window set, typeset
  // predicts no count either and sets the first pass up for zero pages.
  auto output = typeset(engine_base(), book, {}, false, std::nullopt, std::nullopt, options);
  if (!output.ok()) return err(std::move(output).error());
  // 6 in = 432 pt across: 180 px at this scale, 270 px down the 9 in page.
  constexpr double kScale = 180.0 / 432.0;
  auto image = output->document.render(0, kScale);
  // The size is checked exactly, so a page of another size or a change of scale gives an error and
  // not a picture of unexpected dimensions.
  if (!image || image->width != kPreviewWidth || image->height != kPreviewHeight) {
    return err(RenderLog{RenderStage::Png, "the preview page did not render at 180 × 270 pixels",
                         output->sources});
  }
  auto png = encode_png(*image);
  if (!png.ok()) return err(RenderLog{RenderStage::Png, png.error(), output->sources});
  return std::move(png).value();
}

}  // namespace marrowleaf::typeset
