// The e-book preflight: the cover checks and three walks over the sections (tables, unusual
// spaces, pictures), and the findings' messages. Characters are counted as scalar values.
#include "epub/preflight.h"

#include <fmt/format.h>

#include <algorithm>
#include <functional>

#include "base/unicode.h"
#include "model/picture.h"
#include "model/table.h"

namespace marrowleaf::epub {

namespace unicode = base::unicode;
using model::Block;
using model::Inline;
using K = EpubFindingKind;

namespace {

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so "é", stored as C3 A9,
// counts as one.
std::uint64_t char_count(std::string_view text) {
  std::uint64_t n = 0;
  for (const char c : text) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  }
  return n;
}

const model::Asset* find_asset(const std::vector<model::Asset>& pictures, std::string_view id) {
  for (const model::Asset& a : pictures) {
    if (a.id == id) return &a;
  }
  return nullptr;
}

// A blank title counts as none, so that messages don't quote an empty name. A title with text is
// returned untrimmed.
std::optional<std::string> title_context(const model::Section& section) {
  if (section.title && !unicode::trim_white_space(*section.title).empty()) return *section.title;
  return std::nullopt;
}

// A fragment of nothing but white space still counts when it holds a footnote mark. The table walk
// and the space walk share this rule, so both leave out the same fragments.
bool fragment_text_counts(const std::vector<Inline>& fragment, const std::string& text) {
  if (!unicode::trim_white_space(text).empty()) return true;
  return std::any_of(fragment.begin(), fragment.end(), [](const Inline& r) { return model::contains_footnote(r); });
}

// One walk over blocks and inline runs, with hooks for what a walk looks at. Footnotes are
// entered where their mark stands. Depth is bounded by the book model's own nesting limits.
struct Walker {
  std::function<void(std::string_view)> on_text;           // text runs
  std::function<bool(const model::Table&)> on_table;       // before caption and cells; false skips them
  std::function<void(const Block::Image&)> on_image;       // before its caption
  std::function<void(const std::vector<Inline>&)> on_cell;  // a counted cell fragment (else on_text)

  // Recurses together with blocks(): a footnote leads back into blocks, and formatted runs into
  // their content. The last branch needs a `content` member, so a new inline kind without one
  // fails to compile until it gets its own branch.
  void inlines(const std::vector<Inline>& runs) {
    for (const Inline& run : runs) {
      std::visit(
          [&](const auto& v) {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, Inline::Text>) {
              if (on_text) on_text(v.text);
            } else if constexpr (std::is_same_v<V, Inline::Footnote>) {
              blocks(v.blocks);
            } else if constexpr (std::is_same_v<V, Inline::LineBreak>) {
            } else {
              inlines(v.content);
            }
          },
          run.value);
    }
  }
  void blocks(const std::vector<Block>& list) {
    for (const Block& b : list) block(b);
  }
  // Block kinds not named here are passed over without a hook. A table or picture inside a quote,
  // a list item or a footnote is reached through the recursion.
  void block(const Block& b) {
    if (const auto* p = b.get_if<Block::Paragraph>()) {
      inlines(p->content);
    } else if (const auto* h = b.get_if<Block::Heading>()) {
      inlines(h->content);
    } else if (const auto* q = b.get_if<Block::BlockQuote>()) {
      blocks(q->blocks);
    } else if (const auto* v = b.get_if<Block::Verse>()) {
      for (const auto& line : v->lines) inlines(line);
    } else if (const auto* im = b.get_if<Block::Image>()) {
      if (on_image) on_image(*im);
      if (im->caption) inlines(*im->caption);
    } else if (const auto* l = b.get_if<Block::List>()) {
      for (const auto& item : l->items) blocks(item);
    } else if (const auto* t = b.get_if<model::Table>()) {
      if (on_table) on_table(*t);
      if (t->caption) inlines(*t->caption);
      const model::TableGrid grid = model::table_grid(*t);
      for (const model::GridCell& cell : grid.cells) {
        for (const auto* fragment : cell.fragments) {
          // When on_cell is set, it replaces the descent into the cell. A hook that still wants
          // the texts inside must call inlines() itself, as the space walk does.
          if (on_cell) on_cell(*fragment);
          else inlines(*fragment);
        }
      }
    }
  }
};

// Numbers the tables through the whole book in walk order and reports at most one finding for
// each. A table that gets no finding still uses up its number, so the numbers in messages match
// the count of all tables reached.
void table_walk(const model::Book& book, std::vector<EpubFinding>& out) {
  std::uint64_t counter = 0;
  // Declared outside the loop because the hook captures it by reference and reads the current
  // section from it.
  std::size_t index = 0;
  Walker w;
  w.on_table = [&](const model::Table& table) {
    const model::TableGrid grid = model::table_grid(table);
    // Taken on entry, before the walker goes into caption and cells, so a table in a footnote of a
    // cell gets a higher number than the table around it.
    const std::uint64_t number = ++counter;
    const std::uint64_t rows = grid.row_count, columns = grid.column_count;
    // Saturates instead of wrapping: if the product would not fit in 64 bits, the largest value is
    // used and the table still counts as too large. The test for zero columns protects the
    // division.
    const std::uint64_t cells =
        columns != 0 && rows > UINT64_MAX / columns ? UINT64_MAX : rows * columns;
    std::uint64_t characters = 0, longest = 0;
    for (const model::GridCell& cell : grid.cells) {
      std::uint64_t sum = 0;
      for (const auto* fragment : cell.fragments) {
        const std::string text = model::plain_text(*fragment);
        // A cell may consist of several fragments, and its length is their sum. Fragments that
        // only hold white space add nothing unless a footnote stands in them.
        if (fragment_text_counts(*fragment, text)) sum += char_count(text);
      }
      characters += sum;
      longest = std::max(longest, sum);
    }
    EpubFinding f;
    f.number = number;
    f.rows = rows;
    f.columns = columns;
    f.section = index;
    f.title = title_context(book.sections[index]);
    // These limits are exclusive. A table of 60 by 30 has exactly 1800 cells and falls through to
    // the next test, which reports it as large for its 30 columns; 61 by 30 is too large.
    if (cells > 1800 || characters > 20000) {
      f.kind = K::TableTooLarge;
      f.characters = characters;
      out.push_back(std::move(f));
    } else if (rows >= 100 || columns >= 10 || longest > 600) {
      f.kind = K::TableLarge;
      f.longest_cell = longest;
      out.push_back(std::move(f));
    }
    return true;
  };
  for (; index < book.sections.size(); ++index) {
    const model::Section& s = book.sections[index];
    if (s.epigraph) w.inlines(s.epigraph->text);
    w.blocks(s.blocks);
  }
}

// Besides the visible wide and thin spaces this counts the zero-width space U+200B, the end of the
// range. The ordinary space and the no-break space U+00A0 are not counted.
std::uint64_t odd_spaces(std::string_view text) {
  std::uint64_t n = 0;
  for (const unicode::Utf8Char c : unicode::Utf8Chars(text)) {
    const char32_t cp = c.code_point;
    if (cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200B) || cp == 0x202F || cp == 0x205F || cp == 0x3000) ++n;
  }
  return n;
}

// Gives at most one finding for the whole book, with the total and the first section that has such
// a space. If section 1 has three and section 2 has four, the finding says 7 and points to section
// 1.
void space_walk(const model::Book& book, std::vector<EpubFinding>& out) {
  std::uint64_t total = 0;
  std::optional<std::size_t> noted;
  Walker w;
  w.on_text = [&](std::string_view text) { total += odd_spaces(text); };
  // The alternative text is a plain string and not an inline run, so the walker would not pass it
  // to on_text. The caption is left to the walker; adding it here would count it twice.
  w.on_image = [&](const Block::Image& im) { total += odd_spaces(im.alt); };
  w.on_cell = [&](const std::vector<Inline>& fragment) {
    if (fragment_text_counts(fragment, model::plain_text(fragment))) w.inlines(fragment);
  };
  for (std::size_t i = 0; i < book.sections.size(); ++i) {
    const model::Section& s = book.sections[i];
    // Comparing the total before and after a section shows whether anything in it counted,
    // whichever hook did the adding.
    const std::uint64_t before = total;
    if (s.title) total += odd_spaces(*s.title);
    if (s.epigraph) {
      w.inlines(s.epigraph->text);
      // Title and attribution are plain strings outside the walker's reach and have to be added by
      // hand.
      if (s.epigraph->attribution) total += odd_spaces(*s.epigraph->attribution);
    }
    w.blocks(s.blocks);
    if (total > before && !noted) noted = i;
  }
  if (noted) {
    EpubFinding f;
    f.kind = K::OddSpaces;
    f.count = total;
    f.section = *noted;
    f.title = title_context(book.sections[*noted]);
    out.push_back(std::move(f));
  }
}

const UnsafeSvg* find_unsafe(const EbookPictures& pictures, std::string_view id) {
  for (const UnsafeSvg& u : pictures.unsafe) {
    if (u.asset_id == id) return &u;
  }
  return nullptr;
}

// Checks the description at each place a picture stands, but the format only once for each asset.
// Only the blocks of the sections are walked, not the epigraphs.
void picture_walk(const model::Book& book, const EbookPictures& pictures, std::vector<EpubFinding>& out) {
  std::vector<std::string> seen;
  std::uint64_t svgs = 0;
  std::size_t index = 0;
  Walker w;
  w.on_image = [&](const Block::Image& im) {
    // White space at the ends doesn't count towards the length.
    const std::string_view alt = unicode::trim_white_space(im.alt);
    const std::uint64_t length = char_count(alt);
    const auto place = [&](EpubFinding& f) {
      f.asset = im.asset;
      f.section = index;
      f.title = title_context(book.sections[index]);
    };
    if (length > 140) {
      EpubFinding f;
      f.kind = K::AltTooLong;
      f.length = length;
      place(f);
      out.push_back(std::move(f));
    }
    // This has to come after the length check. A GIF placed twice with long descriptions then
    // gives two findings for the descriptions but one for the format.
    if (std::find(seen.begin(), seen.end(), im.asset) != seen.end()) return;
    seen.push_back(im.asset);
    const EbookAsset* asset = pictures.find(im.asset);
    // Null covers two cases: an SVG that was refused, which is reported with its reason, and any
    // other picture that isn't carried, which gets no finding from this walk.
    if (asset == nullptr) {
      if (const UnsafeSvg* unsafe = find_unsafe(pictures, im.asset)) {
        EpubFinding f;
        f.kind = K::SvgUnsafe;
        f.reason = unsafe->reason;
        place(f);
        out.push_back(std::move(f));
      }
      return;
    }
    const model::PictureKind kind = model::picture_kind(asset->bytes);
    if (!kind.accepted) return;
    if (kind.media_type == "image/svg+xml") {
      // Counts distinct SVG assets, not places, because repeats have returned above.
      ++svgs;
    } else if (kind.media_type == "image/gif" || kind.media_type == "image/webp") {
      EpubFinding f;
      f.kind = K::ImageFormat;
      f.format = kind.media_type == "image/gif" ? "GIF" : "WebP";
      place(f);
      out.push_back(std::move(f));
    }
  };
  for (; index < book.sections.size(); ++index) w.blocks(book.sections[index].blocks);
  // The limit is inclusive: 25 pass, 26 are reported. The finding concerns the book as a whole, so
  // it gets no section or title.
  if (svgs > 25) {
    EpubFinding f;
    f.kind = K::SvgMany;
    f.count = svgs;
    out.push_back(std::move(f));
  }
}

// Brings its own leading space, so that messages can put it straight after a number or name:
// "Table 3" becomes "Table 3 (in “Maps”)". Without a title it is empty and the sentence still
// reads well.
std::string place_phrase(const EpubFinding& f, bool first_in) {
  if (!f.title) return {};
  return std::string(first_in ? " (the first in \u201C" : " (in \u201C") + *f.title + "\u201D)";
}

}  // namespace

namespace {

// A cover that is unset, absent, refused or of an unaccepted kind ends the checks at once. For a
// usable cover the checks of format, file size, width and ratio are independent, so several
// findings can come together.
std::vector<EpubFinding> cover_findings(const model::Book& book, const EbookPictures& pictures) {
  std::vector<EpubFinding> out;
  const auto& cover = book.metadata.cover;
  if (!cover) {
    // Reports the missing cover with a default-constructed finding, so the default kind of
    // EpubFinding must remain NoCover.
    out.push_back({});
    return out;
  }
  EpubFinding base;
  base.asset = *cover;
  const EbookAsset* carried = pictures.find(*cover);
  if (carried == nullptr) {
    if (const UnsafeSvg* unsafe = find_unsafe(pictures, *cover)) {
      EpubFinding f = base;
      f.kind = K::CoverFormat;
      f.format = "SVG";
      // Pushed as a copy, so that `f` can be changed and used again for the second finding. A
      // refused SVG cover gets both: the format advice and the reason for the refusal.
      out.push_back(f);
      f.kind = K::SvgUnsafe;
      f.format = {};
      f.reason = unsafe->reason;
      out.push_back(std::move(f));
      return out;
    }
    base.kind = K::CoverMissing;
    out.push_back(base);
    return out;
  }
  const model::PictureKind kind = model::picture_kind(carried->bytes);
  if (!kind.accepted) {
    base.kind = K::CoverUnsupported;
    base.format = kind.refused_format;
    out.push_back(base);
    return out;
  }
  // Formats that are accepted but advised against. For other accepted kinds the name stays empty
  // and no finding is made.
  std::string_view format;
  if (kind.media_type == "image/gif") format = "GIF";
  else if (kind.media_type == "image/webp") format = "WebP";
  else if (kind.media_type == "image/svg+xml") format = "SVG";
  if (!format.empty()) {
    EpubFinding f = base;
    f.kind = K::CoverFormat;
    f.format = format;
    out.push_back(std::move(f));
  }
  // Measures the bytes as carried, after costly PNG chunks were dropped or the SVG was rewritten,
  // not those of the source file. Exactly 4,000,000 bytes pass.
  if (carried->bytes.size() > 4'000'000) {
    EpubFinding f = base;
    f.kind = K::CoverTooLarge;
    f.bytes = carried->bytes.size();
    out.push_back(std::move(f));
  }
  // The size comes from the asset's recorded fields. If either is absent or zero, both checks are
  // skipped, which also keeps the division below from a zero width.
  if (carried->asset->width_px && carried->asset->height_px && *carried->asset->width_px != 0 && *carried->asset->height_px != 0) {
    EpubFinding f = base;
    f.width = *carried->asset->width_px;
    f.height = *carried->asset->height_px;
    if (f.width < 1600) {
      f.kind = K::CoverTooSmall;
      out.push_back(f);
    }
    const float ratio = static_cast<float>(f.height) / static_cast<float>(f.width);
    // Both ends pass: 1600 by 2560 gives 1.6 and is fine. A cover of 1000 by 1000 is reported
    // twice, for its width and for its ratio of 1.0.
    if (ratio < 1.4f || ratio > 1.7f) {
      f.kind = K::CoverRatio;
      out.push_back(f);
    }
  }
  return out;
}

}  // namespace

// Prepares only the cover, so the other pictures cost nothing here. If the cover's id is not among
// the pictures, the list stays empty and the result is CoverMissing.
std::vector<EpubFinding> check_cover(const model::Book& book, const std::vector<model::Asset>& pictures) {
  std::vector<model::Asset> cover;
  if (book.metadata.cover) {
    if (const model::Asset* asset = find_asset(pictures, *book.metadata.cover)) cover.push_back(*asset);
  }
  return cover_findings(book, ebook_pictures(book, cover));
}

std::vector<EpubFinding> epub_preflight(const model::Book& book, const std::vector<model::Asset>& pictures) {
  return epub_preflight_from(book, ebook_pictures(book, pictures));
}

// For callers that already hold the prepared pictures. The findings come in a fixed order: cover,
// tables, spaces, pictures.
std::vector<EpubFinding> epub_preflight_from(const model::Book& book, const EbookPictures& pictures) {
  std::vector<EpubFinding> out = cover_findings(book, pictures);
  table_walk(book, out);
  space_walk(book, out);
  picture_walk(book, pictures, out);
  return out;
}

std::string_view epub_finding_code(const EpubFinding& f) {
  static constexpr std::string_view kCodes[] = {
      "EPUB_NO_COVER",       "EPUB_COVER_MISSING",   "EPUB_COVER_UNSUPPORTED", "EPUB_COVER_FORMAT",
      "EPUB_COVER_TOO_LARGE", "EPUB_COVER_TOO_SMALL", "EPUB_COVER_RATIO",       "EPUB_TABLE_TOO_LARGE",
      "EPUB_TABLE_LARGE",    "EPUB_ODD_SPACES",      "EPUB_IMAGE_FORMAT",      "EPUB_SVG_MANY",
      "EPUB_ALT_TOO_LONG",   "EPUB_SVG_UNSAFE"};
  // The kind's value is the index, so the codes must stand in the order of EpubFindingKind. A kind
  // added there without a code here would shift the codes or read past the end.
  return kCodes[static_cast<int>(f.kind)];
}

EpubSeverity epub_finding_severity(const EpubFinding& f) {
  return f.kind == K::TableLarge ? EpubSeverity::Info : EpubSeverity::Warning;
}

// Findings about the cover and the number of SVGs concern the whole book. For them `section` is
// not filled in and must not be shown as a place.
std::optional<std::size_t> epub_finding_section(const EpubFinding& f) {
  switch (f.kind) {
    case K::TableTooLarge:
    case K::TableLarge:
    case K::OddSpaces:
    case K::ImageFormat:
    case K::AltTooLong:
    case K::SvgUnsafe: return f.section;
    default: return std::nullopt;
  }
}

// Gives the numbers and names behind a message as key and value pairs. The fields given for a kind
// have to be those its check fills in. The section is not among them; epub_finding_section
// supplies it.
std::vector<std::pair<std::string_view, FindingFieldValue>> epub_finding_fields(const EpubFinding& f) {
  using V = FindingFieldValue;
  const V asset{f.asset};
  const V format{std::string(f.format)};
  switch (f.kind) {
    case K::NoCover: return {};
    case K::CoverMissing: return {{"asset", asset}};
    case K::CoverUnsupported:
    case K::CoverFormat: return {{"asset", asset}, {"format", format}};
    case K::CoverTooLarge: return {{"asset", asset}, {"bytes", V{f.bytes}}};
    case K::CoverTooSmall:
    case K::CoverRatio:
      return {{"asset", asset}, {"width", V{std::uint64_t{f.width}}}, {"height", V{std::uint64_t{f.height}}}};
    case K::TableTooLarge:
      return {{"number", V{f.number}}, {"rows", V{f.rows}}, {"columns", V{f.columns}}, {"characters", V{f.characters}}};
    case K::TableLarge:
      return {{"number", V{f.number}}, {"rows", V{f.rows}}, {"columns", V{f.columns}}, {"longest_cell", V{f.longest_cell}}};
    case K::OddSpaces:
    case K::SvgMany: return {{"count", V{f.count}}};
    case K::ImageFormat: return {{"asset", asset}, {"format", format}};
    case K::AltTooLong: return {{"asset", asset}, {"length", V{f.length}}};
    case K::SvgUnsafe: return {{"asset", asset}, {"reason", V{std::string(f.reason)}}};
  }
  return {};
}

// The limits named in the texts are repeated from the checks above, such as 1800 cells, 1600
// pixels and 140 characters, and must be changed together with them.
std::string epub_finding_message(const EpubFinding& f) {
  switch (f.kind) {
    case K::NoCover:
      return "The book has no cover image. Apple Books, Kobo and Tolino show the cover from the e-book file.";
    case K::CoverMissing:
      return fmt::format("The cover image `{}` is missing from the project, so the e-book has no cover.", f.asset);
    case K::CoverUnsupported:
      return fmt::format(
          "The cover image `{}` is in {} format, which e-books cannot use, so the e-book has no cover. Replace it "
          "with a JPEG or PNG.",
          f.asset, f.format);
    case K::CoverFormat:
      return fmt::format(
          "The cover image `{}` is in {} format. Use a JPEG or PNG; not every store accepts other formats.", f.asset,
          f.format);
    case K::CoverTooLarge: {
      // Rounded up, so that a size just over the limit never reads as the limit itself.
      const std::uint64_t tenths = f.bytes / 100'000 + (f.bytes % 100'000 != 0 ? 1 : 0);
      return fmt::format("The cover image `{}` is {}.{} MB. Keep it under {} MB, e.g. as a JPEG of quality 80\u201390.",
                         f.asset, tenths / 10, tenths % 10, 4);
    }
    case K::CoverTooSmall:
      return fmt::format(
          "The cover image `{}` is {} \u00D7 {} pixels. Stores recommend at least {} pixels wide (e.g. 1600 \u00D7 "
          "2560).",
          f.asset, f.width, f.height, 1600);
    case K::CoverRatio: {
      const float ratio = static_cast<float>(f.height) / static_cast<float>(f.width);
      return fmt::format(
          "The cover image `{}` is {} \u00D7 {} pixels, {:.2f} times as high as wide. Stores show covers about 1.5 "
          "to 1.6 times as high as wide (e.g. 1600 \u00D7 2560) and crop or pad others.",
          f.asset, f.width, f.height, ratio);
    }
    case K::TableTooLarge:
      return fmt::format(
          "Table {}{} has {} rows and {} columns, {} characters. Kindle does not show tables of more than {} cells "
          "or {} characters. Split the table in the manuscript.",
          f.number, place_phrase(f, false), f.rows, f.columns, f.characters, 1800, 20000);
    case K::TableLarge: {
      // Works out again which threshold of the table walk was passed, as the finding doesn't store
      // it. If the two places differed, the last branch could blame a cell of ordinary length.
      const bool big = f.rows >= 100 || f.columns >= 10;
      const bool long_cell = f.longest_cell > 600;
      std::string out = fmt::format("Table {}{}", f.number, place_phrase(f, false));
      if (big && long_cell) {
        out += fmt::format(" has {} rows and {} columns, its longest cell {} characters.", f.rows, f.columns,
                           f.longest_cell);
        out += fmt::format(" Amazon recommends tables of fewer than {} rows and {} columns", 100, 10);
        // The branches leave their last sentence without a full stop, since the common ending
        // below begins with one.
        out += fmt::format("{} no whole paragraphs in the cells", ", and");
      } else if (big) {
        out += fmt::format(" has {} rows and {} columns.", f.rows, f.columns);
        out += fmt::format(" Amazon recommends tables of fewer than {} rows and {} columns", 100, 10);
      } else {
        out += fmt::format(" has a cell of {} characters.", f.longest_cell);
        out += fmt::format("{} no whole paragraphs in the cells", " Amazon recommends");
      }
      return out + ". Consider splitting the table in the manuscript.";
    }
    case K::OddSpaces:
      return fmt::format(
          "The text has {} unusual space characters{} (such as thin or figure spaces) that Kindle does not show "
          "correctly. Replace them with ordinary spaces.",
          f.count, place_phrase(f, true));
    case K::ImageFormat:
      return fmt::format("The picture `{}`{} is in {} format. Kindle takes JPEG and PNG; convert it.", f.asset,
                         place_phrase(f, false), f.format);
    case K::SvgMany:
      return fmt::format("The book has {} SVG pictures. Kindle takes at most {}; convert the others to PNG or JPEG.",
                         f.count, 25);
    case K::AltTooLong:
      return fmt::format("The description of the picture `{}`{} has {} characters. Kindle asks for no more than {}.",
                         f.asset, place_phrase(f, false), f.length, 140);
    case K::SvgUnsafe:
      return fmt::format(
          "The SVG picture `{}`{} cannot go into the e-book safely ({}), so the e-book leaves it out. Save it again "
          "as plain SVG, or as PNG or JPEG.",
          f.asset, place_phrase(f, false), f.reason);
  }
  return {};
}

}  // namespace marrowleaf::epub
