// The print preflight's findings: what was found (one of 30 kinds, each with its values), where
// it points, how severe it is, and the English message that travels with it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "model/print_target.h"
#include "model/section.h"

namespace marrowleaf::typeset {

// In this order; sorted findings put error first.
enum class Severity { Info, Warning, Error };

// The edge of the page that printed matter comes too close to.
enum class PageEdge { Top, Bottom, Inside, Outside };

namespace location {
struct Page {
  std::uint64_t index = 0;
  std::string label;  // the page number as printed
  bool operator==(const Page&) const = default;
};
struct Block {
  std::uint64_t section = 0;
  std::uint64_t block = 0;  // the top-level block holding what was found
  bool operator==(const Block&) const = default;
};
struct Section {
  std::uint64_t index = 0;
  bool operator==(const Section&) const = default;
};
}  // namespace location

using FindingLocation = std::variant<std::monostate, location::Page, location::Block, location::Section>;

// A section counted automatically before a section whose explicit number does not follow on.
struct CountedSection {
  std::uint64_t index = 0;
  std::optional<std::string> title;
  bool operator==(const CountedSection&) const = default;
};

namespace finding {
// retailer absent: the product's own rule set the requirement.
struct MarginInside { std::optional<model::Retailer> retailer; std::uint64_t pages = 0; double inside_mm = 0, required_mm = 0; bool operator==(const MarginInside&) const = default; };
// retailer absent: the book's own page asks it (the text block at the sides, the trim at the
// top and bottom); a negative distance is matter past the edge, cut off with the trim.
struct ContentInMargin { std::optional<model::Retailer> retailer; PageEdge edge{}; double distance_mm = 0, required_mm = 0; std::uint64_t pages = 0; bool operator==(const ContentInMargin&) const = default; };
struct TooFewPages { model::Retailer retailer{}; std::uint64_t pages = 0; std::uint32_t min = 0; bool operator==(const TooFewPages&) const = default; };
struct TooManyPages { model::Retailer retailer{}; std::uint64_t pages = 0; std::uint32_t max = 0; bool operator==(const TooManyPages&) const = default; };
struct OddPageCount { std::optional<model::Retailer> retailer; std::uint64_t pages = 0; bool operator==(const OddPageCount&) const = default; };
// font absent: the PDF has text but no font was found in it at all.
struct FontNotEmbedded { std::optional<std::string> font; bool operator==(const FontNotEmbedded&) const = default; };
// width_mm: what prints; the pixels are counted across scaled_width_mm, the whole picture as
// scaled (wider than what prints when a full-bleed picture is cut to the page).
struct ImageResolution {
  std::string asset;
  std::uint32_t dpi = 0, min_dpi = 0;
  double width_mm = 0;
  std::uint32_t needed_px = 0;
  double scaled_width_mm = 0;
  bool bleed = false;  // a full-bleed picture: scaled to cover the page, it has no size to make smaller
  bool operator==(const ImageResolution&) const = default;
};
// pictures 0: the edge strip needs the bleed.
struct BleedRequired { std::uint64_t pictures = 0; bool operator==(const BleedRequired&) const = default; };
struct CaptionNotPrinted { std::string asset; bool operator==(const CaptionNotPrinted&) const = default; };
struct MissingImage { std::string asset; bool operator==(const MissingImage&) const = default; };
struct MissingDesignImage { std::string asset, param; bool operator==(const MissingDesignImage&) const = default; };
struct DamagedImage { std::string asset; bool operator==(const DamagedImage&) const = default; };
struct DamagedDesignImage { std::string asset, param; bool operator==(const DamagedDesignImage&) const = default; };
struct MetadataMissing { std::string field; bool operator==(const MetadataMissing&) const = default; };
struct InvalidLanguage { std::string lang; bool operator==(const InvalidLanguage&) const = default; };
struct InvalidIsbn { std::string field, isbn; bool operator==(const InvalidIsbn&) const = default; };
struct EmptySection { model::SectionKind kind{}; std::optional<std::string> title; bool operator==(const EmptySection&) const = default; };
struct ChapterNumber { model::SectionKind kind{}; std::uint32_t expected = 0, found = 0; std::vector<CountedSection> counted; bool operator==(const ChapterNumber&) const = default; };
struct LeftoverMarker { std::string marker, context; bool operator==(const LeftoverMarker&) const = default; };
struct MissingAltText { std::string asset; bool operator==(const MissingAltText&) const = default; };
struct TitlesNotPrinted { std::uint64_t count = 0; bool operator==(const TitlesNotPrinted&) const = default; };
struct ContentsLong { std::uint64_t pages = 0; bool operator==(const ContentsLong&) const = default; };
struct TableOverflow { std::uint64_t pages = 0; bool operator==(const TableOverflow&) const = default; };
struct PageEndHyphen { std::uint64_t pages = 0; bool operator==(const PageEndHyphen&) const = default; };
struct HyphenRun { std::uint64_t pages = 0, longest = 0; bool operator==(const HyphenRun&) const = default; };
struct LargePrintSmallTrim { double width_mm = 0, height_mm = 0; bool operator==(const LargePrintSmallTrim&) const = default; };
struct NarrowMarginsThickBook { std::uint64_t pages = 0; bool operator==(const NarrowMarginsThickBook&) const = default; };
struct RedactedText { std::uint64_t blocks = 0; bool operator==(const RedactedText&) const = default; };
// The engine stopped laying the pages out before they settled.
struct LayoutNotSettled { bool operator==(const LayoutNotSettled&) const = default; };
// A note whose text does not begin on its mark's page: the mark as printed ("" when the page does
// not show it) and the two pages' labels.
struct NoteMisplaced { std::string note, mark_page, entry_page; bool operator==(const NoteMisplaced&) const = default; };
}  // namespace finding

using FindingKind =
    std::variant<finding::MarginInside, finding::ContentInMargin, finding::TooFewPages, finding::TooManyPages,
                 finding::OddPageCount, finding::FontNotEmbedded, finding::ImageResolution, finding::BleedRequired,
                 finding::CaptionNotPrinted, finding::MissingImage, finding::MissingDesignImage, finding::DamagedImage,
                 finding::DamagedDesignImage, finding::MetadataMissing, finding::InvalidLanguage, finding::InvalidIsbn,
                 finding::EmptySection, finding::ChapterNumber, finding::LeftoverMarker, finding::MissingAltText,
                 finding::TitlesNotPrinted, finding::ContentsLong, finding::TableOverflow, finding::PageEndHyphen,
                 finding::HyphenRun, finding::LargePrintSmallTrim, finding::NarrowMarginsThickBook,
                 finding::RedactedText, finding::LayoutNotSettled, finding::NoteMisplaced>;

struct Finding {
  std::string message;
  FindingLocation location;
  FindingKind kind;
  Severity severity = Severity::Info;
  bool operator==(const Finding&) const = default;
};

// "MARGIN_INSIDE" … "NOTE_MISPLACED" (the two picture variants of the text and of the design
// share their code).
std::string_view finding_code(const FindingKind& kind);
// The English message of a kind.
std::string finding_message(const FindingKind& kind);
// The finding with its message.
Finding new_finding(Severity severity, FindingKind kind, FindingLocation location = {});

// Display names of automatically counted sections: “Title”, or "the untitled {kind} (section N)".
std::vector<std::string> untitled_name(const std::vector<CountedSection>& sections, std::string_view kind_name);
// "chapter", "table of contents", … in the wording of the messages.
std::string_view section_kind_words(model::SectionKind kind);

// Sorted by severity, error first, keeping the order among equal severities.
void sort_findings(std::vector<Finding>& findings);

}  // namespace marrowleaf::typeset
