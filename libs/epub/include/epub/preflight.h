// The e-book preflight: what e-book stores would reject or show badly in a book (cover, large
// tables, unusual spaces, picture formats, SVG count and SVG pictures left out, long
// descriptions), with the English message of every finding. Reads the book and pictures only;
// never fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "epub/pictures.h"
#include "model/book.h"
#include "model/project.h"

namespace marrowleaf::epub {

enum class EpubSeverity : std::uint8_t { Info, Warning, Error };

enum class EpubFindingKind : std::uint8_t {
  NoCover,
  CoverMissing,
  CoverUnsupported,
  CoverFormat,
  CoverTooLarge,
  CoverTooSmall,
  CoverRatio,
  TableTooLarge,
  TableLarge,
  OddSpaces,
  ImageFormat,
  SvgMany,
  AltTooLong,
  SvgUnsafe,  // an SVG the e-book leaves out: it cannot be rewritten without its hazards
};

struct EpubFinding {
  EpubFindingKind kind = EpubFindingKind::NoCover;
  std::string asset{};
  std::string_view format{};
  std::string_view reason{};  // SvgUnsafe: why the picture cannot be made safe
  std::uint64_t bytes = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint64_t number = 0;
  std::uint64_t rows = 0;
  std::uint64_t columns = 0;
  std::uint64_t characters = 0;
  std::uint64_t longest_cell = 0;
  std::uint64_t count = 0;
  std::uint64_t length = 0;
  std::optional<std::size_t> section{};  // the located kinds
  std::optional<std::string> title{};    // that section's non-blank title, untrimmed
  bool operator==(const EpubFinding&) const = default;
};

std::vector<EpubFinding> epub_preflight(const model::Book& book, const std::vector<model::Asset>& pictures);
// The same from pictures already made into the e-book's (`ebook_pictures`).
std::vector<EpubFinding> epub_preflight_from(const model::Book& book, const EbookPictures& pictures);
// The cover findings alone (at most five).
std::vector<EpubFinding> check_cover(const model::Book& book, const std::vector<model::Asset>& pictures);

std::string epub_finding_message(const EpubFinding& finding);
std::string_view epub_finding_code(const EpubFinding& finding);
EpubSeverity epub_finding_severity(const EpubFinding& finding);
// The section a finding is located at, or none.
std::optional<std::size_t> epub_finding_section(const EpubFinding& finding);

using FindingFieldValue = std::variant<std::string, std::uint64_t>;
// The finding's fields under their written names, in order.
std::vector<std::pair<std::string_view, FindingFieldValue>> epub_finding_fields(const EpubFinding& finding);

}  // namespace marrowleaf::epub
