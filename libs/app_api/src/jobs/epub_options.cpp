// The e-book options from the design. Every value is read by kind: a value of another kind than
// expected counts as absent and gives the field's plain default.
#include "app_api/epub_options.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "epub/options_json.h"
#include "typeset/main_file.h"
#include "typeset/scopes.h"

namespace marrowleaf::app {

namespace {

using typeset::ParamList;
using typeset::ParamValue;

// A null pointer passes through, so lookups can be nested without a test at each step.
template <typename T>
const T* as(const ParamValue* value) {
  return value ? std::get_if<T>(value) : nullptr;
}

const std::string* choice(const ParamValue* value) {
  const auto* c = as<typeset::ChoiceValue>(value);
  return c ? &c->value : nullptr;
}

// An absent value or one of another kind equals no text, so a negated call is true for it.
bool choice_is(const ParamValue* value, std::string_view text) {
  const std::string* c = choice(value);
  return c != nullptr && *c == text;
}

// True unless the value is the Boolean false.
bool not_false(const ParamValue* value) {
  const auto* b = as<typeset::BoolValue>(value);
  return b == nullptr || b->value;
}

// Differs from not_false in what absence means: here a missing value or one of another kind is
// false, there it is true. Choosing between the two sets the option's default.
bool is_true(const ParamValue* value) {
  const auto* b = as<typeset::BoolValue>(value);
  return b != nullptr && b->value;
}

// The position of the choice among the names, else 0.
template <std::size_t N>
std::uint8_t choice_index(const ParamValue* value, const std::array<std::string_view, N>& names) {
  if (const std::string* c = choice(value)) {
    // Position 0 stands both for the first name and for an absent or unknown one, so the first
    // name of each table is also the fallback.
    for (std::size_t i = 0; i < N; ++i) {
      if (*c == names[i]) return static_cast<std::uint8_t>(i);
    }
  }
  return 0;
}

// The position of a name in these tables is the number stored in the options: "roman" gives 3.
// Reordering a table or inserting a name before the end changes the meaning of the stored numbers.
constexpr std::array<std::string_view, 4> kOpeners{"upright-title", "italic-title", "number-alone", "flush-left"};
constexpr std::array<std::string_view, 5> kLabels{"word", "spelled", "number", "roman", "none"};
constexpr std::array<std::string_view, 3> kAligns{"justified", "ragged", "centred"};
constexpr std::array<std::string_view, 4> kSubheadings{"theme", "small-caps", "italic", "bold-sans"};
constexpr std::array<std::string_view, 3> kTocDepths{"chapters", "level-1", "level-2"};

// Hundredths of an em, halves away from zero, within 0..1000.
std::uint16_t hundredths(double em) {
  const double v = std::round(em * 100);
  // Written as a negation so that NaN gives 0 too, which the cast below could not handle. For
  // example, 1.25 em gives 125, and 12 em gives 1200 and is cut to 1000.
  if (!(v > 0)) return 0;
  return static_cast<std::uint16_t>(std::min(v, 1000.0));
}

// A number outside a byte counts as absent instead of being clamped: 300 gives no value, and the
// caller keeps what it had.
std::optional<std::uint8_t> byte_integer(const ParamValue* value) {
  const auto* i = as<typeset::IntegerValue>(value);
  if (i == nullptr || i->value < 0 || i->value > 255) return std::nullopt;
  return static_cast<std::uint8_t>(i->value);
}

// The shortest digits that read back as the same number, with a point in every locale, as CSS
// needs: 0.75 gives "0.75". The buffer has room for the shortest form of any double.
std::string shortest(double value) {
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  return ec == std::errc() ? std::string(buf, end) : std::string("0");
}

// What the book-level and section-level readings share.
struct BookContext {
  // Both references must outlive the context. The theme's ornament and the picture flag have to be
  // set before scene_break is called, since it reads them.
  const typeset::ResolvedDesign& design;
  const typeset::SectionParams& params;
  epub::OrnamentKind theme_scene_break = epub::OrnamentKind::Dinkus;
  bool has_scene_break_picture = false;

  const ParamValue* book(std::string_view name) const { return typeset::book_param(design, name); }
  const ParamValue* own(std::size_t section, std::string_view name) const {
    // A section beyond the resolved parameters has no values of its own.
    return section < params.sections.size() ? typeset::section_param(params, section, name) : nullptr;
  }
  // Only a missing section value falls back to the book. One of an unexpected kind still wins here
  // and is then read as absent by the caller.
  const ParamValue* effective(std::size_t section, std::string_view name) const {
    const ParamValue* v = own(section, name);
    return v ? v : book(name);
  }
  // A choice of "image" without a picture falls back to the theme's own ornament; a missing choice
  // gives the dinkus.
  epub::OrnamentKind scene_break(const ParamValue* value) const {
    const std::string* c = choice(value);
    if (c == nullptr) return epub::OrnamentKind::Dinkus;
    if (*c == "image" && !has_scene_break_picture) return theme_scene_break;
    return epub::parse_ornament(*c);
  }
};

// The CSS that depends on the design: a sans-serif body, and a border around figures for the
// frames "line" and "accent". Any other frame adds nothing.
std::string style_additions(const BookContext& cx, bool kindle, bool sans) {
  std::string css;
  if (sans) css += "\nbody {\n  font-family: sans-serif;\n}\n";
  const std::string* frame = choice(cx.book("figure-frame"));
  if (frame != nullptr && (*frame == "line" || *frame == "accent")) {
    const auto* width = as<typeset::LengthValue>(cx.book("figure-frame-width"));
    const double w = width ? width->value : 0.75;
    std::string border;
    if (kindle) {
      // The width in points becomes em at 12 points to the em, with a floor of 0.05 em: 0.75 pt
      // gives 0.0625 and prints as 0.06em, while 0.5 pt would give about 0.042 and is raised to
      // 0.05em. No colour is named on this path.
      border = fmt::format("{:.2f}em solid", std::max(w / 12, 0.05));
    } else {
      const auto* accent = as<typeset::ColourValue>(cx.book("accent-colour"));
      // The accent colour is used only for the "accent" frame and only when the design has one;
      // otherwise the border is black.
      const std::string colour = *frame == "accent" && accent ? accent->value : "#000000";
      border = shortest(w) + "pt solid " + colour;
    }
    css += "\nfigure.image img {\n  border: " + border + ";\n}\nfigure.image.bleed img {\n  border: none;\n}\n";
  }
  return css;
}

// Gives one item for each picture chosen by typeset::opener_images, in the same order, including
// those without an asset, so that positions keep matching the sections.
std::vector<epub::OpenerImage> opener_pictures(const model::Book& book, const BookContext& cx) {
  const auto* list = as<typeset::PicturesValue>(cx.book("opener-images"));
  const std::vector<typeset::PictureEntry> entries = list ? list->entries : std::vector<typeset::PictureEntry>{};
  std::int64_t width = 0;
  if (const auto* w = as<typeset::IntegerValue>(cx.book("opener-image-width"))) width = std::clamp<std::int64_t>(w->value, 0, 255);
  std::vector<epub::OpenerImage> out;
  const auto chosen = typeset::opener_images(book.sections, entries, width);
  for (std::size_t i = 0; i < chosen.size(); ++i) {
    epub::OpenerImage image{chosen[i].asset, static_cast<std::uint8_t>(std::clamp<std::int64_t>(chosen[i].width, 0, 255))};
    // The section's own width setting applies only where there is a picture and its entry names no
    // width. A width on the entry thus wins over the section's, and the section's over the
    // book-wide one passed in above.
    if (image.asset && i < book.sections.size() &&
        !typeset::opener_image(book.sections[i].style, entries).width) {
      if (auto own = byte_integer(cx.own(i, "opener-image-width"))) image.width = *own;
    }
    out.push_back(std::move(image));
  }
  return out;
}

// A section that sets none of these itself keeps the default design. The width of the opener
// picture is not listed because opener_pictures deals with it.
constexpr std::array<std::string_view, 16> kSectionKeys{
    "accent-colour", "subheading-accent", "plain-page",     "text-align", "chapter-heading", "block-paragraphs",
    "paragraph-indent", "chapter-opener", "chapter-label",  "chapter-title", "initial",      "lead-in",
    "scene-break", "scene-break-image-height", "opener-image-place", "chapter-ornament"};

std::uint8_t flag(bool value) { return value ? 1 : 0; }

// Records a paragraph style only where the section's result differs from the book's. Mode 2 means
// block paragraphs and mode 1 an indent given in hundredths of an em.
void section_paragraphs(const BookContext& cx, std::size_t i, epub::SectionDesign& d) {
  const bool book_block = is_true(cx.book("block-paragraphs"));
  const ParamValue* own_block = cx.own(i, "block-paragraphs");
  const bool block = is_true(own_block ? own_block : cx.book("block-paragraphs"));
  const auto* book_indent = as<typeset::LengthValue>(cx.book("paragraph-indent"));
  const auto* own_indent = as<typeset::LengthValue>(cx.own(i, "paragraph-indent"));
  const auto* indent = own_indent ? own_indent : book_indent;
  // Equal pointers cover a section without an indent of its own, including the case where the book
  // has none either. The second test covers a section that repeats the book's number.
  const bool same_indent = indent == book_indent || (indent && book_indent && *indent == *book_indent);
  if (same_indent && block == book_block) return;
  if (block) {
    d.paragraph_mode = 2;
  } else if (own_indent) {
    d.paragraph_mode = 1;
    d.paragraph_indent = hundredths(own_indent->value);
  } else if (own_block && book_indent) {
    // The section turns off the block paragraphs of the book without naming an indent, so the
    // book's indent comes back. With block paragraphs on and 1.2 em in the book, a section that
    // sets them to false gets mode 1 and 120.
    d.paragraph_mode = 1;
    d.paragraph_indent = hundredths(book_indent->value);
  }
}

epub::SectionDesign section_design(const BookContext& cx, std::size_t i) {
  epub::SectionDesign d;
  // One key set by the section is enough to go on, and the fields read through effective are then
  // filled in even where the section merely inherits the book's value.
  if (std::none_of(kSectionKeys.begin(), kSectionKeys.end(), [&](std::string_view k) { return cx.own(i, k); })) return d;
  d.chapter_opener = choice_index(cx.effective(i, "chapter-opener"), kOpeners);
  d.chapter_label = choice_index(cx.effective(i, "chapter-label"), kLabels);
  // An opener that shows the number alone switches italic titles off, as it does for the whole
  // book in build_epub_options.
  d.titles = flag(choice_is(cx.effective(i, "chapter-title"), "italic") &&
                  !choice_is(cx.effective(i, "chapter-opener"), "number-alone"));
  d.initial = flag(!choice_is(cx.effective(i, "initial"), "none"));
  d.lead_in = flag(not_false(cx.effective(i, "lead-in")));
  d.opener_image_place = flag(choice_is(cx.effective(i, "opener-image-place"), "below"));
  d.title_rule = flag(choice_is(cx.effective(i, "chapter-ornament"), "rule"));
  d.scene_break = static_cast<std::uint8_t>(cx.scene_break(cx.effective(i, "scene-break")));
  d.plain_page_title = choice_is(cx.effective(i, "plain-page-title"), "none") ? 1 : 0;
  d.scene_break_image_height = byte_integer(cx.own(i, "scene-break-image-height"));
  // From here on only the section's own values count. Without one the field stays as constructed,
  // so an inherited value is not mistaken for an override.
  if (const ParamValue* v = cx.own(i, "text-align")) d.text_align = choice_index(v, kAligns);
  if (const ParamValue* v = cx.own(i, "chapter-heading")) d.chapter_heading = flag(not_false(v));
  if (const auto* v = as<typeset::BoolValue>(cx.own(i, "subheading-accent"))) d.subheading_accent = flag(v->value);
  // Any other choice leaves the field untouched, unlike choice_index, which would turn it into 0.
  if (choice_is(cx.own(i, "plain-page"), "left")) d.plain_page = 0;
  if (choice_is(cx.own(i, "plain-page"), "centre")) d.plain_page = 1;
  if (const auto* v = as<typeset::ColourValue>(cx.own(i, "accent-colour"))) d.accent_colour = v->value;
  section_paragraphs(cx, i, d);
  return d;
}

}  // namespace

// Fills the scene break fallbacks first, then the book-wide options, then the pictures and designs
// of the sections. The sections read the same context, so its fallbacks have to be complete before
// either reading starts.
epub::EpubOptions build_epub_options(const EpubJobOptions& task, const model::Book& book,
                                     const typeset::ResolvedDesign& design) {
  const typeset::SectionParams params = typeset::resolve_section_params(book, design);
  BookContext cx{design, params};
  const typeset::ParamDef* scene_def = design.theme ? typeset::find_param_def(*design.theme, "scene-break") : nullptr;
  if (scene_def) {
    // Kept in a local variable because choice returns a pointer into it.
    const ParamValue fallback = typeset::default_value(*scene_def);
    if (const std::string* c = choice(&fallback)) cx.theme_scene_break = epub::parse_ornament(*c);
    // The fallback replaces a missing picture, so it cannot be a picture itself.
    if (cx.theme_scene_break == epub::OrnamentKind::Image) cx.theme_scene_break = epub::OrnamentKind::Dinkus;
  }
  const auto* scene_picture = as<typeset::ImageValue>(cx.book("scene-break-image"));
  // This flag also guards the access to the asset further down, where the picture for scene breaks
  // is stored.
  cx.has_scene_break_picture = scene_picture && scene_picture->asset;

  epub::EpubOptions o;
  o.modified = task.modified;
  o.identifier = task.identifier;
  o.kindle = task.kindle;

  const std::string* font = choice(cx.book("text-font"));
  const std::string family = font ? *font : "Libertinus Serif";
  o.fonts = epub::ebook_fonts(family);
  // The additions follow the theme's CSS, so at equal specificity they win. Without a theme they
  // stand alone.
  o.theme_css = std::string(design.theme ? design.theme->epub_css : std::string_view{}) +
                style_additions(cx, task.kindle, family == "Source Sans 3");

  o.guillemets = choice_is(cx.book("german-quotes"), "guillemets");
  if (choice_is(cx.book("figure-corners"), "rounded")) {
    o.figure_corners = 1;
    const auto* radius = as<typeset::IntegerValue>(cx.book("figure-radius"));
    // A radius is held within 2..25 and defaults to 8 when absent: 40 becomes 25 and 0 becomes 2.
    o.figure_radius = radius ? static_cast<std::uint8_t>(std::clamp<std::int64_t>(radius->value, 2, 25)) : 8;
  } else if (choice_is(cx.book("figure-corners"), "oval")) {
    o.figure_corners = 2;
  }
  // The accent is switched off for Kindle whatever the design says.
  o.accent_in_ebook = is_true(cx.book("accent-in-ebook")) && !task.kindle;
  if (const auto* c = as<typeset::ColourValue>(cx.book("accent-colour"))) o.accent_colour = c->value;
  o.subheading_accent = is_true(cx.book("subheading-accent"));
  o.chapter_opener = choice_index(cx.book("chapter-opener"), kOpeners);
  o.chapter_label = choice_index(cx.book("chapter-label"), kLabels);
  o.titles_italic = choice_is(cx.book("chapter-title"), "italic") && !choice_is(cx.book("chapter-opener"), "number-alone");
  o.drop_cap = !choice_is(cx.book("initial"), "none");
  o.opener_image_below = choice_is(cx.book("opener-image-place"), "below");
  o.title_rule = choice_is(cx.book("chapter-ornament"), "rule");
  o.keep_alignment = not_false(cx.book("keep-alignment"));
  o.subheading_styles = {choice_index(cx.book("subheading-style"), kSubheadings),
                         choice_index(cx.book("subheading-second-style"), kSubheadings),
                         choice_index(cx.book("subheading-third-style"), kSubheadings)};
  o.roomy_subheadings = choice_is(cx.book("subheading-space"), "roomy");
  o.toc_depth = choice_index(cx.book("toc-depth"), kTocDepths);
  o.lead_in = not_false(cx.book("lead-in"));
  o.spaced_small_caps = choice_is(cx.book("small-caps-spacing"), "spaced");
  // A length of exactly 4 is not recorded and leaves the option as constructed; 6.5 is stored as
  // 650.
  if (const auto* rule = as<typeset::LengthValue>(cx.book("rule-length")); rule && rule->value != 4.0) {
    o.rule_length = hundredths(rule->value);
  }
  // Block paragraphs win over any indent, which is then not looked at.
  if (is_true(cx.book("block-paragraphs"))) {
    o.paragraph_mode = 2;
  } else if (const auto* indent = as<typeset::LengthValue>(cx.book("paragraph-indent"))) {
    const typeset::ParamDef* def = design.theme ? typeset::find_param_def(*design.theme, "paragraph-indent") : nullptr;
    // An indent equal to the theme's default is left out, since it is no departure from the theme.
    // Without a theme, or when the theme does not define the parameter, there is nothing to
    // compare with and the indent is always recorded.
    if (def == nullptr || !typeset::param_values_equal(typeset::default_value(*def), *indent)) {
      o.paragraph_mode = 1;
      o.paragraph_indent = hundredths(indent->value);
    }
  }
  o.text_align = choice_index(cx.book("text-align"), kAligns);
  o.chapter_heading = not_false(cx.book("chapter-heading"));
  o.scene_break = cx.scene_break(cx.book("scene-break"));
  o.fallback_scene_break = cx.theme_scene_break;
  // Stored whenever the design has a picture, even if the book itself uses another ornament,
  // because a single section may still choose "image".
  if (cx.has_scene_break_picture) {
    const auto* height = as<typeset::IntegerValue>(cx.book("scene-break-image-height"));
    o.scene_break_image = epub::SceneBreakImage{
        *scene_picture->asset, height ? static_cast<std::uint8_t>(std::clamp<std::int64_t>(height->value, 0, 255)) : std::uint8_t{0}};
  }
  o.opener_images = opener_pictures(book, cx);
  // One design for each section, default ones included, so the index in this list is the index of
  // the section.
  for (std::size_t i = 0; i < book.sections.size(); ++i) o.section_designs.push_back(section_design(cx, i));
  return o;
}

}  // namespace marrowleaf::app
