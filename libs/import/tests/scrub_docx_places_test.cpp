// The Word copy against a manuscript with a marker word in every place beside the text where a
// manuscript keeps its author's words: none survives anywhere in the copy's bytes, the copy
// reads as the manuscript does, and its check names each part of a copy that keeps more.
#include "import/scrub.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "base/unicode.h"
#include "base/zip.h"
#include "import/report_copy.h"
#include "support/docx_fixture.h"
#include "support/docx_manuscripts.h"
#include "support/docx_marked.h"

namespace marrowleaf::import {
namespace {

const char* kMarker = "zebulon";

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// The text of a part as its reader sees it, UTF-16 decoded, lower-cased.
std::string readable(const std::string& data) {
  if (!data.starts_with("\xFF\xFE") && !data.starts_with("\xFE\xFF")) return lower(data);
  std::string out;
  const bool little = data[0] == '\xFF';
  for (std::size_t i = 2; i + 1 < data.size(); i += 2) {
    auto a = static_cast<unsigned char>(data[i]), b = static_cast<unsigned char>(data[i + 1]);
    base::unicode::append_utf8(out, little ? (b << 8 | a) : (a << 8 | b));
  }
  return lower(out);
}

using Entries = std::vector<std::pair<std::string, std::string>>;

Entries entries_of(const std::string& archive) {
  Entries out;
  auto reader = base::zip::Reader::from_bytes(archive);
  for (std::size_t i = 0; reader && i < reader->entries().size(); ++i) {
    out.emplace_back(reader->entries()[i].name, reader->read(i, 1 << 24).value());
  }
  return out;
}

std::string entry(const std::string& archive, std::string_view name) {
  for (auto& [n, data] : entries_of(archive)) {
    if (n == name) return data;
  }
  return {};
}

// The archive with the named entry's data replaced (or the entry added at the end).
std::string with_entry(const std::string& archive, std::string_view name, const std::string& data) {
  Entries entries = entries_of(archive);
  auto found = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.first == name; });
  if (found == entries.end()) {
    entries.emplace_back(std::string(name), data);
  } else {
    found->second = data;
  }
  return docxtest::zip_of(entries);
}

std::string with_entry_renamed(const std::string& archive, std::string_view from, const std::string& to) {
  Entries entries = entries_of(archive);
  for (auto& e : entries) {
    if (e.first == from) e.first = to;
  }
  return docxtest::zip_of(entries);
}

std::string replaced(std::string text, std::string_view from, std::string_view to) {
  std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from << " in " << text;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(ScrubDocxPlaces, NoMarkerSurvives) {
  const std::string source = docxtest::marked_docx(kMarker);
  auto copy = scramble_docx(source);
  ASSERT_TRUE(copy) << copy.error().text();
  // Nowhere: not in the archive's own bytes (names, headers, stored data), not in any part.
  EXPECT_EQ(lower(copy.value()).find(kMarker), std::string::npos);
  for (const auto& [name, data] : entries_of(copy.value())) {
    EXPECT_EQ(lower(name).find(kMarker), std::string::npos) << name;
    std::string text = readable(data);
    EXPECT_EQ(text.find(kMarker), std::string::npos) << name << ": " << text;
  }
  // The copy reads as the manuscript does, and its check finds nothing left.
  Verification clean = verify_scrambled_copy_shapes(ManuscriptKind::Docx, source, "", copy.value(), {});
  EXPECT_TRUE(clean.same) << import_shape_json(clean.manuscript) << "\n" << import_shape_json(clean.copy);
  EXPECT_EQ(clean.leaks, std::vector<std::string>{});
  EXPECT_EQ(clean.manuscript.error, std::nullopt);
  EXPECT_GT(clean.manuscript.lines.size(), 10u);
  // What the import reads stays: a hyperlink field's name and address form, a format switch,
  // the verse style's role, the language.
  const std::string document = entry(copy.value(), "word/document.xml");
  EXPECT_NE(document.find(" HYPERLINK &quot;https://"), std::string::npos);
  EXPECT_NE(document.find("\\* MERGEFORMAT"), std::string::npos);
  EXPECT_NE(entry(copy.value(), "word/styles.xml").find("<w:name w:val=\"verse\"/>"), std::string::npos);
  EXPECT_NE(entry(copy.value(), "docProps/core.xml").find("<dc:language>en-GB</dc:language>"), std::string::npos);
}

// Whole manuscripts of every structure the import finds: their copies read as they do.
TEST(ScrubDocxPlaces, WholeManuscriptsReadAsTheirCopies) {
  for (const std::string& manuscript : {docxtest::english_manuscript(), docxtest::german_manuscript()}) {
    auto copy = scramble_docx(manuscript);
    ASSERT_TRUE(copy) << copy.error().text();
    Verification v = verify_scrambled_copy_shapes(ManuscriptKind::Docx, manuscript, "", copy.value(), {});
    EXPECT_TRUE(v.same) << import_shape_json(v.manuscript) << "\n" << import_shape_json(v.copy);
    EXPECT_EQ(v.leaks, std::vector<std::string>{});
  }
}

TEST(ScrubDocxPlaces, CheckNamesWhatACopyKeepsBeyondItsOwn) {
  const std::string source = docxtest::marked_docx(kMarker);
  const std::string copy = scramble_docx(source).value();
  const std::string document = entry(copy, "word/document.xml");
  const std::string rels = entry(copy, "word/_rels/document.xml.rels");
  const std::size_t picture_at = rels.find("/word/media/picture");
  const std::string picture = rels.substr(picture_at + 1, rels.find('"', picture_at) - picture_at - 1);
  // The first word of the first paragraph of the first chapter, "Zebulon" in the manuscript.
  const std::size_t text_at = document.find("preserve\">", document.find("Chapter One")) + 10;
  struct Case {
    std::string what;
    std::string copy;
    std::vector<std::string> leaks;
  } cases[] = {
      {"a part the import does not read", with_entry(copy, "word/settings.xml", entry(source, "word/settings.xml")),
       {"word/settings.xml"}},
      {"a part under its author's name", with_entry(copy, "extra/zebulon.txt", "Zebulon"), {"extra/zebulon.txt"}},
      {"the manuscript's numbering", with_entry(copy, "word/numbering.xml", entry(source, "word/numbering.xml")),
       {"word/numbering.xml"}},
      {"the manuscript's styles", with_entry(copy, "word/styles.xml", entry(source, "word/styles.xml")),
       {"word/styles.xml"}},
      {"the manuscript's core properties", with_entry(copy, "docProps/core.xml", entry(source, "docProps/core.xml")),
       {"docProps/core.xml"}},
      {"the manuscript's content types",
       with_entry(copy, "[Content_Types].xml", entry(source, "[Content_Types].xml")), {"[Content_Types].xml"}},
      {"an XML comment", with_entry(copy, "word/document.xml", replaced(document, "<w:body>", "<w:body><!-- x -->")),
       {"word/document.xml"}},
      {"a processing instruction",
       with_entry(copy, "word/document.xml", replaced(document, "<w:body>", "<w:body><?x y?>")), {"word/document.xml"}},
      {"an attribute the import does not read",
       with_entry(copy, "word/document.xml", replaced(document, "<wp:docPr ", "<wp:docPr name=\"x\" ")),
       {"word/document.xml"}},
      {"an element the import does not read",
       with_entry(copy, "word/document.xml", replaced(document, "<w:body>", "<w:body><w:bookmarkStart/>")),
       {"word/document.xml"}},
      {"a namespace of the author's",
       with_entry(copy, "word/document.xml", replaced(document, "<w:document ", "<w:document xmlns:x=\"urn:x\" ")),
       {"word/document.xml"}},
      {"a value of another spelling",
       with_entry(copy, "word/document.xml", replaced(document, "w:val=\"center\"", "w:val=\"centre\"")),
       {"word/document.xml"}},
      {"a relationship id of the author's",
       with_entry(copy, "word/document.xml", replaced(document, "r:embed=\"rId", "r:embed=\"x")),
       {"word/document.xml"}},
      {"a word as the manuscript has it",
       with_entry(copy, "word/document.xml", document.substr(0, text_at) + "Zebulon" + document.substr(text_at + 7)),
       {"word/document.xml"}},
      {"an address as the manuscript has it",
       with_entry(copy, "word/_rels/document.xml.rels",
                  rels.substr(0, rels.find("https://")) + "https://zebulon.example/Zebulon?q=zebulon" +
                      rels.substr(rels.find('"', rels.find("https://")))),
       {"word/_rels/document.xml.rels"}},
      {"the manuscript's picture", with_entry(copy, picture, entry(source, "word/media/zebulon.png")), {picture}},
      {"a picture under its author's name",
       with_entry(with_entry_renamed(copy, picture, "word/media/zebulon.png"), "word/_rels/document.xml.rels",
                  replaced(rels, "/" + picture, "/word/media/zebulon.png")),
       {"word/_rels/document.xml.rels", "word/media/zebulon.png"}},
  };
  for (const Case& c : cases) EXPECT_EQ(docx_copy_leaks(source, c.copy), c.leaks) << c.what;
  // A copy whose story its reading cannot follow vouches for none of its parts.
  std::vector<std::string> all;
  for (const auto& [name, data] : entries_of(copy)) all.push_back(name);
  EXPECT_EQ(docx_copy_leaks(source, with_entry(copy, "word/document.xml", "<w:document><w:p></w:document>")), all);
  EXPECT_EQ(docx_copy_leaks(source, copy), std::vector<std::string>{});
}

}  // namespace
}  // namespace marrowleaf::import
