// The shared e-book records: ornament names, the fixed words, the quotation style, the document
// context and the book's title and authors as the e-book shows them.
#include "epub/records.h"

#include "base/unicode.h"
#include "model/lang.h"
#include "xhtml.h"

namespace marrowleaf::epub {

namespace unicode = base::unicode;

// The comparison is exact and case-sensitive. An unknown or empty name is no error but gives
// Dinkus, so "Rule" does too.
OrnamentKind parse_ornament(std::string_view name) {
  static constexpr std::pair<std::string_view, OrnamentKind> kNames[] = {
      {"asterisk", OrnamentKind::Asterisk}, {"rule", OrnamentKind::Rule},
      {"space", OrnamentKind::Space},       {"fleuron", OrnamentKind::Fleuron},
      {"fleurons", OrnamentKind::Fleurons}, {"asterism", OrnamentKind::Asterism},
      {"lozenge", OrnamentKind::Lozenge},   {"image", OrnamentKind::Image},
  };
  for (const auto& [word, kind] : kNames) {
    if (word == name) return kind;
  }
  return OrnamentKind::Dinkus;
}

namespace {

// The words are matched to the fields of EpubLabels by position. Both lists must keep the same
// order, since two swapped words would still compile.
constexpr EpubLabels kEnglish{
    "Chapter",         "Contents",   "Begin Reading", "Cover",      "by",
    "Untitled",        "Title Page", "Copyright",     "Dedication", "Epigraph",
    "Foreword",        "Preface",    "Prologue",      "Part",       "Epilogue",
    "Afterword",       "Acknowledgments", "About the Author", "Also By"};
constexpr EpubLabels kGerman{
    "Kapitel",     "Inhalt",     "Textbeginn", "Cover",   "von",
    "Ohne Titel",  "Titelseite", "Impressum",  "Widmung", "Motto",
    "Geleitwort",  "Vorwort",    "Prolog",     "Teil",    "Epilog",
    "Nachwort",    "Danksagung", "Zur Person", "Weitere B\u00fccher"};

}  // namespace

// Expects the bare primary language: "de" gives the German words, while a full tag such as "de-AT"
// would give the English ones.
const EpubLabels& epub_labels(std::string_view primary_language) {
  return primary_language == "de" ? kGerman : kEnglish;
}

model::QuoteStyle epub_quote_style(std::string_view primary_language, bool guillemets) {
  if (primary_language != "de") return model::kQuotesDefault;
  return guillemets ? model::kQuotesGermanGuillemets : model::kQuotesGerman;
}

// Each call starts with a fresh quotation state, so an unclosed quotation mark in one text can't
// turn the marks in the next.
std::string DocumentContext::typographic(std::string_view text) const {
  model::QuoteState state{};
  return model::typographic_text(text, state, primary_language, quotes);
}

// Characters that xml_drops names count as blank too, so a title made up only of them is replaced
// and doesn't end up empty. An empty text is blank.
bool is_blank(std::string_view text) {
  for (const unicode::Utf8Char c : unicode::Utf8Chars(text)) {
    if (!unicode::is_white_space(c.code_point) && !xml_drops(c.code_point)) return false;
  }
  return true;
}

// The context keeps pointers to `book` and `options`, so both must outlive it. The primary
// language is set first because the labels and the quotation style are chosen by it.
DocumentContext make_context(const model::Book& book, const EpubOptions& options) {
  DocumentContext context;
  context.primary_language = model::primary_language(book.metadata.lang);
  context.lang_tag = model::lang_or_english(book.metadata.lang);
  static constexpr const char* kOpeners[] = {"opener-upright-title", "opener-italic-title",
                                             "opener-number-alone", "opener-flush-left"};
  // An opener outside 0 to 3 falls back to the first one instead of reading past the array.
  std::string classes = kOpeners[options.chapter_opener < 4 ? options.chapter_opener : 0];
  if (options.titles_italic) classes += " titles-italic";
  if (!options.drop_cap) classes += " no-drop-cap";
  if (options.lead_in && options.spaced_small_caps) classes += " spaced-lead-in";
  context.body_classes = std::move(classes);
  context.book = &book;
  context.options = &options;
  context.labels = &epub_labels(context.primary_language);
  context.quotes = epub_quote_style(context.primary_language, options.guillemets);
  context.accent_in_ebook = options.accent_in_ebook && !options.kindle;
  context.toc_depth = options.toc_depth > 2 ? 2 : options.toc_depth;
  return context;
}

std::string book_title(const DocumentContext& context) {
  // The blank test comes after the typographic pass, so it judges the text that would be shown.
  std::string title = context.typographic(context.book->metadata.title);
  if (is_blank(title)) return std::string(context.labels->untitled);
  return title;
}

// Keeps the order and any duplicates. The names are trimmed but get no typographic pass.
std::vector<std::string> non_blank_authors(const model::Book& book) {
  std::vector<std::string> authors;
  for (const std::string& author : book.metadata.authors) {
    if (is_blank(author)) continue;
    authors.emplace_back(unicode::trim_white_space(author));
  }
  return authors;
}

}  // namespace marrowleaf::epub
