// Scene-break ornaments. The vector ornaments are drawn in font units (y downward, baseline at
// 0) inside their view boxes; the pair of fleurons repeats the outline turned half a circle.
#include "ornaments.h"

#include <fmt/format.h>

namespace marrowleaf::epub {

namespace {

// Writes a scene break as a picture, a text mark, an empty styled block or an inline SVG.
// write_scene_break starts from the writer's kind; a picture that cannot be registered gives way
// to the fallback kind, and a switch then picks the form. For the drawn kinds, ornament finds the
// table entry, svg_text turns it into markup and separator wraps it in a div. A picture break also
// leaves its height in the writer's shared styles.
struct Path {
  int offset;  // horizontal shift, 0 for none
  const char* data;
};

// Width and height must keep the proportions of view_box, or the drawing gets empty margins. The
// fleuron's 1059 by 957 units at 1.3 thousandths of an em give 1.377em by 1.244em.
struct Ornament {
  const char* css_class;
  const char* view_box;
  const char* width;
  const char* height;
  std::vector<Path> paths;
};

// A leaf on a short stem between two curled tendrils.
constexpr const char* kFleuron =
    "M553 -715C700 -600 1082 -520 1000 -250C950 -80 700 -40 566 -160L566 120C566 180 620 220 700 222L700 242L406 242L406 222C486 220 540 180 540 120L540 -160C406 -40 156 -80 106 -250C23 -520 406 -600 553 -715ZM553 -620C480 -520 300 -460 330 -300C350 -200 460 -190 553 -260C646 -190 756 -200 776 -300C806 -460 626 -520 553 -620ZM200 40C120 40 60 0 60 -60C60 -110 110 -130 150 -110C120 -90 120 -40 170 -30C230 -20 300 -60 330 -110L350 -100C310 -20 260 40 200 40ZM906 40C986 40 1046 0 1046 -60C1046 -110 996 -130 956 -110C986 -90 986 -40 936 -30C876 -20 806 -60 776 -110L756 -100C796 -20 846 40 906 40Z";
// The same outline turned by 180 degrees about the centre of its box.
constexpr const char* kFleuronTurned =
    "M552 242C405 127 23 47 105 -223C155 -393 405 -433 539 -313L539 -593C539 -653 485 -693 405 -695L405 -715L699 -715L699 -695C619 -693 565 -653 565 -593L565 -313C699 -433 949 -393 999 -223C1082 47 699 127 552 242ZM552 147C625 47 805 -13 775 -173C755 -273 645 -283 552 -213C459 -283 349 -273 329 -173C299 -13 479 47 552 147ZM905 -513C985 -513 1045 -473 1045 -413C1045 -363 995 -343 955 -363C985 -383 985 -433 935 -443C875 -453 805 -413 775 -363L755 -373C795 -453 845 -513 905 -513ZM199 -513C119 -513 59 -473 59 -413C59 -363 109 -343 149 -363C119 -383 119 -433 169 -443C229 -453 299 -413 329 -363L349 -373C309 -453 259 -513 199 -513Z";
// Three six-pointed stars, one above two.
constexpr const char* kAsterism =
    "M277 -544L301 -466L381 -484L325 -424L381 -364L301 -382L277 -304L253 -382L173 -364L229 -424"
    "L173 -484L253 -466ZM125 -260L149 -182L229 -200L173 -140L229 -80L149 -98L125 -20L101 -98L21 -80"
    "L77 -140L21 -200L101 -182ZM429 -260L453 -182L533 -200L477 -140L533 -80L453 -98L429 -20L405 -98"
    "L325 -80L381 -140L325 -200L405 -182Z";
// The inner outline runs in the opposite direction to the outer one, so SVG's default nonzero fill
// rule leaves the middle open. Reversing either would fill the lozenge solid.
constexpr const char* kLozenge = "M29 -215L333 89L637 -215L333 -519ZM80 -218L329 -467L585 -211L336 38Z";

// The table is indexed by distance from Fleuron, so its rows must follow the enumerators' order
// without gaps, and other kinds must not be passed in. In the pair, the shift of 1456 moves the
// second box from 23–1082 to 1479–2538, just inside the view box's right edge at 2539.
const Ornament& ornament(OrnamentKind kind) {
  static const Ornament kOrnaments[] = {
      {"orn-fleuron", "23 -715 1059 957", "1.377em", "1.244em", {{0, kFleuron}}},
      {"orn-fleurons", "23 -715 2516 957", "3.271em", "1.244em", {{0, kFleuron}, {1456, kFleuronTurned}}},
      {"orn-asterism", "-5 -564 564 580", "0.564em", "0.58em", {{0, kAsterism}}},
      {"orn-lozenge", "29 -519 608 608", "0.456em", "0.456em", {{0, kLozenge}}},
  };
  return kOrnaments[static_cast<int>(kind) - static_cast<int>(OrnamentKind::Fleuron)];
}

// The ornament is hidden from assistive technology (the separator around it says what it is). It
// carries no role: EPUB allows only application, document and img on an inline svg.
std::string svg_text(const Ornament& o) {
  // The em sizes scale with the text, and currentColor makes the drawing follow the text colour.
  std::string out = fmt::format(
      "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"{}\" viewBox=\"{}\" width=\"{}\" height=\"{}\" "
      "aria-hidden=\"true\" focusable=\"false\" fill=\"currentColor\">",
      o.css_class, o.view_box, o.width, o.height);
  for (const Path& p : o.paths) {
    if (p.offset != 0) out += fmt::format("<path transform=\"translate({} 0)\" d=\"{}\"/>", p.offset, p.data);
    else out += fmt::format("<path d=\"{}\"/>", p.data);
  }
  out += "</svg>";
  return out;
}

// The text is written raw, so callers must pass finished markup; an empty string leaves the look
// to the class.
void separator(XhtmlWriter& w, const char* css_class, std::string_view text) {
  w.open("div", {{"class", css_class}, {"role", "separator"}});
  w.raw(text);
  w.end_element();
}

}  // namespace

void write_scene_break(XhtmlWriter& w) {
  const EpubOptions& options = *w.context.options;
  OrnamentKind kind = w.scene_break;
  if (kind == OrnamentKind::Image) {
    // Both a missing image option and an asset the registry does not supply end as null and lead
    // to the fallback.
    const EpubPicture* picture =
        options.scene_break_image ? w.pictures.register_picture(options.scene_break_image->asset) : nullptr;
    if (picture != nullptr) {
      // The writer's override wins over the image's own height. The result is held to 1 to 4, so 0
      // becomes 1 and 9 becomes 4, before it is recorded; the recorded height and the h- class
      // therefore agree.
      std::uint8_t n = w.scene_height_override ? *w.scene_height_override : options.scene_break_image->height;
      if (n == 0) n = 1;
      if (n > 4) n = 4;
      w.styles.scene_heights.insert(n);
      const std::string src = "../" + picture->href;
      const std::string css = fmt::format("h-{}", n);
      w.open("div", {{"class", "scene-break image"}, {"role", "separator"}});
      w.empty("img", {{"src", src}, {"alt", ""}, {"class", css}});
      w.end_line();
      return;
    }
    // If the fallback is itself Image, no case matches and the default below writes three
    // asterisks.
    kind = options.fallback_scene_break;
  }
  switch (kind) {
    case OrnamentKind::Asterisk: separator(w, "scene-break", "*"); break;
    case OrnamentKind::Rule: separator(w, "scene-break rule", ""); break;
    case OrnamentKind::Space: separator(w, "scene-break space", ""); break;
    case OrnamentKind::Fleuron:
    case OrnamentKind::Fleurons:
    case OrnamentKind::Asterism:
    case OrnamentKind::Lozenge:
      // Kindle books get the plain rule in place of inline SVG.
      if (options.kindle) separator(w, "scene-break rule", "");
      else separator(w, "scene-break ornament", svg_text(ornament(kind)));
      break;
    default: separator(w, "scene-break", "* * *"); break;
  }
  w.line();
}

}  // namespace marrowleaf::epub
