// The records the e-book writers share: the options the export job fills from the design, the
// per-section design values, ornament kinds, font files, the fixed words in English and German,
// the document context built once per book, the document entries and the registry of the style
// classes the documents used. All plain values living for one build.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/book.h"
#include "model/text.h"

namespace marrowleaf::epub {

enum class OrnamentKind : std::uint8_t {
  Dinkus = 0,
  Asterisk = 1,
  Rule = 2,
  Space = 3,
  Fleuron = 4,
  Fleurons = 5,
  Asterism = 6,
  Lozenge = 7,
  Image = 8,
};

// The kind a design choice name selects: an exact, case-sensitive match, else the dinkus.
OrnamentKind parse_ornament(std::string_view name);

// One font file for the package.
struct EpubFont {
  std::string family;     // "Libertinus Serif"
  std::string file_name;  // "LibertinusSerif-Regular.otf", its name inside the package
  std::string data;       // the font file
  bool italic = false;
  bool bold = false;
  bool operator==(const EpubFont&) const = default;
};

// A section's opener picture: the asset id when it has one, and its width in percent.
struct OpenerImage {
  std::optional<std::string> asset{};
  std::uint8_t width = 0;
  bool operator==(const OpenerImage&) const = default;
};

// The author's own scene-break picture and its height in lines.
struct SceneBreakImage {
  std::string asset{};
  std::uint8_t height = 0;
  bool operator==(const SceneBreakImage&) const = default;
};

// Values of the byte fields of SectionDesign meaning "the book's value".
inline constexpr std::uint8_t kBooks = 2;
inline constexpr std::uint8_t kBooksEnum = 255;

// A section's own e-book design values; every field at its initialiser means the book's value.
struct SectionDesign {
  std::optional<std::string> accent_colour{};
  std::uint16_t paragraph_mode = 0;    // 0 book's, 1 indent, 2 block paragraphs
  std::uint16_t paragraph_indent = 0;  // hundredths of an em (mode 1)
  std::optional<std::uint8_t> scene_break_image_height{};
  std::uint8_t plain_page = 2;        // 0 title left, 1 title centred, 2 no plain page
  std::uint8_t plain_page_title = 0;  // 0 small (shown), 1 none
  std::uint8_t titles = kBooks;       // 0 upright, 1 italic
  std::uint8_t initial = kBooks;      // 0 none, 1 shown
  std::uint8_t lead_in = kBooks;      // 0 off, 1 on
  std::uint8_t chapter_heading = kBooks;
  std::uint8_t opener_image_place = kBooks;  // 0 above, 1 below
  std::uint8_t title_rule = kBooks;
  std::uint8_t subheading_accent = kBooks;
  std::uint8_t text_align = kBooksEnum;      // 0 justified, 1 ragged, 2 centred
  std::uint8_t chapter_opener = kBooksEnum;  // 0 upright-title … 3 flush-left
  std::uint8_t chapter_label = kBooksEnum;   // 0 word … 4 none
  std::uint8_t scene_break = kBooksEnum;     // an OrnamentKind
  bool operator==(const SectionDesign&) const = default;
};

// Everything the builder takes from the book's design, filled by the export job. The
// initialisers are the values for a design that sets nothing.
struct EpubOptions {
  std::string modified{};  // "2026-10-21T08:00:00Z"
  std::optional<std::string> identifier{};
  bool kindle = false;
  std::string theme_css{};
  std::vector<EpubFont> fonts{};
  std::vector<OpenerImage> opener_images{};      // one per section
  std::vector<SectionDesign> section_designs{};  // one per section
  std::optional<SceneBreakImage> scene_break_image{};
  std::optional<std::string> accent_colour{};
  std::optional<std::uint16_t> rule_length{};  // hundredths of an em
  std::uint16_t paragraph_mode = 0;            // 0 theme's, 1 indent, 2 block paragraphs
  std::uint16_t paragraph_indent = 0;          // hundredths of an em (mode 1)
  std::uint8_t figure_corners = 0;             // 0 square, 1 rounded, 2 oval
  std::uint8_t figure_radius = 45;             // percent of the shorter side
  bool guillemets = false;
  bool opener_image_below = false;
  bool title_rule = false;
  bool keep_alignment = true;
  bool roomy_subheadings = false;
  bool titles_italic = false;
  bool drop_cap = true;
  bool lead_in = true;
  bool spaced_small_caps = false;
  bool chapter_heading = true;
  bool accent_in_ebook = false;
  bool subheading_accent = false;
  std::uint8_t text_align = 0;                      // 0 justified, 1 ragged, 2 centred
  std::array<std::uint8_t, 3> subheading_styles{};  // h2, h3, h4: 0 theme, 1 small-caps, 2 italic, 3 bold-sans
  std::uint8_t chapter_opener = 0;                  // 0 upright-title, 1 italic-title, 2 number-alone, 3 flush-left
  std::uint8_t chapter_label = 0;                   // 0 word, 1 spelled, 2 number, 3 roman, 4 none
  OrnamentKind scene_break = OrnamentKind::Dinkus;
  OrnamentKind fallback_scene_break = OrnamentKind::Dinkus;
  std::uint8_t toc_depth = 0;  // 0 chapters, 1 level-1, 2 level-2
  bool operator==(const EpubOptions&) const = default;
};

// The fixed words of the e-book.
struct EpubLabels {
  std::string_view chapter, contents, begin_reading, cover, by, untitled, title_page, copyright,
      dedication, epigraph, foreword, preface, prologue, part, epilogue, afterword,
      acknowledgments, about_author, also_by;
};

// German for the primary language "de", English for every other.
const EpubLabels& epub_labels(std::string_view primary_language);
// The quotation style of the primary language (and the guillemets choice for German).
model::QuoteStyle epub_quote_style(std::string_view primary_language, bool guillemets);

// Built once per book; read by every document writer.
struct DocumentContext {
  std::string primary_language;
  std::string lang_tag;
  std::string body_classes;
  const model::Book* book = nullptr;
  const EpubOptions* options = nullptr;  // the design switches, as given
  const EpubLabels* labels = nullptr;
  model::QuoteStyle quotes = model::kQuotesDefault;
  bool accent_in_ebook = false;  // never with kindle
  std::uint8_t toc_depth = 0;    // at most 2

  // smart punctuation with a fresh state, then German no-break spaces for German.
  std::string typographic(std::string_view text) const;
};

// The context of a book for the options: language, labels, quotation style and body classes.
DocumentContext make_context(const model::Book& book, const EpubOptions& options);

enum DocumentKind : std::uint8_t {
  kSectionDocument = 0,
  kChapterDocument = 1,
  kCoverDocument = 2,
  kTitleDocument = 3,
  kCopyrightDocument = 4,
  kContentsDocument = 5,
};

enum Matter : std::uint8_t { kFrontMatter = 0, kBodyMatter = 1, kBackMatter = 2 };

// One XHTML document of the package.
struct EpubDocument {
  std::string id;
  std::string href;  // inside "OEBPS"
  std::string title;
  std::uint8_t kind = kSectionDocument;
  std::uint32_t number = 0;              // kind 1
  std::optional<std::size_t> section{};  // index into the book's sections (kinds 0 and 1)
  std::uint8_t matter = kFrontMatter;
  std::optional<std::uint32_t> part_number{};  // a numbered part's number
  bool operator==(const EpubDocument&) const = default;
};

// What the documents used, for the rules of the style sheet. Sets read in ascending order.
struct StyleRegistry {
  std::set<std::uint8_t> inline_widths;
  std::set<std::uint8_t> beside_widths;
  std::set<std::uint8_t> scene_heights;
  std::set<std::string> opener_classes;
  std::set<std::pair<std::uint16_t, std::uint16_t>> paragraph_overrides;
  std::set<std::pair<std::string, bool>> accents;
  bool titles_roman = false;
  bool drop_cap = false;
  bool ragged = false;
  bool justified = false;
  bool centred = false;
  bool no_heading = false;
  bool plain_page = false;
  bool plain_centre = false;
  bool page_picture = false;
};

// The book title as the e-book shows it: typographic, or the untitled label when blank.
std::string book_title(const DocumentContext& context);
// The metadata's authors trimmed, empty ones dropped.
std::vector<std::string> non_blank_authors(const model::Book& book);

// True when the text is empty or white space only.
bool is_blank(std::string_view text);

}  // namespace marrowleaf::epub
