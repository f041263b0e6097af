// The front matter before the first part or chapter heading, page by page: title pages (styled
// or typed) go to the book's details, copyright, dedication and epigraph pages become sections,
// and other text an untitled section with a warning.
#include <algorithm>

#include "docx/structure/blocks.h"
#include "docx/structure/phases.h"
#include "docx/structure/tests.h"
#include "import/line_tests.h"
#include "unicode_text.h"

namespace marrowleaf::import::docx {

namespace {

// Later: an author line after the first, naming someone else; Repeated: one naming the author
// again (a contact line in capitals, say), which loses nothing.
enum class AuthorLine { No, Taken, Later, Repeated };

// The name an author line gives: after "by" or "von", or the whole line when it is the
// document's creator.
std::optional<std::string> author_name(const std::string& line, const std::optional<std::string>& creator) {
  std::optional<std::string> name = parse_author_line(line);
  if (!name && creator && !text::trim_white_space(*creator).empty() && same_words(*creator, line)) name = line;
  return name;
}

AuthorLine take_author_line(TitleCandidates& c, const std::string& line, const std::optional<std::string>& creator) {
  std::optional<std::string> name = author_name(line, creator);
  if (!name) return AuthorLine::No;
  if (!c.page_author.empty()) return same_words(c.page_author, *name) ? AuthorLine::Repeated : AuthorLine::Later;
  c.page_author = *name;
  return AuthorLine::Taken;
}

bool copyright_sign(const std::string& t) {
  std::string lower = text::lower_case(t);
  return lower.find("\u00A9") != std::string::npos || lower.starts_with("copyright") ||
         lower.find("isbn") != std::string::npos || lower.find("all rights reserved") != std::string::npos ||
         lower.find("alle rechte vorbehalten") != std::string::npos;
}

bool copyright_line(const std::string& t) {
  return t.find("\u00A9") != std::string::npos || text::lower_case(t).starts_with("copyright");
}

void name_unused(TitleCandidates& c, const std::string& t) {
  if (!t.empty() && !is_meta_line(t)) c.not_in_book.push_back(t);
}

void replace_title_page(StructureState& s, std::uint64_t location) {
  if (s.candidates.replaced) return;
  s.candidates.replaced = true;
  s.candidates.replaced_at = location;
}

void styled_title_page(StructureState& s, std::size_t a, std::size_t b) {
  TitleCandidates& c = s.candidates;
  for (std::size_t i = a; i < b; ++i) {
    const ParagraphInfo& r = s.records[i];
    auto fill = [&](std::string& slot) {
      if (slot.empty()) slot = r.text;
      else name_unused(c, r.text);
    };
    if (r.item.role == StyleRole::Title) fill(c.styled_title);
    else if (r.item.role == StyleRole::Subtitle) fill(c.subtitle);
    else if (s.marks[i].code == kBookTitle) fill(c.heading_title);
    else if (r.item.table) {
      for (const std::string& line : table_row_lines(*r.item.table)) name_unused(c, line);
    } else {
      AuthorLine author = take_author_line(c, r.text, s.core_creator);
      if (author == AuthorLine::No || author == AuthorLine::Later) name_unused(c, r.text);
    }
  }
  replace_title_page(s, s.records[a].item.paragraph);
}

bool typed_title_page(StructureState& s, std::size_t a, std::size_t b) {
  const auto& recs = s.records;
  const std::size_t n = b - a;
  for (std::size_t i = a; i < b; ++i) {
    if (recs[i].item.rule && recs[i].text.empty()) continue;  // a line drawn across the page
    std::size_t count = char_count(recs[i].text);
    if (count < 1 || count > 80) return false;
  }
  auto author_line = [&](std::size_t i) { return parse_author_line(recs[i].text).has_value(); };
  std::size_t first = n;
  for (std::size_t k = 0; k < n; ++k) {
    if (recs[a + k].centred || author_line(a + k)) {
      first = k;
      break;
    }
  }
  std::size_t begin = 0, end = n;
  if (first > 0 && first < n) {
    for (std::size_t k = 0; k < first; ++k) {
      if (is_meta_line(recs[a + k].text)) {
        begin = first;
        break;
      }
    }
  }
  std::size_t t = 0;
  for (std::size_t k = end; k > begin; --k) {
    if (recs[a + k - 1].centred || author_line(a + k - 1)) break;
    ++t;
  }
  if (t < n) {
    for (std::size_t k = end - t; k < end; ++k) {
      if (is_meta_line(recs[a + k].text)) {
        end -= t;
        break;
      }
    }
  }
  std::size_t length = end - begin;
  if (length < 1 || length > 6) return false;
  bool marked = false;
  for (std::size_t k = begin; k < end; ++k) {
    const ParagraphInfo& r = recs[a + k];
    if (r.centred || r.capitals || author_line(a + k)) marked = true;
  }
  if (!marked) return false;

  TitleCandidates& c = s.candidates;
  struct Unused {
    std::size_t position;
    std::string text;
    bool other;  // one of the block's other lines, a subtitle candidate
  };
  std::vector<Unused> unused;
  bool author_in_block = false;
  // The block's own records first, so that its by-line is the author even when a contact line
  // above it repeats the name; the records outside the block only afterwards.
  auto offer = [&](std::size_t k, bool inside) {
    const std::string& line = recs[a + k].text;
    AuthorLine author = take_author_line(c, line, s.core_creator);
    if (author != AuthorLine::No) {
      if (inside) author_in_block = true;
      if (author == AuthorLine::Later) unused.push_back({k, line, false});
      return;
    }
    if (inside && c.page_title.empty()) {
      c.page_title = line;
    } else {
      unused.push_back({k, line, inside});
    }
  };
  for (std::size_t k = begin; k < end; ++k) offer(k, true);
  for (std::size_t k = 0; k < n; ++k) {
    if (k < begin || k >= end) offer(k, false);
  }
  std::stable_sort(unused.begin(), unused.end(),
                   [](const Unused& x, const Unused& y) { return x.position < y.position; });
  if (c.subtitle.empty()) {
    std::size_t others = 0;
    for (const Unused& u : unused) others += u.other ? 1 : 0;
    bool creator = s.core_creator && !text::trim_white_space(*s.core_creator).empty();
    bool any_author = author_in_block || creator;
    if ((any_author && others >= 1) || (!any_author && others >= 2)) {
      auto it = std::find_if(unused.begin(), unused.end(), [](const Unused& u) { return u.other && !is_meta_line(u.text); });
      if (it != unused.end()) {
        c.subtitle = it->text;
        c.subtitle_from_page = true;
        unused.erase(it);
      }
    }
  }
  for (const Unused& u : unused) name_unused(c, u.text);
  replace_title_page(s, recs[a].item.paragraph);
  return true;
}

void warn_title_page_replaced(StructureState& s) {
  const TitleCandidates& c = s.candidates;
  if (!c.replaced) return;
  ImportWarning w;
  w.kind = WarningKind::TitlePageReplaced;
  w.location = c.replaced_at;
  w.message = "The manuscript's title page was replaced by one generated from the book's title and author.";
  if (c.subtitle_from_page && !c.subtitle.empty()) w.message += " \u201C" + c.subtitle + "\u201D became the subtitle.";
  if (!c.not_in_book.empty()) {
    w.message += " Not in the book: ";
    for (std::size_t i = 0; i < c.not_in_book.size(); ++i) {
      w.message += (i ? ", " : "") + std::string("\u201C") + c.not_in_book[i] + "\u201D";
    }
    w.message += ".";
  }
  s.warnings.push_back(std::move(w));
}

// A line a title page is made of: Title- or Subtitle-styled, or short and centred, in capitals or
// naming the author.
bool title_page_line(const StructureState& s, const ParagraphInfo& r) {
  if (r.item.role == StyleRole::Title || r.item.role == StyleRole::Subtitle) return true;
  if (r.item.table || r.has_picture()) return false;
  const std::size_t count = char_count(r.text);
  return count >= 1 && count <= 80 && (r.centred || r.capitals || author_name(r.text, s.core_creator));
}

// The end of the page that holds record a: the next record that starts a new page.
std::size_t page_end(const StructureState& s, std::size_t a, std::size_t limit) {
  std::size_t b = a + 1;
  while (b < limit && !s.records[b].page_break) ++b;
  return b;
}

// A page ending at b is closed when a page break follows it, before further text or at the end.
bool closed_page(const StructureState& s, std::size_t b) {
  return b < s.records.size() || s.break_after_last;
}

void keep_copyright_page(StructureState& s, std::size_t a, std::size_t b) {
  const auto& recs = s.records;
  if (s.candidates.copyright.empty()) {
    for (std::size_t i = a; i < b; ++i) {
      if (copyright_line(recs[i].text)) {
        s.candidates.copyright = recs[i].text;
        break;
      }
    }
  }
  push_section(s.sections, s.starts, s.notes, recs[a].item.paragraph, model::SectionKind::Copyright,
               paragraphs_to_blocks(recs, s.marks, a, b, s.gap, false, s.notes));
}

bool copyright_page(const StructureState& s, std::size_t a, std::size_t b) {
  for (std::size_t i = a; i < b; ++i) {
    if (copyright_sign(s.records[i].text)) return true;
  }
  return false;
}

std::size_t page_characters(const StructureState& s, std::size_t a, std::size_t b) {
  std::size_t total = 0;
  for (std::size_t i = a; i < b; ++i) total += char_count(s.records[i].text);
  return total;
}

// What a page that is neither a title page nor a copyright page reads as.
struct PageReading {
  enum class Kind { Dedication, Epigraph, Other } kind = Kind::Other;
  std::optional<std::string> attribution;
  std::size_t body_end = 0;  // the records before the attribution line
};

PageReading read_page(const StructureState& s, std::size_t a, std::size_t b) {
  const auto& recs = s.records;
  PageReading out;
  out.body_end = b;
  if (b - a > 1 && char_count(recs[b - 1].text) <= 80) {
    if (auto dash = starts_with_dash(recs[b - 1].text)) {
      out.attribution = std::string(*dash);
      out.body_end = b - 1;
    }
  }
  bool dedication_styled = true, epigraph_styled = true, quoted = true;
  for (std::size_t i = a; i < b; ++i) {
    if (recs[i].item.hint != StyleHint::Dedication || recs[i].has_picture()) dedication_styled = false;
  }
  for (std::size_t i = a; i < out.body_end; ++i) {
    const ParagraphInfo& r = recs[i];
    if (r.item.hint != StyleHint::Epigraph || r.has_picture()) epigraph_styled = false;
    if (r.has_picture() || !(r.centred || r.emphasis || r.item.role == StyleRole::Quotation)) quoted = false;
  }
  using Kind = PageReading::Kind;
  if (epigraph_styled) out.kind = dedication_styled ? Kind::Dedication : Kind::Epigraph;
  else if (dedication_styled) out.kind = Kind::Dedication;
  else if (page_characters(s, a, b) < 601 && out.body_end - a < 5) {
    if (quoted) out.kind = is_dedication_line(recs[a].text) ? Kind::Dedication : Kind::Epigraph;
  }
  return out;
}

void keep_dedication_page(StructureState& s, std::size_t a, std::size_t b) {
  push_section(s.sections, s.starts, s.notes, s.records[a].item.paragraph, model::SectionKind::Dedication,
               paragraphs_to_blocks(s.records, s.marks, a, b, s.gap, false, s.notes));
}

// The first page of a manuscript without chapter headings as a title page: only when a page
// break closes it, as short lines that open the text are the text; styled, it must hold nothing
// but title page lines.
bool first_page_title_page(StructureState& s) {
  const auto& recs = s.records;
  constexpr std::size_t kTitlePageLines = 6;
  const std::size_t end = page_end(s, 0, recs.size());
  if (!closed_page(s, end)) return false;
  bool styled = false, title_lines = end <= kTitlePageLines;
  for (std::size_t i = 0; i < end && title_lines; ++i) {
    styled = styled || recs[i].item.role == StyleRole::Title || recs[i].item.role == StyleRole::Subtitle;
    title_lines = title_page_line(s, recs[i]);
  }
  if (styled) {
    if (!title_lines) return false;
    styled_title_page(s, 0, end);
    return true;
  }
  return typed_title_page(s, 0, end);
}

// The styled lines a manuscript without chapter headings opens with (Title, Subtitle) and the
// author lines among them: the title page's, whatever follows them, and so are short centred
// lines between them on its first page. Gives the record after them.
std::size_t styled_title_run(StructureState& s) {
  const auto& recs = s.records;
  TitleCandidates& c = s.candidates;
  auto closes = [&](std::size_t i) {
    const StyleRole role = recs[i].item.role;
    return role == StyleRole::Title || role == StyleRole::Subtitle || author_name(recs[i].text, s.core_creator);
  };
  std::size_t i = 0;
  for (; i < recs.size(); ++i) {
    const StyleRole role = recs[i].item.role;
    if (role == StyleRole::Subtitle) {
      if (c.subtitle.empty()) c.subtitle = recs[i].text;
    } else if (role == StyleRole::Title) {
      if (c.styled_title.empty()) c.styled_title = recs[i].text;
    } else if (i == 0) {
      break;
    } else if (author_name(recs[i].text, s.core_creator)) {
      if (take_author_line(c, recs[i].text, s.core_creator) == AuthorLine::Later) break;
    } else {
      std::size_t j = i;
      while (j < recs.size() && !recs[j].page_break && title_page_line(s, recs[j]) && !closes(j)) ++j;
      if (j == recs.size() || recs[j].page_break || !closes(j)) break;
      for (; i < j; ++i) name_unused(c, recs[i].text);
      replace_title_page(s, recs[0].item.paragraph);
      --i;
    }
  }
  return i;
}

}  // namespace

std::size_t take_front_pages(StructureState& s) {
  const auto& recs = s.records;
  std::size_t a = first_page_title_page(s) ? page_end(s, 0, recs.size()) : styled_title_run(s);
  // Copyright and dedication pages after it, each from a page's start: lines under the styled
  // title without a page break between are the text. A page that runs to the end of the text is
  // taken for a copyright page only when it is as short as a dedication, so that a story that
  // ends in its copyright line stays a story.
  while (a < recs.size() && (a == 0 || recs[a].page_break)) {
    const std::size_t b = page_end(s, a, recs.size());
    if (copyright_page(s, a, b)) {
      if (!closed_page(s, b) && page_characters(s, a, b) > 600) break;
      keep_copyright_page(s, a, b);
    } else if (read_page(s, a, b).kind == PageReading::Kind::Dedication) {
      keep_dedication_page(s, a, b);
    } else {
      break;
    }
    a = b;
  }
  warn_title_page_replaced(s);
  return a;
}

void classify_front_pages(StructureState& s, std::size_t first_heading) {
  s.notes.description = "before the first heading";
  bool previous_other = false;
  std::size_t a = 0;
  std::size_t page = 0;
  while (a < first_heading) {
    const std::size_t b = page_end(s, a, first_heading);
    const auto& recs = s.records;
    auto blocks = [&]() { return paragraphs_to_blocks(recs, s.marks, a, b, s.gap, false, s.notes); };
    const std::uint64_t location = recs[a].item.paragraph;
    bool styled = false;
    for (std::size_t i = a; i < b; ++i) {
      if (recs[i].item.role == StyleRole::Title || recs[i].item.role == StyleRole::Subtitle ||
          s.marks[i].code == kBookTitle)
        styled = true;
    }
    if (styled) {
      styled_title_page(s, a, b);
      previous_other = false;
    } else if (copyright_page(s, a, b)) {
      keep_copyright_page(s, a, b);
      previous_other = false;
    } else if (page == 0 && typed_title_page(s, a, b)) {
      previous_other = false;
    } else {
      const PageReading reading = read_page(s, a, b);
      if (reading.kind == PageReading::Kind::Dedication) {
        keep_dedication_page(s, a, b);
        previous_other = false;
      } else if (reading.kind == PageReading::Kind::Epigraph) {
        if (reading.attribution) {
          std::uint64_t index =
              push_section(s.sections, s.starts, s.notes, location, model::SectionKind::Epigraph, {});
          s.sections[index].epigraph = build_epigraph(recs, a, reading.body_end, reading.attribution);
        } else {
          push_section(s.sections, s.starts, s.notes, location, model::SectionKind::Epigraph, blocks());
        }
        previous_other = false;
      } else {
        std::vector<model::Block> built = blocks();
        if (s.sections.empty() || !previous_other) {
          std::uint64_t index =
              push_section(s.sections, s.starts, s.notes, location, model::SectionKind::Other, std::move(built));
          ImportWarning w;
          w.kind = WarningKind::TextBeforeFirstChapter;
          w.location = location;
          w.section = index;
          w.message = "Paragraph " + std::to_string(location) +
                      ": text before the first chapter was kept as an untitled section. Check whether it belongs "
                      "in the book.";
          s.warnings.push_back(std::move(w));
        } else {
          model::Section& last = s.sections.back();
          std::uint64_t offset = last.blocks.size();
          last.blocks.insert(last.blocks.end(), std::make_move_iterator(built.begin()),
                             std::make_move_iterator(built.end()));
          file_scene_break_notes(s.notes, s.sections.size() - 1, offset);
        }
        previous_other = true;
      }
    }
    a = b;
    ++page;
  }
  warn_title_page_replaced(s);
}

}  // namespace marrowleaf::import::docx
