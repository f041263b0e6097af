// The structure builder's phases in their order: records, body size, typical gap, heading
// marks, end mark, front matter, chapters, closing warnings, title, author, language.
#include "docx/structure/build.h"

#include <algorithm>
#include <unordered_map>

#include "docx/inline_runs.h"
#include "docx/structure/phases.h"
#include "docx/structure/tests.h"
#include "import/line_tests.h"
#include "import/markdown.h"
#include "model/lang.h"
#include "unicode_text.h"

namespace marrowleaf::import::docx {

namespace {

// A paragraph without runs is blank, and breaks alone leave it blank. A table is not, nor is a
// paragraph with a run that holds neither text nor a break, so such content still becomes a
// record.
bool is_blank_story_paragraph(const StoryItem& item) {
  if (item.table) return false;
  for (const RunItem& r : item.runs) {
    if (r.is_break()) continue;
    const std::string* t = r.text();
    if (!t || !text::is_blank(*t)) return false;
  }
  return true;
}

// Strong, emphasis and caps formatting must hold for every run with visible text; blank runs have
// no say, and without visible text strong and emphasis stay false. The size is set only when each
// of those runs has a known one, and is then the smallest: runs of 24 and 28 give 24.
void fill_flags(ParagraphInfo& p) {
  bool any = false, strong = true, emphasis = true, caps = true, sized = true;
  std::uint16_t smallest = UINT16_MAX;
  for (const RunItem& r : p.item.runs) {
    const std::string* t = r.text();
    if (!t || text::is_blank(*t)) continue;
    any = true;
    strong = strong && r.strong;
    emphasis = emphasis && r.emphasis;
    caps = caps && r.all_caps;
    if (r.size_known) smallest = std::min(smallest, r.size);
    else sized = false;
  }
  p.strong = any && strong;
  p.emphasis = any && emphasis;
  p.capitals = is_all_caps(p.text) || (any && caps);
  if (any && sized) p.size = smallest;
  p.centred = p.item.alignment == Alignment::Center;
}

// Lets through a single plain line only: no mark, role, table, list, picture or footnote. Signs
// around the words are peeled off before the word test, so "*** The End ***" is tested as "the"
// and "end".
bool is_closing_end_mark(const ParagraphInfo& p, const HeadingMark& mark) {
  if (mark.code != kNoMark || p.item.role != StyleRole::None || p.item.in_table || p.item.table ||
      p.item.list != ListKind::None || p.has_picture() || p.has_footnote())
    return false;
  if (paragraph_lines(p.item.runs).size() != 1) return false;
  // Peeling goes by decoded characters, so that a sign of several bytes, such as a curly quote, is
  // dropped whole.
  std::vector<char32_t> chars = decode_chars(p.text);
  std::size_t a = 0, b = chars.size();
  while (a < b && !text::is_letter_or_number(chars[a])) ++a;
  while (b > a && !text::is_letter_or_number(chars[b - 1])) --b;
  std::string core;
  for (std::size_t i = a; i < b; ++i) text::append_utf8(core, chars[i]);
  std::vector<std::string> words;
  const std::string lower = text::lower_case(core);
  for (std::string_view w : split_words(lower)) words.emplace_back(w);
  return is_end_mark(words);
}

// A blank value counts as absent, which lets the callers fall through to their next source.
std::optional<std::string> trimmed(const std::optional<std::string>& v) {
  if (!v) return std::nullopt;
  std::string_view t = text::trim_white_space(*v);
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

}  // namespace

// Dropped paragraphs leave their trace in `blanks` and `page_pending`, which the next kept
// paragraph takes over as its gap and page start.
RecordPass paragraph_records(std::vector<StoryItem> items) {
  RecordPass out;
  std::uint64_t blanks = 0;
  bool page_pending = false;
  for (StoryItem& item : items) {
    if (item.in_contents || item.role == StyleRole::Contents) {
      if (!out.contents_location) out.contents_location = item.paragraph;
      // The contents go, but a section break at their end still makes the following text start a
      // page.
      page_pending = page_pending || item.section_break_after;
      continue;
    }
    normalize_runs(item.runs);
    // A horizontal line stands as a scene break; a paragraph emptied by a left-out picture is
    // dropped without counting as a blank line (its warning says what was lost).
    if (!item.rule && is_blank_story_paragraph(item)) {
      // A blank paragraph that carries a break marks a page start and is not counted as a gap.
      if (item.page_break_before || item.section_break_after) page_pending = true;
      else if (!item.picture_dropped) ++blanks;
      continue;
    }
    ParagraphInfo p;
    p.text = std::string(text::trim_white_space(runs_plain_text(item.runs)));
    p.page_break = page_pending || item.page_break_before;
    // Blank lines before a page start say nothing about spacing, so the gap is zeroed here and the
    // record is left out of the gap tally below.
    if (p.page_break) {
      p.blank_before = 0;
    } else if (out.records.empty()) {
      p.blank_before = blanks;
    } else {
      const ParagraphInfo& prev = out.records.back();
      bool same = prev.item.in_table == item.in_table && !prev.item.table && !item.table;
      // At the edge of a table one blank line is discounted: three count as two. Zero is tested
      // first because the unsigned count would wrap.
      p.blank_before = same ? blanks : (blanks > 0 ? blanks - 1 : 0);
    }
    // Replaced only after `p.page_break` has used the old value; from here it concerns the next
    // record.
    page_pending = item.section_break_after;
    blanks = 0;
    p.item = std::move(item);
    // Reads the runs from `p.item` and the trimmed text, so both must be in place first.
    fill_flags(p);
    out.records.push_back(std::move(p));
  }
  out.break_after_last = page_pending && !out.records.empty();
  std::unordered_map<std::uint16_t, std::uint64_t> tally;
  for (const ParagraphInfo& p : out.records) {
    // Sizes are weighed by bytes of text, not by paragraphs, so many short lines don't outvote the
    // running text. Styled roles and records without one known size are left out.
    if (p.item.role == StyleRole::None && p.size) tally[*p.size] += p.text.size();
  }
  for (const auto& [size, bytes] : tally) {
    // A tie goes to the smaller size, which keeps the result independent of the map's order. The
    // lookups use keys already present, so the map doesn't change during the loop.
    if (!out.body_size || bytes > tally[*out.body_size] || (bytes == tally[*out.body_size] && size < *out.body_size))
      out.body_size = size;
  }
  if (out.body_size) {
    for (ParagraphInfo& p : out.records) {
      // Large means at least 120 percent of the body size, in whole numbers: with a body of 20, 24
      // is large (2400 >= 2400) and 23 is not.
      p.large = p.size && std::uint64_t{*p.size} * 100 >= std::uint64_t{*out.body_size} * 120;
    }
  }
  std::uint64_t buckets[8] = {};
  for (const ParagraphInfo& p : out.records) {
    if (!p.page_break) ++buckets[std::min<std::uint64_t>(p.blank_before, 7)];
  }
  // The last bucket gathers gaps of seven and more. Only a strictly higher count wins, so a tie
  // keeps the smaller gap, and no records at all give 0.
  for (std::size_t b = 1; b < 8; ++b) {
    if (buckets[b] > buckets[out.typical_gap]) out.typical_gap = b;
  }
  return out;
}

StructureResult build_structure(std::vector<StoryItem> items, const std::optional<std::string>& styles_language,
                                const CoreProperties& core, std::vector<ImportWarning>& warnings) {
  RecordPass pass = paragraph_records(std::move(items));
  std::vector<HeadingMark> marks = detect_headings(pass.records, pass.typical_gap);
  std::optional<ParagraphInfo> end_mark;
  // At least two records are required, so the end mark is never the whole text. It is taken out of
  // records and marks together, as the two are read by the same index.
  if (pass.records.size() >= 2 && is_closing_end_mark(pass.records.back(), marks.back())) {
    end_mark = std::move(pass.records.back());
    pass.records.pop_back();
    marks.pop_back();
    // The break that counts now is the one between the new last record and the end mark.
    pass.break_after_last = end_mark->page_break;
  }
  StructureState s{pass.records, marks, pass.typical_gap, core.creator, {}, {}, {}, {}, warnings,
                   pass.contents_location.has_value(), pass.contents_location.value_or(0), pass.break_after_last};
  // Only part and chapter marks open chapters; a book title mark alone still leads to the
  // one-chapter path.
  auto first_heading = std::find_if(marks.begin(), marks.end(),
                                    [](const HeadingMark& m) { return m.code == kPartMark || m.code == kChapterMark; });
  if (first_heading == marks.end()) {
    one_chapter_fallback(s);
  } else {
    classify_front_pages(s, static_cast<std::size_t>(first_heading - marks.begin()));
    build_chapter_sections(s);
  }

  auto push = [&](WarningKind kind, std::uint64_t location, std::string message) {
    ImportWarning w;
    w.kind = kind;
    w.location = location;
    w.message = std::move(message);
    warnings.push_back(std::move(w));
  };
  // Read after the phases, since a contents heading found among the chapters sets it too.
  if (s.contents_seen) {
    push(WarningKind::TableOfContentsRemoved, s.contents_location,
         "The table of contents was removed; Marrowleaf generates it from the chapters.");
  }
  if (s.notes.joined.count) {
    push(WarningKind::LineBreaksJoined, s.notes.joined.first,
         std::to_string(s.notes.joined.count) + " manual line break(s) inside paragraphs were replaced by spaces (first in "
             "paragraph " + std::to_string(s.notes.joined.first) +
             "). Where a break is meant, use separate paragraphs or the Verse style.");
  }
  if (s.notes.page_breaks.count) {
    push(WarningKind::PageBreaksIgnored, s.notes.page_breaks.first,
         std::to_string(s.notes.page_breaks.count) + " page break(s) inside chapters were ignored (first before "
             "paragraph " + std::to_string(s.notes.page_breaks.first) + "); the theme decides where pages break.");
  }
  for (const SceneBreakRecord& r : s.notes.records) {
    std::string first = r.breaks.empty() ? "" : r.breaks.front().words;
    push(WarningKind::SceneBreaksFromBlankLines, r.location,
         std::to_string(r.count) + " scene break(s)" + (r.description.empty() ? "" : " " + r.description) +
             " were made from empty lines, the first before \u201C" + first +
             "\u201D. Check them, or mark scene breaks with *** in the manuscript.");
    // Completes the warning just pushed, so nothing may be added to the list in between.
    warnings.back().section = r.section;
    warnings.back().detail = SceneBreaksDetail{r.breaks};
  }
  if (end_mark) {
    push(WarningKind::EndMarkRemoved, end_mark->item.paragraph,
         "Paragraph " + std::to_string(end_mark->item.paragraph) + ": the closing \u201C" + end_mark->text +
             "\u201D under the last paragraph was left out of the book.");
  }

  // Title.
  const TitleCandidates& c = s.candidates;
  std::optional<std::string> document_title;
  // Order of trust: the styled title, then a title heading, then the first line of a typed title
  // page. Blank ones are passed over.
  for (const std::string* candidate : {&c.styled_title, &c.heading_title, &c.page_title}) {
    if (auto t = trimmed(*candidate)) {
      document_title = t;
      break;
    }
  }
  std::optional<std::string> core_title = trimmed(core.title);
  StructureResult result;
  std::optional<std::string> note;
  // Capitals on the page are often only a matter of design: "THE LONG ROAD" gives way to "The Long
  // Road" from the properties, but only when the words are the same.
  if (document_title && core_title && is_all_caps(*document_title) && !is_all_caps(*core_title) &&
      same_words(*document_title, *core_title)) {
    result.metadata.title = *core_title;
    note = "The title is \u201C" + *core_title + "\u201D, as in the document properties, not in the capitals typed on "
           "the title page.";
  } else if (document_title) {
    result.metadata.title = *document_title;
    if (is_all_caps(*document_title)) {
      note = "The title \u201C" + *document_title +
             "\u201D is in capitals as typed; if it is not meant so, correct it in the book's details.";
    }
  } else if (core_title) {
    result.metadata.title = *core_title;
  } else {
    push(WarningKind::NoTitle, 0,
         "No book title was found (no Title style, title page or document title). Enter it in the book's details.");
  }
  // The note extends the title page warning; when no such warning was raised, it is not shown.
  if (note) {
    for (ImportWarning& w : warnings) {
      if (w.kind == WarningKind::TitlePageReplaced) {
        w.message += " " + *note;
        break;
      }
    }
  }

  // Author, subtitle, copyright.
  std::optional<std::string> author = trimmed(core.creator);
  if (author) {
    std::string lower = text::lower_case(*author);
    // Placeholder names don't count as an author.
    if (lower == "author" || lower == "unknown" || lower == "unbekannt") author.reset();
  }
  // A name found on the title page overrides the one in the document properties.
  if (auto page_author = trimmed(c.page_author)) author = page_author;
  if (author) result.metadata.authors.push_back(*author);
  result.metadata.subtitle = trimmed(c.subtitle);
  if (!c.copyright.empty()) result.metadata.copyright = c.copyright;

  // Language.
  std::vector<std::string> candidates;
  for (const auto& v : {styles_language, core.language}) {
    if (auto t = trimmed(v)) {
      std::string tag = *t;
      // Language tags are written with hyphens: "en_GB" becomes "en-GB".
      std::replace(tag.begin(), tag.end(), '_', '-');
      candidates.push_back(tag);
    }
  }
  std::vector<std::string_view> lines;
  for (const ParagraphInfo& p : pass.records) lines.push_back(p.text);
  std::optional<std::string> guess = guess_language(lines);
  if (guess) {
    result.metadata.lang = *guess;
    for (const std::string& candidate : candidates) {
      // The language guessed from the text outranks the declared ones, which only refine it: a
      // guess of "en" takes "en-GB" if declared, but stays "en" beside "de-DE".
      if (model::primary_language(candidate) == *guess) {
        result.metadata.lang = candidate;
        break;
      }
    }
  } else {
    // Without a guess the styles' language comes before that of the properties, and English is the
    // last resort.
    result.metadata.lang = candidates.empty() ? "en" : candidates.front();
  }
  result.sections = std::move(s.sections);
  result.starts = std::move(s.starts);
  return result;
}

}  // namespace marrowleaf::import::docx
