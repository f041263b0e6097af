// Sections from part and chapter headings: kind, title and numbering from the heading, a short
// quotation at the top as the chapter's epigraph, a contents heading dropped with its body; and
// the whole text as one chapter when no heading was found.
#include "docx/structure/blocks.h"
#include "docx/structure/phases.h"
#include "docx/structure/tests.h"
#include "import/line_tests.h"

namespace marrowleaf::import::docx {

namespace {

using model::SectionKind;

// The separator stands only between parts: "Part One" and "The Sea" with ": " give "Part One: The
// Sea".
std::string join(const std::vector<std::string>& parts, const char* separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? separator : "") + parts[i];
  return out;
}

// Any one sign is enough, but an indent must reach 567 on both sides; a left indent alone doesn't
// count.
bool quote_like(const ParagraphInfo& r) {
  return (r.item.left >= 567 && r.item.right >= 567) || r.item.role == StyleRole::Quotation || r.centred ||
         r.emphasis;
}

// The gap of a chapter when most of its paragraphs share it, else the book's.
std::uint64_t chapter_gap(const std::vector<ParagraphInfo>& records, std::size_t begin, std::size_t end,
                          std::uint64_t typical) {
  std::uint64_t buckets[8] = {};
  std::uint64_t n = 0;
  for (std::size_t i = begin; i < end; ++i) {
    // Records at a page start have their gap forced to 0 and would distort the count.
    if (records[i].page_break) continue;
    ++buckets[std::min<std::uint64_t>(records[i].blank_before, 7)];
    ++n;
  }
  std::size_t m = 0;
  for (std::size_t b = 1; b < 8; ++b) {
    if (buckets[b] > buckets[m]) m = b;
  }
  std::uint64_t c = buckets[m];
  // The chapter's own gap needs more than half of the counted records and at least three: 5 of 8
  // will do, 2 of 3 won't. An empty range falls back to the book's gap.
  return 2 * c > n && c >= 3 ? m : typical;
}

}  // namespace

void one_chapter_fallback(StructureState& s) {
  const auto& recs = s.records;
  if (recs.empty()) return;
  const std::size_t start = take_front_pages(s);
  // Front pages may use up all the records; then no chapter is made, but the warning below is
  // still given.
  if (start < recs.size()) {
    s.notes.description.clear();
    auto blocks = paragraphs_to_blocks(recs, s.marks, start, recs.size(), s.gap, true, s.notes);
    std::uint64_t index = push_section(s.sections, s.starts, s.notes, recs[start].item.paragraph,
                                       SectionKind::Chapter, std::move(blocks));
    s.sections[index].numbering = model::Numbering::automatic();
  }
  ImportWarning w;
  w.kind = WarningKind::NoChapters;
  w.message = "No chapter headings were found, so the whole text is one chapter. Use the Heading 1 style for chapter "
              "titles in Word.";
  s.warnings.push_back(std::move(w));
}

// Each section runs from its heading to the next one or to the end of the records. Whatever
// precedes the first heading is not touched here.
void build_chapter_sections(StructureState& s) {
  const auto& recs = s.records;
  std::vector<std::size_t> heads;
  for (std::size_t i = 0; i < recs.size(); ++i) {
    if (s.marks[i].code == kPartMark || s.marks[i].code == kChapterMark) heads.push_back(i);
  }
  for (std::size_t k = 0; k < heads.size(); ++k) {
    const std::size_t h = heads[k];
    const std::size_t range_end = k + 1 < heads.size() ? heads[k + 1] : recs.size();
    const ParagraphInfo& H = recs[h];
    std::optional<std::string> title_line;
    std::size_t body = h + 1;
    // The range check keeps the title line within this section and the index within the records.
    if (h + 1 < range_end && s.marks[h + 1].code == kTitleLine) {
      title_line = recs[h + 1].text;
      body = h + 2;
    }
    HeadingInfo reading = heading_of_paragraph(H);
    std::vector<std::string> lines = paragraph_lines(H.item.runs);
    SectionKind kind;
    std::optional<std::string> title;
    model::Numbering numbering = model::Numbering::none();
    // A part mark turns a plain chapter reading into a part, but leaves other kinds, such as a
    // contents heading, as they were read.
    if (reading.kind == SectionKind::Part || (reading.kind == SectionKind::Chapter && s.marks[h].code == kPartMark)) {
      kind = SectionKind::Part;
      std::string t = join(lines, ": ");
      if (title_line) t += ": " + *title_line;
      title = t;
    } else {
      kind = reading.kind;
      // Only chapters are numbered: with the number typed in the heading, or else automatically.
      // Other kinds keep none, even when a number was read.
      if (reading.number) {
        if (kind == SectionKind::Chapter) numbering = model::Numbering::explicit_number(*reading.number);
      } else if (kind == SectionKind::Chapter) {
        numbering = model::Numbering::automatic();
      }
      title = title_line ? title_line : reading.title;
    }
    // Skipping here, before any blocks are built, is what drops the body along with the heading.
    // The location of contents found earlier is kept.
    if (kind == SectionKind::TableOfContents) {
      if (!s.contents_seen) {
        s.contents_seen = true;
        s.contents_location = H.item.paragraph;
      }
      continue;
    }
    // The epigraph at the top of the body.
    std::optional<model::Epigraph> epigraph;
    std::size_t hinted = 0;
    while (body + hinted < range_end && recs[body + hinted].item.hint == StyleHint::Epigraph) ++hinted;
    const std::size_t body_length = range_end > body ? range_end - body : 0;
    std::size_t total = 0;
    std::size_t i = 0;
    bool ended = false;
    // Looks for quotation-like records closed by a dash line. A page break is accepted only before
    // the first of them, and a marked heading, list, picture or typed break ends the search.
    for (; i < body_length; ++i) {
      const ParagraphInfo& r = recs[body + i];
      if (s.marks[body + i].code != kNoMark) break;
      if (i > 0 && (r.page_break || !quote_like(r))) break;
      if (i == 0 && !quote_like(r)) break;
      if (r.item.list != ListKind::None || r.has_picture() || r.is_typed_break()) break;
      total += char_count(r.text);
      // Records beyond the leading epigraph-styled ones are held to five in all, the dash line
      // included, and 600 characters, so a long italic or centred opening stays text.
      if (hinted <= i && (i > 4 || total > 600)) break;
      // A dash on the very first record has no quotation above it and can't be an attribution.
      if (i > 0) {
        if (auto dash = starts_with_dash(r.text)) {
          epigraph = build_epigraph(recs, body, body + i, std::string(*dash));
          // Moves past the attribution: with the body at 10 and the dash line at 12, records 10
          // and 11 are the quotation and the text starts at 13.
          body = body + i + 1;
          ended = true;
          break;
        }
      }
    }
    // Without an attribution only the epigraph style counts: either the whole body has it, leaving
    // the section no text, or the search stopped right after the styled records. Otherwise
    // everything stays in the body.
    if (!ended) {
      if (i == body_length) {
        if (hinted == body_length && body_length > 0) {
          epigraph = build_epigraph(recs, body, range_end, std::nullopt);
          body = range_end;
        }
      } else if (hinted > 0 && i == hinted) {
        epigraph = build_epigraph(recs, body, body + hinted, std::nullopt);
        body += hinted;
      }
    }
    s.notes.description = "under the heading \u201C" + join(lines, " ") + "\u201D";
    std::size_t begin = std::min(body, range_end);
    // Measured after the epigraph is taken off, so its spacing doesn't affect the chapter's gap.
    std::uint64_t gap = chapter_gap(recs, begin, range_end, s.gap);
    auto blocks = paragraphs_to_blocks(recs, s.marks, begin, range_end, gap, true, s.notes);
    std::uint64_t index = push_section(s.sections, s.starts, s.notes, H.item.paragraph, kind, std::move(blocks));
    // The reference holds only until the next section is pushed, so the remaining fields are
    // filled in at once.
    model::Section& section = s.sections[index];
    section.title = title;
    section.numbering = numbering;
    section.epigraph = std::move(epigraph);
  }
}

}  // namespace marrowleaf::import::docx
