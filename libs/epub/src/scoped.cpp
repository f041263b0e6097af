// Section-scoped design: the classes and overrides of a section whose own values differ from
// the book's.
#include "scoped.h"

#include "base/unicode.h"

namespace marrowleaf::epub {

namespace {

// Takes only '#' with six hex digits and returns it in lower case: "#1A2B3C" becomes "#1a2b3c",
// while "#fff" is refused. Black counts as no accent.
std::optional<std::string> usable_accent(const std::optional<std::string>& colour) {
  if (!colour) return std::nullopt;
  std::string text = base::unicode::ascii_lower(*colour);
  if (text.size() != 7 || text[0] != '#') return std::nullopt;
  for (std::size_t i = 1; i < 7; ++i) {
    const char c = text[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
  }
  if (text == "#000000") return std::nullopt;
  return text;
}

}  // namespace

std::string paragraph_class(std::uint16_t mode, std::uint16_t indent) {
  if (mode == 1) return "para-indent-" + std::to_string(indent);
  return "para-block";
}

// Drops the '#', which can't stand unescaped in a CSS class selector: "#1a2b3c" with subheadings
// gives "accent-sub-1a2b3c".
std::string accent_class(std::string_view colour, bool subheadings) {
  while (!colour.empty() && colour.front() == '#') colour.remove_prefix(1);
  return std::string(subheadings ? "accent-sub-" : "accent-") + std::string(colour);
}

// Records only what differs from the book. A section without a design of its own keeps the default
// scope, and can still get the book's accent at the end.
SectionScope section_scope(const DocumentContext& context, std::size_t section) {
  const EpubOptions& book = *context.options;
  SectionScope scope;
  const SectionDesign* design =
      section < book.section_designs.size() ? &book.section_designs[section] : nullptr;
  std::optional<std::string> colour = book.accent_colour;
  bool subheadings = book.subheading_accent;
  if (design != nullptr) {
    const SectionDesign& d = *design;
    static constexpr const char* kOpeners[] = {"opener-upright-title", "opener-italic-title",
                                               "opener-number-alone", "opener-flush-left"};
    if (d.chapter_opener != kBooksEnum && d.chapter_opener < 4 && d.chapter_opener != book.chapter_opener) {
      scope.classes.emplace_back(kOpeners[d.chapter_opener]);
    }
    // 0 and 1 are a section's own choice, and other values leave the book's setting alone. A class
    // is added only when that choice contradicts the book.
    if (d.titles == 0 && book.titles_italic) scope.classes.emplace_back("titles-roman");
    if (d.titles == 1 && !book.titles_italic) scope.classes.emplace_back("titles-italic");
    if (d.initial == 0 && book.drop_cap) scope.classes.emplace_back("no-drop-cap");
    if (d.initial == 1 && !book.drop_cap) scope.classes.emplace_back("drop-cap");
    static constexpr const char* kAligns[] = {"justified", "ragged", "centred"};
    if (d.text_align != kBooksEnum && d.text_align < 3 && d.text_align != book.text_align) {
      scope.classes.emplace_back(kAligns[d.text_align]);
    }
    if (d.plain_page == 0 || d.plain_page == 1) scope.classes.emplace_back("plain-page");
    if (d.plain_page == 1) scope.classes.emplace_back("plain-centre");
    auto compare = [](std::uint8_t own, bool books) -> std::uint8_t {
      // Values above 1 mean "as the book", and so does a value equal to the book's. With `books`
      // true, 1 becomes kBooks and 0 stays 0.
      if (own > 1 || (own == 1) == books) return kBooks;
      return own;
    };
    scope.lead_in = compare(d.lead_in, book.lead_in);
    scope.opener_image_place = compare(d.opener_image_place, book.opener_image_below);
    scope.title_rule = compare(d.title_rule, book.title_rule);
    scope.scene_break = d.scene_break == static_cast<std::uint8_t>(book.scene_break) ? kBooksEnum : d.scene_break;
    scope.scene_break_image_height = d.scene_break_image_height;
    scope.plain_page = d.plain_page;
    scope.plain_page_title = d.plain_page_title;
    scope.chapter_heading = d.chapter_heading;
    scope.chapter_opener = d.chapter_opener;
    scope.chapter_label = d.chapter_label;
    if (d.paragraph_mode == 1 || d.paragraph_mode == 2) {
      scope.paragraph = std::pair{d.paragraph_mode, d.paragraph_indent};
    }
    // The section's colour replaces the book's before it is checked. An unusable one, such as
    // "#000000", therefore leaves the section without an accent instead of falling back to the
    // book's colour.
    if (d.accent_colour) colour = d.accent_colour;
    if (d.subheading_accent <= 1) subheadings = d.subheading_accent == 1;
  }
  // This flag is already false for Kindle, so no accent reaches that edition from here.
  if (context.accent_in_ebook) {
    if (auto accent = usable_accent(colour)) scope.accent = std::pair{*accent, subheadings};
  }
  return scope;
}

}  // namespace marrowleaf::epub
