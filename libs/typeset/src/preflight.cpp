// The print preflight's driver and its checks of page geometry, page count, fonts, picture
// resolution, bleed and pictures, in their fixed order; the text and design checks follow.
#include "typeset/preflight.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>

#include "preflight_checks.h"
#include "typeset/content_walks.h"
#include "typeset/main_file.h"
#include "typeset/preflight_pages.h"

namespace marrowleaf::typeset {
namespace {

using model::Retailer;

constexpr double kTolerance = 0.005;
const double kInch127 = 12.7f;  // held as 32-bit floats, as the requirement tables give them
const double kKdpEdge = 6.35f;
const double kKdpBleedEdge = 9.525f;

double round3(double v) { return std::round(v * 1000) / 1000; }

bool short_of(double value, double required) { return value < required - kTolerance; }

// The requirements of a retailer in millimetres: inside margin, outer edges, inside edge.
double inside_margin_requirement(Retailer r, std::uint64_t pages) {
  switch (r) {
    case Retailer::Kdp: return gutter_mm(pages);
    case Retailer::IngramSpark: return kInch127;
    case Retailer::Bod: return 5.0;
    case Retailer::Generic: return 15.0;
  }
  return 0;
}

double outer_edge_requirement(Retailer r, bool bleed) {
  switch (r) {
    case Retailer::Kdp: return bleed ? kKdpBleedEdge : kKdpEdge;
    case Retailer::IngramSpark: return kInch127;
    case Retailer::Bod: return 5.0;
    case Retailer::Generic: return 10.0;
  }
  return 0;
}

void margin_inside(const PreflightLayout& layout, std::vector<Finding>& out) {
  if (!layout.setup) return;
  const std::uint64_t pages = layout.document.page_count();
  const double inside = layout.setup->margin_inside;
  const auto& retailer = layout.target.retailer;
  const double required = retailer ? inside_margin_requirement(*retailer, pages) : 0;
  if (short_of(inside, required)) {
    out.push_back(new_finding(Severity::Error, finding::MarginInside{retailer, pages, round3(inside), round3(required)}));
    return;
  }
  const double gutter = gutter_mm(pages);
  if (short_of(inside, gutter)) {
    out.push_back(new_finding(Severity::Warning, finding::MarginInside{std::nullopt, pages, round3(inside), round3(gutter)}));
  }
}

// How near the edges (top, bottom, inside, outside) the book's own page lets matter come: not
// past the trim at the top and bottom, whose margins hold the heads and folios; not past the
// text block at the sides, less the room hung into the margins. Glyph outlines may stand a
// little past the block (an italic's overhang), which kOwnTolerance lets through.
constexpr double kOwnTolerance = 0.5;

std::array<double, 4> own_requirements(const PreflightLayout& layout) {
  if (!layout.setup) return {0, 0, 0, 0};
  const PageSetup& s = *layout.setup;
  return {0, 0, std::max(0.0, s.margin_inside - s.hang_inside), std::max(0.0, s.margin_outside - s.hang_outside)};
}

struct EdgeShortfall {
  double smallest = std::numeric_limits<double>::infinity();
  std::uint64_t pages = 0;
  std::uint64_t first = 0;
};

// Per edge, the pages whose matter comes nearer than `required` less `tolerance`.
std::array<EdgeShortfall, 4> shortfalls(const std::vector<PageExtents>& extents, const std::array<double, 4>& required,
                                        double tolerance) {
  std::array<EdgeShortfall, 4> edges;
  for (std::size_t page = 0; page < extents.size(); ++page) {
    const PageExtents& e = extents[page];
    if (!e.printed) continue;
    const double distances[4] = {e.top_mm, e.bottom_mm, e.inside_mm, e.outside_mm};
    for (int i = 0; i < 4; ++i) {
      if (!(distances[i] < required[i] - tolerance)) continue;
      if (edges[i].pages++ == 0) edges[i].first = page;
      edges[i].smallest = std::min(edges[i].smallest, distances[i]);
    }
  }
  return edges;
}

// The retailer's distances where one is chosen; where it has nothing to say about an edge, the
// book's own page, whatever the print target: a line set past the text block is a fault with
// or without a printer (a warning), and matter past the trim is cut off (an error).
void content_in_margin(const PreflightLayout& layout, const std::vector<PageExtents>& extents,
                       std::vector<Finding>& out) {
  std::array<EdgeShortfall, 4> by_retailer{};
  std::array<double, 4> retailer_required{};
  const auto& retailer = layout.target.retailer;
  if (retailer) {
    const double outer = outer_edge_requirement(*retailer, layout.target.bleed);
    const double inner = *retailer == Retailer::Kdp ? gutter_mm(extents.size()) : inside_margin_requirement(*retailer, 0);
    retailer_required = {outer, outer, inner, outer};
    by_retailer = shortfalls(extents, retailer_required, kTolerance);
  }
  const std::array<double, 4> own_required = own_requirements(layout);
  const std::array<EdgeShortfall, 4> by_own = shortfalls(extents, own_required, kOwnTolerance);
  for (int i = 0; i < 4; ++i) {
    const bool theirs = by_retailer[i].pages > 0;
    const EdgeShortfall& e = theirs ? by_retailer[i] : by_own[i];
    if (e.pages == 0) continue;
    const Severity severity = theirs || e.smallest < 0 ? Severity::Error : Severity::Warning;
    out.push_back(new_finding(severity,
                              finding::ContentInMargin{theirs ? retailer : std::nullopt, static_cast<PageEdge>(i),
                                                       round3(e.smallest),
                                                       round3(theirs ? retailer_required[i] : own_required[i]), e.pages},
                              page_location(layout, e.first)));
  }
}

void page_count(const PreflightLayout& layout, std::vector<Finding>& out) {
  const std::uint64_t pages = layout.document.page_count();
  const auto& retailer = layout.target.retailer;
  if (retailer && *retailer != Retailer::Generic) {
    const std::uint32_t count = pages > 4294967295u ? 4294967295u : static_cast<std::uint32_t>(pages);
    const std::uint32_t min = *retailer == Retailer::IngramSpark ? 18 : 24;
    const std::uint32_t max = *retailer == Retailer::Kdp ? 828 : *retailer == Retailer::IngramSpark ? 1200 : 900;
    if (count < min) {
      out.push_back(new_finding(Severity::Error, finding::TooFewPages{*retailer, pages, min}));
    } else if (count > max) {
      out.push_back(new_finding(Severity::Error, finding::TooManyPages{*retailer, pages, max}));
    }
  }
  if (pages % 2 == 1) {
    out.push_back(new_finding(retailer ? Severity::Warning : Severity::Info, finding::OddPageCount{retailer, pages}));
  }
}

void picture_resolution(const model::Book& book, const std::vector<model::Asset>& pictures,
                        const PreflightLayout& layout, const PictureFrames& frames, std::vector<Finding>& out) {
  struct Short {
    std::string name;
    double dpi;
    std::uint64_t page;
    double width_mm;         // what prints
    double scaled_width_mm;  // the whole picture, which its pixels cover
    bool bleed;
  };
  std::vector<Short> shorts;
  std::map<std::uint64_t, std::vector<std::size_t>> by_hash;  // hash → project pictures
  bool hashed = false;
  for (const PictureFrame& frame : frames.frames) {
    if (!frame.picture.raster) continue;
    const model::Asset* asset = nullptr;
    const auto note = placement_note(frame);
    if (note) {
      if (note->section < book.sections.size() && note->block < book.sections[note->section].blocks.size()) {
        if (const auto* block = book.sections[note->section].blocks[note->block].get_if<model::Block::Image>()) {
          const auto it = std::find_if(pictures.begin(), pictures.end(),
                                       [&](const model::Asset& a) { return a.id == block->asset; });
          if (it != pictures.end()) asset = &*it;
        }
      }
    }
    if (asset == nullptr) {
      if (!hashed) {
        for (std::size_t i = 0; i < pictures.size(); ++i) by_hash[picture_data_hash(pictures[i].bytes)].push_back(i);
        hashed = true;
      }
      if (const auto it = by_hash.find(frame.picture.data_hash); it != by_hash.end()) {
        for (std::size_t i : it->second) {
          if (pictures[i].bytes.size() == frame.picture.data_size) {
            asset = &pictures[i];
            break;
          }
        }
      }
    }
    if (asset == nullptr) continue;
    const double w = frame.width_pt / 72, h = frame.height_pt / 72;
    if (!(w > 0 && h > 0)) continue;
    const double dpi = std::min(frame.picture.pixel_width / w, frame.picture.pixel_height / h);
    if (std::round(dpi) >= 300) continue;
    const double width_mm = note ? note->width_mm : w * 25.4;  // what prints of a picture cut to the page
    const double scaled_mm = w * 25.4;
    const bool bleed = note && note->placement == model::Placement::Bleed;
    auto known = std::find_if(shorts.begin(), shorts.end(), [&](const Short& s) { return s.name == asset->id; });
    if (known == shorts.end()) {
      shorts.push_back(Short{asset->id, dpi, frame.page, width_mm, scaled_mm, bleed});
    } else if (dpi < known->dpi) {
      known->dpi = dpi;
      known->width_mm = width_mm;
      known->scaled_width_mm = scaled_mm;
      known->bleed = bleed;
    }
  }
  for (const Short& s : shorts) {
    // A file of the picture's shape prints at 300 dpi only with 300 pixels an inch across the
    // whole scaled picture, the part cut off at the page's edges too.
    out.push_back(new_finding(Severity::Warning,
                              finding::ImageResolution{s.name, printed_dpi(s.dpi), 300, round3(s.width_mm),
                                                       needed_pixels(s.scaled_width_mm), round3(s.scaled_width_mm),
                                                       s.bleed},
                              page_location(layout, s.page)));
  }
}

// The book-scope references to pictures: (parameter, picture id) in the values' order.
std::vector<std::pair<std::string, std::string>> design_pictures(const ParamList& values) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& [name, value] : values) {
    if (const auto* image = std::get_if<ImageValue>(&value); image && image->asset) out.emplace_back(name, *image->asset);
    if (const auto* list = std::get_if<PicturesValue>(&value)) {
      for (const PictureEntry& e : list->entries) out.emplace_back(name, e.asset);
    }
    if (const auto* strip = std::get_if<StripItemsValue>(&value)) {
      for (const StripItem& item : strip->items) {
        if (item.kind == StripItem::Kind::Picture) out.emplace_back(name, item.asset);
      }
    }
  }
  return out;
}

template <typename Walk>
void each_top_block(const model::Book& book, Walk walk) {
  for (std::size_t s = 0; s < book.sections.size(); ++s) {
    const auto& blocks = book.sections[s].blocks;
    for (std::size_t b = 0; b < blocks.size(); ++b) walk(s, b, blocks[b]);
  }
}

}  // namespace

double gutter_mm(std::uint64_t pages) {
  const float inches = pages <= 150 ? 0.375f : pages <= 300 ? 0.5f : pages <= 500 ? 0.625f : pages <= 700 ? 0.75f : 0.875f;
  return double{inches} * 25.4;
}

std::vector<Finding> preflight_print(const model::Book& book, const std::vector<model::Asset>& pictures,
                                     const PreflightLayout& layout, std::string_view pdf) {
  std::vector<Finding> out;
  const Document& doc = layout.document;
  // The pages themselves: a layout that did not settle may show anything the checks below read.
  if (!layout.settled) out.push_back(new_finding(Severity::Warning, finding::LayoutNotSettled{}));
  // 1, 2, 3: the inside margin; pictures and how close matter comes to the edges (the
  // retailer's distances, else the book's own page).
  margin_inside(layout, out);
  const LayoutInput input{doc, layout.tables, layout.setup};
  FramesAndExtents pages = frames_and_extents(input);
  const PictureFrames& frames = pages.frames;
  std::vector<PageExtents>& extents = pages.extents;
  for (const PictureFrame& frame : frames.frames) {
    const auto note = placement_note(frame);
    if (note && note->placement == model::Placement::Bleed && frame.page < extents.size()) {
      extents[frame.page].printed = false;  // a full-bleed picture reaches the edge on purpose
    }
  }
  content_in_margin(layout, extents, out);
  // 4, 5, 6, 7: page count, fonts, picture resolution.
  page_count(layout, out);
  for (auto& font : scan_pdf_fonts(pdf, frames.has_text)) {
    out.push_back(new_finding(Severity::Error, finding::FontNotEmbedded{std::move(font)}));
  }
  picture_resolution(book, pictures, layout, frames, out);
  // 8, 9: pictures and edge strips that need the bleed.
  BleedPictures bleeding;
  each_top_block(book, [&](std::size_t s, std::size_t b, const model::Block& block) { bleed_picture_walk(s, b, block, bleeding); });
  if (!layout.target.bleed && bleeding.count > 0) {
    out.push_back(new_finding(Severity::Error, finding::BleedRequired{bleeding.count},
                              location::Block{bleeding.first->first, bleeding.first->second}));
  }
  for (Finding& f : bleeding.findings) out.push_back(std::move(f));
  auto design = resolve_design(book.style);
  std::optional<SectionParams> sections;
  if (design.ok()) sections = resolve_section_params(book, *design);
  if (sections && any_section_strip(book.sections, design->values, sections->sections)) {
    bool any_bleed = false;
    each_top_block(book, [&](std::size_t s, std::size_t b, const model::Block& block) { bleed_flag_walk(s, b, block, any_bleed); });
    if (!layout.target.bleed && !any_bleed) out.push_back(new_finding(Severity::Error, finding::BleedRequired{0}));
  }
  // 10, 11: pictures of the text, then those the design names.
  PictureStatusCache text_cache(pictures);
  each_top_block(book, [&](std::size_t s, std::size_t b, const model::Block& block) {
    picture_state_walk(s, b, block, text_cache, out);
  });
  if (design.ok()) {
    ResolvedDesign shown = *design;
    if (shown.theme != nullptr) {
      for (const model::Section& section : book.sections) {
        apply_scope_values(*shown.theme, section.style, Scope::Section, shown.scope_values);
      }
    }
    PictureStatusCache design_cache(pictures);
    for (Finding& f : design_picture_findings(design_pictures(shown.values), shown, design_cache)) out.push_back(std::move(f));
  }
  // 12, 13: metadata, then text, structure and design.
  for (Finding& f : metadata_findings(book.metadata)) out.push_back(std::move(f));
  text_and_design_checks(
      CheckContext{book, design.ok() ? &*design : nullptr, sections ? &*sections : nullptr, layout, input}, out);
  sort_findings(out);
  return out;
}

}  // namespace marrowleaf::typeset
