// Pairing each note's mark with its text by the key the generator wrote at the start of the
// note's text (the style layer repeats its number beside the mark), and reading the mark as
// printed off the pages of the notes that stand apart.
#include "typeset/note_places.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>

#include "model/json_text.h"
#include "typeset/marks.h"

namespace marrowleaf::typeset {

namespace {

namespace json = model::json;

std::optional<std::uint64_t> note_number(const json::Value& value) {
  if (!value.is_string()) return std::nullopt;
  const std::string& text = value.as_string();
  std::uint64_t n = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
  return n;
}

struct NoteText {
  std::uint64_t note = 0;
  std::optional<std::pair<std::uint64_t, std::uint64_t>> at;
  std::uint64_t page = 0;
};

std::optional<NoteText> read_key(const LocatedElement& hit) {
  auto value = json::parse(hit.element.value);
  if (!value.ok() || !value->is_object()) return std::nullopt;
  const json::Value* note = value->find("note");
  const auto number = note ? note_number(*note) : std::nullopt;
  if (!number) return std::nullopt;
  NoteText out{*number, std::nullopt, hit.page};
  if (const json::Value* at = value->find("at"); at && at->is_array() && at->as_array().size() == 2) {
    const json::Value& s = at->as_array()[0];
    const json::Value& b = at->as_array()[1];
    if (s.is_unsigned() && b.is_unsigned()) out.at = std::pair{s.as_unsigned(), b.as_unsigned()};
  }
  return out;
}

std::uint64_t distance(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : b - a; }

// The text run just before each note's mark on the page: the number the engine printed there.
void read_printed_marks(const Document& document, std::uint64_t page, std::vector<NoteApart>& notes) {
  Document::WalkParts parts;
  parts.picture_hashes = false;
  const std::string label(kNoteMarkLabel);
  parts.tag_label = label.c_str();
  const std::vector<WalkItem> items = document.walk(page, parts);
  std::map<std::uint64_t, std::string> printed;
  const WalkItem* last_text = nullptr;
  for (const WalkItem& item : items) {
    if (item.kind == WalkKind::Text) {
      last_text = &item;
    } else if (item.kind == WalkKind::Tag && item.label == kNoteMarkLabel && last_text != nullptr) {
      auto value = json::parse(item.text);
      if (!value.ok()) continue;
      if (const auto note = note_number(*value)) printed.emplace(*note, last_text->text);
    }
  }
  for (NoteApart& n : notes) {
    if (n.mark_page != page) continue;
    if (auto found = printed.find(n.note); found != printed.end()) n.mark = found->second;
  }
}

}  // namespace

std::vector<NoteApart> notes_apart(const Document& document) {
  std::vector<NoteApart> out;
  std::vector<NoteText> texts;
  for (const LocatedElement& hit : query_label(document, kNoteEntryLabel)) {
    if (auto key = read_key(hit)) texts.push_back(*key);
  }
  if (texts.empty()) return out;
  std::stable_sort(texts.begin(), texts.end(), [](const NoteText& a, const NoteText& b) { return a.note < b.note; });
  // The first mark of the line being read: marks in document order share a line while they
  // stand at one height on one page, each further right.
  struct Line {
    std::uint64_t page = 0, first = 0;
    double x = 0, y = 0;
  };
  std::optional<Line> line;
  for (const LocatedElement& mark : query_label(document, kNoteMarkLabel)) {
    auto value = json::parse(mark.element.value);
    const auto note = value.ok() ? note_number(*value) : std::nullopt;
    if (!note) continue;
    const double x = mark.element.x, y = mark.element.y;
    if (!line || line->page != mark.page || std::abs(line->y - y) >= 1 || x <= line->x) {
      line = Line{mark.page, *note, x, y};
    } else {
      line->x = x;
    }
    const auto [first, last] = std::equal_range(
        texts.begin(), texts.end(), NoteText{*note, std::nullopt, 0},
        [](const NoteText& a, const NoteText& b) { return a.note < b.note; });
    if (first == last) continue;
    const NoteText* nearest = &*first;
    for (auto it = first; it != last; ++it) {
      if (distance(it->page, mark.page) < distance(nearest->page, mark.page)) nearest = &*it;
    }
    if (nearest->page == mark.page) continue;
    out.push_back(NoteApart{*note, std::string(), nearest->at, mark.page, nearest->page, line->first});
  }
  std::vector<std::uint64_t> pages;
  for (const NoteApart& n : out) pages.push_back(n.mark_page);
  std::sort(pages.begin(), pages.end());
  pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
  for (std::uint64_t page : pages) read_printed_marks(document, page, out);
  return out;
}

}  // namespace marrowleaf::typeset
