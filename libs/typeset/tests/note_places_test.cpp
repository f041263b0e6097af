// Notes whose text the engine leaves on the page before their mark: the keys the generator writes
// and the room the run writes into them, the room given pass by pass, and whole runs of a book
// whose notes the engine misplaces (the run moves them; a run that may not leaves the finding).
#include "typeset/note_places.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "generate/note_keys.h"
#include "model/json_text.h"
#include "run/note_moves.h"
#include "typeset/engine_base.h"
#include "typeset/preflight.h"
#include "typeset/typeset.h"

namespace marrowleaf::typeset {
namespace {

TEST(NoteKeys, AKeyNamesTheNoteAndTheBlockOfItsMark) {
  MainWriter w;
  w.current_block = BlockPlace{3, 12};
  write_note_key(w);
  w.current_block.reset();
  write_note_key(w);
  EXPECT_EQ(w.out,
            "#metadata((note: \"0\", at: (3, 12)))<vellar-note-entry>"
            "#metadata((note: \"1\", at: none))<vellar-note-entry>");
}

TEST(NoteKeys, RoomGoesIntoTheKeysOfTheNotesNamedOnly) {
  const std::string main =
      "#footnote[#metadata((note: \"2\", at: (1, 4)))<vellar-note-entry>#\"a\"]"
      // The author's text cannot end a key: its quotation marks stand escaped.
      "#\"#metadata((note: \\\"12\\\", at: none))\""
      "#footnote[#metadata((note: \"12\", at: none))<vellar-note-entry>#\"b\"]"
      "#footnote[#metadata((note: \"120\", at: (0, 0)))<vellar-note-entry>#\"c\"]";
  struct Case {
    std::vector<NoteRoom> rooms;
    std::string expected;
  };
  const Case cases[] = {
      {{}, main},
      {{{7, 2}}, main},  // a note the text does not hold
      {{{12, 3}, {2, 2}},
       "#footnote[#metadata((note: \"2\", room: 2, at: (1, 4)))<vellar-note-entry>#\"a\"]"
       "#\"#metadata((note: \\\"12\\\", at: none))\""
       "#footnote[#metadata((note: \"12\", room: 3, at: none))<vellar-note-entry>#\"b\"]"
       "#footnote[#metadata((note: \"120\", at: (0, 0)))<vellar-note-entry>#\"c\"]"},
  };
  for (const Case& c : cases) EXPECT_EQ(with_note_rooms(main, c.rooms), c.expected);
}

TEST(NoteMoves, TheFirstNoteOfTheLineLeftBehindGetsALineMoreEachPass) {
  // Notes 5 and 6 share their mark's line, whose notes the engine moves with it for note 5.
  const NoteApart first{5, "6", std::nullopt, 10, 9, 5};
  const NoteApart second{6, "7", std::nullopt, 10, 9, 5};
  const NoteApart after{8, "9", std::nullopt, 10, 11, 8};  // no room brings a text back from later
  std::vector<NoteRoom> rooms;
  EXPECT_FALSE(give_note_rooms(rooms, {after}, 100));
  EXPECT_TRUE(rooms.empty());
  EXPECT_TRUE(give_note_rooms(rooms, {second}, 100));
  EXPECT_EQ(rooms, (std::vector<NoteRoom>{{5, kFirstNoteRoom}}));
  std::vector<std::uint64_t> seen;
  while (give_note_rooms(rooms, {first, second, after}, 100)) seen.push_back(rooms.at(0).lines);
  EXPECT_EQ(seen, (std::vector<std::uint64_t>{kFirstNoteRoom + 1, kMostNoteRoom}));
  EXPECT_EQ(rooms, (std::vector<NoteRoom>{{5, kMostNoteRoom}}));
}

// Notes left behind on one page in four or more: the book is crowded with notes, and moving a
// line would only push them on.
TEST(NoteMoves, ABookCrowdedWithNotesMovesNoLine) {
  const std::vector<NoteApart> two{{5, "6", std::nullopt, 10, 9, 5}, {7, "8", std::nullopt, 12, 11, 7}};
  for (const auto& [pages, given] : {std::pair{std::uint64_t{8}, true}, std::pair{std::uint64_t{7}, false}}) {
    std::vector<NoteRoom> rooms;
    EXPECT_EQ(give_note_rooms(rooms, two, pages), given) << pages;
    EXPECT_EQ(rooms.size(), given ? 2u : 0u) << pages;
  }
}

// One chapter of paragraphs of plain words, each with a short note after its third word or near
// its end, the lengths drawn from a fixed seed: the engine leaves the text of a few notes at the
// foot of the page before their marks (the mark's line goes on with the line the widow and
// orphan rules keep with it).
model::Book notes_book() {
  static constexpr std::string_view kWords[] = {
      "the", "a", "of", "and", "to", "in", "road", "river", "lantern", "ledger", "orchard", "harvest",
      "window", "kitchen", "mountain", "carrier", "weather", "morning", "evening", "winter", "remembered",
      "considered", "wondered", "answered", "gathered", "quiet", "narrow", "heavy", "silver", "ordinary"};
  std::uint64_t state = 3;
  auto next = [&state] {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return state >> 33;
  };
  auto words = [&](std::uint64_t n) {
    std::vector<std::string> out;
    for (std::uint64_t i = 0; i < n; ++i) out.emplace_back(kWords[next() % std::size(kWords)]);
    return out;
  };
  auto joined = [](const std::vector<std::string>& w, std::size_t from, std::size_t to) {
    std::string out;
    for (std::size_t i = from; i < to; ++i) out += (i > from ? " " : "") + w[i];
    return out;
  };
  std::string blocks;
  for (int p = 0; p < 30; ++p) {
    const std::uint64_t n = 25 + next() % 86;
    const std::vector<std::string> w = words(n);
    const std::uint64_t at = p % 2 == 0 ? 3 : std::max<std::uint64_t>(3, n - 4 - next() % 9);
    const std::vector<std::string> note = words(6 + next() % 25);
    blocks += std::string(p > 0 ? "," : "") + R"({"type": "paragraph", "content": [{"type": "text", "text": ")" +
              joined(w, 0, at) + R"("}, {"type": "footnote", "blocks": [{"type": "paragraph", "content": [{"type": "text", "text": ")" +
              joined(note, 0, note.size()) + R"(."}]}]}, {"type": "text", "text": " )" + joined(w, at, w.size()) + R"(."}]})";
  }
  auto book = model::book_from_json(
      R"({"format_version": 2, "metadata": {"title": "Notes", "authors": [], "lang": "en"},
          "sections": [{"kind": "chapter", "title": "Notes", "numbering": {"type": "auto"}, "blocks": [)" +
      blocks + R"(]}], "style": {"theme": "classic", "trim": {"width_mm": 152.4, "height_mm": 228.6}, "params": {}}})");
  EXPECT_TRUE(book.ok()) << book.error().message();
  return book.ok() ? std::move(book).value() : model::Book{};
}

std::vector<Finding> misplaced_findings(const model::Book& book, const TypesetOutput& out) {
  const std::optional<PageSetup> setup = out.setup;
  const PreflightLayout layout{out.document, out.page_labels, out.tables, out.contents_pages, setup, {}};
  std::vector<Finding> found = preflight_print(book, {}, layout, "");
  std::erase_if(found, [](const Finding& f) { return finding_code(f.kind) != "NOTE_MISPLACED"; });
  return found;
}

TEST(NotePlaces, ARunTakesTheLineOfANoteLeftBehindOnToItsNote) {
  const model::Book book = notes_book();
  // A single pass shows the engine's own placing: some notes a page before their marks, each
  // told by the print preflight at the block of its mark.
  TypesetOptions single;
  single.single_pass = true;
  auto once = typeset(engine_base(), book, {}, false, std::nullopt, std::nullopt, single);
  ASSERT_TRUE(once.ok()) << once.error().details;
  const std::vector<NoteApart> apart = notes_apart(once->document);
  ASSERT_FALSE(apart.empty()) << "the book no longer shows the engine's fault";
  EXPECT_TRUE(once->provisional);
  const std::vector<Finding> told = misplaced_findings(book, *once);
  ASSERT_EQ(told.size(), apart.size());
  for (std::size_t i = 0; i < apart.size(); ++i) {
    const NoteApart& n = apart[i];
    EXPECT_EQ(n.entry_page + 1, n.mark_page) << n.note;
    // One chapter: the notes are numbered from 1 in the order of their keys.
    EXPECT_EQ(n.mark, std::to_string(n.note + 1));
    ASSERT_TRUE(n.at.has_value()) << n.note;
    EXPECT_EQ(n.at->second, n.note) << "one note a paragraph";
    EXPECT_EQ(n.first_on_line, n.note) << "one note a line";
    EXPECT_EQ(told[i].severity, Severity::Warning);
    EXPECT_EQ(told[i].location, FindingLocation(location::Block{n.at->first, n.at->second}));
    EXPECT_EQ(told[i].kind, FindingKind(finding::NoteMisplaced{n.mark, once->page_labels[n.mark_page],
                                                                once->page_labels[n.entry_page]}));
  }

  // The whole run gives those notes room: their marks' lines go on to the next page with them.
  auto run = typeset(engine_base(), book, {}, false, std::nullopt, std::nullopt, {});
  ASSERT_TRUE(run.ok()) << run.error().details;
  EXPECT_GE(run->passes, 2u);
  EXPECT_FALSE(run->provisional);
  EXPECT_EQ(notes_apart(run->document), std::vector<NoteApart>{});
  EXPECT_TRUE(misplaced_findings(book, *run).empty());
  for (const NoteApart& n : apart) {
    EXPECT_NE(run->sources.main.find("(note: \"" + std::to_string(n.first_on_line) + "\", room: "), std::string::npos)
        << n.note;
  }
}

}  // namespace
}  // namespace marrowleaf::typeset
