// The English message of each finding kind, fixed when the finding is made.
#include <fmt/format.h>

#include "typeset/finding.h"

namespace marrowleaf::typeset {
namespace {

namespace f = finding;
using model::Retailer;

// Builds the English sentence for each kind of finding. finding_message visits the variant with
// Message, whose overloads pick a wording by the data and fill in numbers, names and units; the
// small helpers above it supply phrases that must fit the grammar around them. section_kind_words
// and untitled_name stand outside the unnamed namespace, and Message uses both for sections and
// chapter numbers. Nothing here keeps state, so the same data gives the same text. Several
// sentences also state limits as fixed words, which do not follow a change in the check that makes
// the finding.
std::string_view retailer_name(Retailer r) {
  switch (r) {
    case Retailer::Kdp: return "KDP";
    case Retailer::IngramSpark: return "IngramSpark";
    case Retailer::Bod: return "BoD";
    case Retailer::Generic: return "the printer";
  }
  return "the printer";
}

// At the start of a sentence: the generic printer and no retailer read "The printer".
std::string_view retailer_subject(const std::optional<Retailer>& r) {
  // The test for a value comes first, so an empty optional is never read.
  return r && *r != Retailer::Generic ? retailer_name(*r) : "The printer";
}

std::string_view edge_name(PageEdge e) {
  switch (e) {
    case PageEdge::Top: return "top";
    case PageEdge::Bottom: return "bottom";
    case PageEdge::Inside: return "inside (binding)";
    case PageEdge::Outside: return "outside";
  }
  return "";
}

// Meant for the middle of a sentence, mostly after "On": 1 gives "one page", 3 gives "3 pages".
std::string page_phrase(std::uint64_t count) { return count == 1 ? "one page" : fmt::format("{} pages", count); }

// 1,800; 12,000; 950.
std::string grouped(std::uint64_t n) {
  std::string digits = std::to_string(n), out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in wherever the digits still to come are a multiple of three. For 12000 that is
    // at i = 2, with 3 left, giving "12,000"; for 950 it would be at i = 0, which the first test
    // rules out.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

// The end of a sentence, full stop included, so callers put it last, after a semicolon. The two
// parameters named here leave a visible frame; for others the picture is simply absent.
std::string_view design_consequence(std::string_view param) {
  return param == "edge-strip-items" || param == "opener-images" ? "the book prints an empty frame in its place."
                                                                  : "the book is set without it.";
}

// The list must not be empty, since the last name is read without a check; ChapterNumber tests
// that before calling. Three names a, b and c give the head "a, b" and then "a, b and c".
std::string joined_names(const std::vector<std::string>& names) {
  if (names.size() == 1) return names[0];
  std::string head;
  for (std::size_t i = 0; i + 1 < names.size(); ++i) head += (i > 0 ? ", " : "") + names[i];
  return fmt::format("{} and {}", head, names.back());
}

// Visitor with one overload for each alternative. The text becomes part of the finding when it is
// made, so a later change of wording does not reach findings that already exist.
struct Message {
  std::string operator()(const f::MarginInside& k) const {
    // Without a retailer the rule is the program's own. Both phrases are built to be followed by
    // "at least" and the measure.
    const std::string source = k.retailer ? fmt::format("{} asks for", retailer_name(*k.retailer)) : "Marrowleaf's rule is";
    return fmt::format("The inside margin is {:.2f} mm; for {} pages {} at least {:.2f} mm, or text disappears into the binding.",
                       k.inside_mm, k.pages, source, k.required_mm);
  }
  std::string operator()(const f::ContentInMargin& k) const {
    // The sign decides the wording: -1.5 reads "1.50 mm past the edge", with the minus removed,
    // while 0 still counts as on the page and reads "0.00 mm from the edge".
    if (k.distance_mm < 0) {
      // Past the edge: the trim cuts it off, and a distance from the edge would read negative.
      const std::string head = fmt::format("On {}, something is printed {:.2f} mm past the {} edge, where the page is cut",
                                           page_phrase(k.pages), -k.distance_mm, edge_name(k.edge));
      if (k.retailer) return fmt::format("{}; {} asks for at least {:.2f} mm inside it.", head, retailer_name(*k.retailer), k.required_mm);
      // With neither a retailer nor a positive measure there is nothing to compare with, and the
      // sentence ends after the cut.
      if (k.required_mm > 0) return fmt::format("{}; the text block ends {:.2f} mm inside it.", head, k.required_mm);
      return head + ".";
    }
    // Here required_mm is not a printer's demand but the distance at which the text block ends, so
    // the sentence must not say that anyone asks for it.
    if (!k.retailer) {
      return fmt::format("On {}, something is printed {:.2f} mm from the {} edge, past the text block, which ends {:.2f} mm from it.",
                         page_phrase(k.pages), k.distance_mm, edge_name(k.edge), k.required_mm);
    }
    return fmt::format("On {}, something is printed {:.2f} mm from the {} edge; {} asks for at least {:.2f} mm.",
                       page_phrase(k.pages), k.distance_mm, edge_name(k.edge), retailer_name(*k.retailer), k.required_mm);
  }
  std::string operator()(const f::TooFewPages& k) const {
    return fmt::format("The book has {} pages; {} prints paperbacks from {} pages.", k.pages, retailer_name(k.retailer), k.min);
  }
  std::string operator()(const f::TooManyPages& k) const {
    return fmt::format("The book has {} pages; {} prints paperbacks of up to {} pages. A larger trim or a smaller body size gives fewer pages.",
                       k.pages, retailer_name(k.retailer), k.max);
  }
  std::string operator()(const f::OddPageCount& k) const {
    // The name opens a sentence here, hence retailer_subject; retailer_name would put a lower-case
    // "the printer" after the full stop.
    return fmt::format("The book has {} pages, an odd number. {} adds a blank page at the end.", k.pages,
                       retailer_subject(k.retailer));
  }
  std::string operator()(const f::FontNotEmbedded& k) const {
    if (!k.font) {
      return "The PDF has text, but no embedded fonts could be found in it, and printers reject such files. This is a "
             "bug in Marrowleaf; please report it.";
    }
    return fmt::format("The font {} is not embedded in the PDF, and printers reject such files. This is a bug in Marrowleaf; please report it.",
                       *k.font);
  }
  std::string operator()(const f::ImageResolution& k) const {
    // A full-bleed picture is scaled to cover the page and cut at its edges: its pixels count
    // across the whole scaled width, and it cannot be set smaller.
    if (k.bleed) {
      // Widths are printed in whole millimetres, so a difference of up to half a millimetre is not
      // worth a clause. A picture scaled to 200 mm on a page of 152 mm reads "to 200 mm (7.9 in)
      // wide, of which 152 mm lie on the page, and so prints"; at 152.3 mm only the comma remains.
      const std::string cut = k.scaled_width_mm > k.width_mm + 0.5
                                  ? fmt::format(", of which {:.0f} mm lie on the page,", k.width_mm)
                                  : std::string(",");
      return fmt::format("The full-bleed picture `{}` is scaled to cover the page, to {:.0f} mm ({:.1f} in) wide{} and so prints at {} dpi; printers ask for {} dpi, or it may print blurred. Use a file of the same shape at least {} px wide.",
                         k.asset, k.scaled_width_mm, k.scaled_width_mm / 25.4, cut, k.dpi, k.min_dpi,
                         grouped(k.needed_px));
    }
    // Nothing is cut off here, so the placed width is the one that counts, and making the picture
    // smaller is offered as a remedy. 101.6 mm reads "102 mm (4.0 in)".
    return fmt::format("The picture `{}` prints {:.0f} mm ({:.1f} in) wide at {} dpi where it is placed; printers ask for {} dpi, or it may print blurred. Use a file at least {} px wide, or make the picture smaller.",
                       k.asset, k.width_mm, k.width_mm / 25.4, k.dpi, k.min_dpi, grouped(k.needed_px));
  }
  std::string operator()(const f::BleedRequired& k) const {
    // Zero pictures means that the edge strip alone calls for bleed. With one or more, only the
    // pictures are mentioned.
    if (k.pictures == 0) {
      return "The edge strip runs to the edge of the page, but the export has no bleed, so it would stop at the trim. "
             "Turn bleed on for the export.";
    }
    // Noun, verb and pronoun change together, so both places in the sentence depend on this one
    // test.
    const bool one = k.pictures == 1;
    return fmt::format("{} full-bleed {} to the edge of the page, but the export has no bleed, so {} stop at the trim. Turn bleed on for the export.",
                       k.pictures, one ? "picture runs" : "pictures run", one ? "it would" : "they would");
  }
  std::string operator()(const f::CaptionNotPrinted& k) const {
    return fmt::format("The full-bleed picture `{}` has a caption, which is not printed on a bleed page. The e-book shows it.", k.asset);
  }
  std::string operator()(const f::MissingImage& k) const {
    return fmt::format("The picture `{}` is missing from the project; the book prints an empty frame in its place.", k.asset);
  }
  // The parameter is used twice: it is shown to the reader and it selects the consequence that
  // closes the sentence.
  std::string operator()(const f::MissingDesignImage& k) const {
    return fmt::format("The picture `{}` that the design's `{}` names is missing from the project; {}", k.asset, k.param,
                       design_consequence(k.param));
  }
  std::string operator()(const f::DamagedImage& k) const {
    return fmt::format("The picture `{}` cannot be read (the file is damaged or not a picture); the book prints an empty frame in its place. Replace it.",
                       k.asset);
  }
  std::string operator()(const f::DamagedDesignImage& k) const {
    return fmt::format("The picture `{}` that the design's `{}` names cannot be read (the file is damaged or not a picture); {}",
                       k.asset, k.param, design_consequence(k.param));
  }
  std::string operator()(const f::MetadataMissing& k) const {
    return fmt::format("The book has no {}. Fill it in with the book's details.", k.field);
  }
  std::string operator()(const f::InvalidLanguage& k) const {
    return fmt::format("\u201C{}\u201D is not a language (such as en, en-GB, de or de-AT); hyphenation and quotation marks depend on it.",
                       k.lang);
  }
  std::string operator()(const f::InvalidIsbn& k) const {
    // Any field other than "isbn-print" is described as the e-book's.
    return fmt::format("The {} ISBN \u201C{}\u201D is not a valid ISBN; check its digits.",
                       k.field == "isbn-print" ? "print" : "e-book", k.isbn);
  }
  std::string operator()(const f::EmptySection& k) const {
    // Without a title the sentence says only "This" and the kind, and nothing in it identifies the
    // section.
    if (k.title) return fmt::format("The {} \u201C{}\u201D has no text.", section_kind_words(k.kind), *k.title);
    return fmt::format("This {} has no text.", section_kind_words(k.kind));
  }
  std::string operator()(const f::ChapterNumber& k) const {
    const std::string_view kind = section_kind_words(k.kind);
    std::string out = fmt::format("This {} is numbered {}, but {} comes next", kind, k.found, k.expected);
    // Two endings: with no counted sections the book keeps the number given; otherwise the
    // sections that used up numbers are named. Chapter 3 with 4 expected and one counted section
    // "Interlude" reads "This chapter is numbered 3, but 4 comes next: “Interlude” before it is
    // numbered automatically".
    if (k.counted.empty()) return out + fmt::format("; the book prints {}.", k.found);
    return out + fmt::format(": {} before it {} numbered automatically", joined_names(untitled_name(k.counted, kind)),
                             k.counted.size() == 1 ? "is" : "are");
  }
  std::string operator()(const f::LeftoverMarker& k) const {
    return fmt::format("\u201C{}\u201D is still in the text, probably a note to self: \u201C{}\u201D", k.marker, k.context);
  }
  std::string operator()(const f::MissingAltText& k) const {
    return fmt::format("The picture `{}` has no description (alt text) for screen readers and e-book readers to read out.", k.asset);
  }
  std::string operator()(const f::TitlesNotPrinted& k) const {
    return fmt::format("{} chapter title(s) are printed nowhere in the book: the chapter openers show the number alone, and neither the running heads nor the contents show the title.",
                       k.count);
  }
  std::string operator()(const f::ContentsLong& k) const {
    return fmt::format("The printed contents take {} pages with the sub-headings listed. Listing only the chapters (Design, \"Sub-headings in the contents\") shortens them.",
                       k.pages);
  }
  std::string operator()(const f::TableOverflow& k) const {
    return fmt::format("On {}, a word in a table is wider than its column and prints over the next cell. A smaller table text size, a larger trim or fewer columns in the manuscript avoids it.",
                       page_phrase(k.pages));
  }
  std::string operator()(const f::PageEndHyphen& k) const {
    // Built here because page_phrase starts in lower case and cannot open a sentence; the verb has
    // to agree as well.
    const std::string subject = k.pages == 1 ? "A page ends" : fmt::format("{} pages end", k.pages);
    return fmt::format("{} on a hyphen you set by hand (a soft hyphen), so the word goes on over the page. Taking the hyphen out of that word, or changing the text before it, avoids it.",
                       subject);
  }
  std::string operator()(const f::HyphenRun& k) const {
    // Only the page count and the longest run come from the finding; "more than three" is fixed
    // text and must be kept equal to the limit of the check.
    return fmt::format("On {}, more than three lines in a row end on a hyphen (up to {}), which reads badly. Rewording the passage, or taking hyphens you set by hand out of its words, avoids it.",
                       page_phrase(k.pages), k.longest);
  }
  std::string operator()(const f::LargePrintSmallTrim& k) const {
    // The trim arrives in millimetres and is shown in inches: 127 by 203.2 mm reads "5.0 × 8.0
    // in". The 16 pt and the 6 × 9 in are fixed text.
    return fmt::format("Large print is on in a trim of {:.1f} \u00D7 {:.1f} in. At 16 pt, pages smaller than 6 \u00D7 9 in hold few words a line and set loosely. Choose a trim of at least 6 \u00D7 9 in, or turn large print off.",
                       k.width_mm / 25.4, k.height_mm / 25.4);
  }
  std::string operator()(const f::NarrowMarginsThickBook& k) const {
    // The percentage is a constant of the message, not part of the finding, so a change of the
    // rule has to be made here too.
    return fmt::format("The margins are narrower than the theme's in a book of {} pages. A thick book opens less flat, so the text runs nearer the spine and under the reader's thumbs; margins of {} % of the theme's or more read better.",
                       k.pages, 90);
  }
  std::string operator()(const f::RedactedText& k) const {
    return fmt::format("Words are blacked out in {} paragraphs. The PDF prints them on a black box but keeps the text, which can still be selected, copied and searched: this is an effect, not a redaction. Take the words out of the manuscript if they must not be readable.",
                       k.blocks);
  }
  std::string operator()(const f::LayoutNotSettled&) const {
    return "The pages did not settle: the typesetting engine stopped after five attempts, so a column, a running head or a page number may stand where an earlier attempt put it. Look through the PDF before it goes to print, and send a problem report if this stays.";
  }
  std::string operator()(const f::NoteMisplaced& k) const {
    // The page of the text comes before the page of the mark, the reverse of the order in the
    // JSON. Note "7" with its entry on 42 and its mark on 41 reads "The text of note 7 is printed
    // on page 42, but its mark is on page 41". An unnumbered note becomes "a note".
    return fmt::format("The text of {} is printed on page {}, but its mark is on page {}, so the reader does not find it at the foot of the mark's page. A small change to the text before the mark, or a shorter note, lets the two stand on one page.",
                       k.note.empty() ? std::string("a note") : fmt::format("note {}", k.note), k.entry_page, k.mark_page);
  }
};

}  // namespace

std::string finding_message(const FindingKind& kind) { return std::visit(Message{}, kind); }

// The words follow the order of SectionKind, and the assertion checks only their number. Each is a
// singular noun that fits after "The" or "This", which is why some end in "section" or "page".
std::string_view section_kind_words(model::SectionKind kind) {
  static constexpr std::string_view kWords[] = {
      "half title", "title page", "copyright page", "dedication", "epigraph page", "table of contents",
      "foreword",   "preface",    "prologue",       "part",       "chapter",       "epilogue",
      "afterword",  "acknowledgments section", "about-the-author section", "also-by page", "section"};
  static_assert(std::size(kWords) == model::kSectionKindCount);
  const auto i = static_cast<std::size_t>(kind);
  // A value outside the enum gets the general word instead of a read past the table.
  return i < std::size(kWords) ? kWords[i] : "section";
}

// Returns a name for each section in the order given, titled ones included. A title is put in
// curly quotes; a section without one at index 4, with the kind name "chapter", becomes "the
// untitled chapter (section 5)". The same kind name is used for the whole list.
std::vector<std::string> untitled_name(const std::vector<CountedSection>& sections, std::string_view kind_name) {
  std::vector<std::string> out;
  for (const CountedSection& s : sections) {
    out.push_back(s.title ? fmt::format("\u201C{}\u201D", *s.title)
                          : fmt::format("the untitled {} (section {})", kind_name, s.index + 1));
  }
  return out;
}

}  // namespace marrowleaf::typeset
