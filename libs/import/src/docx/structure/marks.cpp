// Heading marks: styled headings first, then typed ones, then headings after page breaks, and
// last headings split into a bare label and a title line.
#include <algorithm>
#include <set>
#include <tuple>

#include "docx/structure/phases.h"
#include "docx/structure/tests.h"

namespace marrowleaf::import::docx {

namespace {

using model::SectionKind;

// Gives every paragraph record at most one heading code by running several passes over one marks
// vector, which runs parallel to the records and starts out all kNoMark. Marks from Word styles go
// in first. The typed pass then fills only gaps, and it follows stricter rules when styles have
// already marked something. A further pass for page breaks runs only in documents without styled
// marks. Splitting comes last because it needs the finished part and chapter marks: it may recode
// the paragraph after a heading as that heading's title line.
bool bare_label(const HeadingInfo& h) { return h.number && !h.title; }

bool styled_or_emphasised(const ParagraphInfo& t) {
  StyleRole r = t.item.role;
  return r == StyleRole::Title || r == StyleRole::Subtitle || r == StyleRole::Heading || t.centred || t.capitals ||
         t.strong || t.emphasis;
}

void styled_candidates(const std::vector<ParagraphInfo>& records, std::vector<HeadingMark>& marks) {
  bool any_heading = false;
  std::size_t titles = 0;
  for (const ParagraphInfo& p : records) {
    if (p.item.role == StyleRole::Heading) any_heading = true;
    if (p.item.role == StyleRole::Title) ++titles;
  }
  // Title-styled paragraphs stand in for headings only when no Heading style occurs and there are
  // at least two of them. A lone Title is left unmarked here.
  bool titles_as_headings = !any_heading && titles >= 2;
  std::vector<std::pair<std::size_t, int>> candidates;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const ParagraphInfo& p = records[i];
    if (p.text.empty() || is_typed_break(p)) continue;
    if (p.item.role == StyleRole::Heading) candidates.emplace_back(i, p.item.level);
    else if (p.item.role == StyleRole::Title && titles_as_headings) candidates.emplace_back(i, 0);
  }
  if (candidates.empty()) return;
  std::set<int> level_set;
  for (const auto& c : candidates) level_set.insert(c.second);
  std::vector<int> levels(level_set.begin(), level_set.end());
  std::optional<std::size_t> book_title;
  if (levels.size() >= 2) {
    std::size_t at_top = 0, at_second = 0;
    for (const auto& c : candidates) {
      if (c.second == levels[0]) ++at_top;
      if (c.second == levels[1]) ++at_second;
    }
    // The top level holds the book title when its one heading comes before all other candidates
    // and the next level occurs at least twice. Levels 1, 2, 2 give a book title and two chapters.
    // With levels 1, 2 the first heading stays a candidate and the part test below decides.
    if (at_top == 1 && candidates[0].second == levels[0] && at_second >= 2) {
      book_title = candidates[0].first;
      marks[candidates[0].first].code = kBookTitle;
      levels.erase(levels.begin());
    }
  }
  // Removing the book title's level still leaves one entry, because that branch needs two levels.
  int chapter_level = levels[0];
  bool parts = false;
  if (levels.size() >= 2) {
    std::size_t count = 0, followed = 0, numbered = 0;
    bool any_part = false;
    for (std::size_t k = 0; k < candidates.size(); ++k) {
      if (candidates[k].second != levels[0] || candidates[k].first == book_title) continue;
      ++count;
      HeadingInfo h = heading_of_paragraph(records[candidates[k].first]);
      if (h.kind == SectionKind::Part) any_part = true;
      if (h.kind == SectionKind::Chapter && h.number) ++numbered;
      // Looks for a second-level heading under this one, stopping at the next top-level heading so
      // that its children are not counted here.
      for (std::size_t m = k + 1; m < candidates.size() && candidates[m].second != levels[0]; ++m) {
        if (candidates[m].second == levels[1]) {
          ++followed;
          break;
        }
      }
    }
    // Without a heading that reads as a part, the top level is parts when more than half of its
    // headings have second-level ones below and at most half are numbered chapters. For 4
    // headings, 3 followed and 2 numbered pass (4 < 6, 4 >= 4), while 2 followed fail (4 < 4).
    parts = any_part || (count < 2 * followed && count >= 2 * numbered);
    if (parts) chapter_level = levels[1];
  }
  for (const auto& [i, level] : candidates) {
    if (book_title == i) continue;
    HeadingMark& m = marks[i];
    if (parts && level == levels[0]) m.code = kPartMark;
    else if (level > chapter_level) m.code = kSubHeading;
    else m.code = kChapterMark;
    // A part lies above the chapter level, so its difference is negative and is stored as 0. Level
    // 3 under chapters at level 2 is stored as 1.
    m.level = static_cast<std::uint8_t>(std::max(0, level - chapter_level));
  }
}

// Marks headings typed without a style. The test depends on whether styles marked anything before
// the loop began and on whether the last heading was a table of contents, whose entries look like
// headings themselves.
void typed_headings(const std::vector<ParagraphInfo>& records, std::uint64_t gap, std::vector<HeadingMark>& marks) {
  bool styled = std::any_of(marks.begin(), marks.end(), [](const HeadingMark& m) { return m.code != kNoMark; });
  bool contents = false;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const ParagraphInfo& r = records[i];
    if (marks[i].code == kPartMark || marks[i].code == kChapterMark) {
      contents = heading_of_paragraph(r).kind == SectionKind::TableOfContents;
      continue;
    }
    if (marks[i].code != kNoMark || r.item.role != StyleRole::None || r.item.hint != StyleHint::None ||
        !is_heading_like(r))
      continue;
    HeadingInfo h = heading_of_paragraph(r);
    bool special = h.kind != SectionKind::Chapter || h.number.has_value();
    // A line stands apart after a page break, when it is large, or with at least three blank lines
    // more than gap: with a gap of 1, that means 4.
    bool apart = r.page_break || r.blank_before >= gap + 3 || r.large;
    bool emphasised = r.centred || r.capitals || r.strong;
    if (!emphasised) emphasised = r.large;
    bool mark = false;
    if (styled) {
      mark = r.page_break && special;
    } else if (!contents) {
      if (special) {
        mark = true;
      } else if (emphasised && apart && i + 1 < records.size()) {
        // An unnumbered, emphasised line becomes a chapter only if body text follows before
        // another heading or a page break. Centred lines, empty lines and author lines are passed
        // over. Reaching the end of the records leaves it unmarked.
        for (std::size_t j = i + 1; j < records.size(); ++j) {
          const ParagraphInfo& n = records[j];
          HeadingInfo nh = heading_of_paragraph(n);
          if (nh.kind != SectionKind::Chapter || nh.number) break;
          if (is_heading_like(n) && (n.large || n.strong || n.capitals)) break;
          if (n.page_break) break;
          if (n.centred || n.text.empty() || parse_author_line(n.text)) continue;
          mark = true;
          break;
        }
      }
    } else if (apart) {
      mark = special || emphasised;
    } else {
      // Inside a contents list, an entry is usually followed by another short one, so a line that
      // does not stand apart needs a paragraph of more than 80 characters after it to count as a
      // heading.
      mark = i + 1 < records.size() && !records[i + 1].page_break && char_count(records[i + 1].text) > 80 &&
             (special || emphasised);
    }
    if (mark) {
      marks[i].code = kChapterMark;
      contents = h.kind == SectionKind::TableOfContents;
    }
  }
}

void headings_after_page_breaks(const std::vector<ParagraphInfo>& records, std::vector<HeadingMark>& marks) {
  std::size_t n = 0, s = 0;
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (marks[i].code != kChapterMark) continue;
    ++n;
    if (records[i].page_break) ++s;
  }
  // Page breaks count as the chapter habit only if at least two chapters, and more than half of
  // them, start on a new page: 3 of 5 is enough, 2 of 4 is not.
  if (!(s >= 2 && 2 * s > n)) return;
  for (std::size_t i = 0; i + 1 < records.size(); ++i) {
    const ParagraphInfo& r = records[i];
    if (marks[i].code == kNoMark && r.page_break && r.item.role == StyleRole::None && r.item.hint == StyleHint::None &&
        is_heading_like(r) && is_unquoted_statement(r.text) && !records[i + 1].page_break &&
        char_count(records[i + 1].text) >= 81)
      marks[i].code = kChapterMark;
  }
}

// Decides in three steps whether the line after a label is its title: each heading is judged
// alone, headings of the same look then vote so that they are treated alike, and the surviving
// flags are written to the marks.
void split_headings(const std::vector<ParagraphInfo>& records, std::vector<HeadingMark>& marks) {
  std::vector<std::size_t> heads;
  std::vector<bool> flags;
  // The last record is left out, so every index kept in heads has a following record for the later
  // steps to read. Entry k of flags belongs to entry k of heads.
  for (std::size_t i = 0; i + 1 < records.size(); ++i) {
    if (marks[i].code != kPartMark && marks[i].code != kChapterMark) continue;
    const ParagraphInfo& H = records[i];
    const ParagraphInfo& T = records[i + 1];
    bool flag = false;
    HeadingInfo th;
    if (bare_label(heading_of_paragraph(H)) && paragraph_lines(H.item.runs).size() <= 1 && !T.page_break &&
        is_heading_like(T) && (th = heading_of_paragraph(T), th.kind == SectionKind::Chapter && !th.number) &&
        !(T.text.starts_with("\u2013") || T.text.starts_with("\u2014") || T.text.starts_with("-"))) {
      bool go = styled_or_emphasised(T) || T.large;
      // A next line without emphasis is a title only if the label is just as plain and of the same
      // size, and a long paragraph comes after it. Otherwise it could be the first line of the
      // text.
      if (!go) {
        go = H.item.role == StyleRole::None && !H.strong && !H.centred && !H.emphasis && H.size == T.size &&
             is_short_heading_line(T) && next_is_long_paragraph(records, i + 1);
      }
      if (go) flag = !followed_by_dateline(records, marks, i) && !opens_part(records, marks, i);
    }
    heads.push_back(i);
    flags.push_back(flag);
  }
  using Shape = std::tuple<std::uint8_t, std::optional<std::string>, StyleRole, int, bool, bool, bool, bool,
                           std::optional<std::uint16_t>, std::optional<std::string>, StyleRole, int, bool, bool, bool,
                           bool, std::optional<std::uint16_t>>;
  auto shape = [&](std::size_t i) {
    const ParagraphInfo& H = records[i];
    const ParagraphInfo& T = records[i + 1];
    return Shape{marks[i].code, H.item.style_id, H.item.role,
                 H.item.role == StyleRole::Heading ? H.item.level : -1, H.centred, H.capitals, H.strong, H.emphasis,
                 H.size, T.item.style_id, T.item.role, T.item.role == StyleRole::Heading ? T.item.level : -1,
                 T.centred, T.capitals, T.strong, T.emphasis, T.size};
  };
  std::vector<std::pair<Shape, std::vector<std::size_t>>> groups;
  for (std::size_t k = 0; k < heads.size(); ++k) {
    Shape s = shape(heads[k]);
    auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == s; });
    if (it == groups.end()) groups.push_back({s, {k}});
    else it->second.push_back(k);
  }
  for (const auto& [s, members] : groups) {
    // A heading with a unique look has no one to vote with and keeps its own flag.
    if (members.size() < 2) continue;
    std::size_t d = 0, f = 0;
    for (std::size_t k : members) {
      if (followed_by_dateline(records, marks, heads[k])) ++d;
      if (flags[k]) ++f;
    }
    // The group drops its titles if at least half of its headings are followed by datelines or
    // fewer than half are flagged. Of 5 members, 3 datelines or only 2 flags clear them all; of 4
    // members, 2 flags are enough to keep them.
    if (2 * d >= members.size() || 2 * f < members.size()) {
      for (std::size_t k : members) flags[k] = false;
    } else {
      for (std::size_t k : members) {
        if (flags[k]) continue;
        const ParagraphInfo& T = records[heads[k] + 1];
        flags[k] = styled_or_emphasised(T) ? true : T.large;
      }
    }
  }
  for (std::size_t k = 0; k < heads.size(); ++k) {
    // The part test is repeated because the vote can raise flags on headings that had failed it.
    if (flags[k] && !opens_part(records, marks, heads[k])) marks[heads[k] + 1].code = kTitleLine;
  }
}

}  // namespace

std::vector<HeadingMark> detect_headings(const std::vector<ParagraphInfo>& records, std::uint64_t gap) {
  std::vector<HeadingMark> marks(records.size());
  styled_candidates(records, marks);
  // Read before the typed pass, whose own chapter marks would otherwise look like styled ones and
  // switch off the page-break pass.
  bool styled = std::any_of(marks.begin(), marks.end(), [](const HeadingMark& m) { return m.code != kNoMark; });
  typed_headings(records, gap, marks);
  if (!styled) headings_after_page_breaks(records, marks);
  split_headings(records, marks);
  return marks;
}

}  // namespace marrowleaf::import::docx
