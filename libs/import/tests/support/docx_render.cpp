// Renderings of story records for the import tests.
#include "support/docx_render.h"

#include <gtest/gtest.h>

#include "model/inline.h"

namespace marrowleaf::import::docxtest {

// Builds a Word document from a spec, reads its stories back and flattens them into strings that a
// test can compare with one literal. stories makes the bytes and reads them; render_items then
// walks a list of items and hands the runs of those without a table to render_runs. A property
// that is not rendered cannot make such a comparison fail.
std::string render_runs(const std::vector<docx::RunItem>& runs) {
  std::string out;
  for (const docx::RunItem& r : runs) {
    if (!out.empty()) out += ' ';
    if (const std::string* t = r.text()) {
      out += "\"" + *t + "\"";
      if (r.emphasis) out += 'e';
      if (r.strong) out += 's';
      if (r.small_caps) out += 'c';
      if (r.superscript) out += '^';
      if (r.subscript) out += '_';
      if (r.redacted) out += 'r';
      if (r.all_caps) out += 'A';
    } else if (r.is_break()) {
      out += "/";
    } else if (const auto* n = std::get_if<docx::NoteItem>(&r.payload)) {
      out += "[note:";
      for (const model::Block& b : n->blocks) {
        // Formatting is dropped and blocks other than paragraphs leave no trace: paragraphs a and
        // b give [note: a b].
        if (const auto* p = b.get_if<model::Block::Paragraph>()) out += " " + model::plain_text(p->content);
      }
      out += "]";
    } else if (const auto* p = std::get_if<docx::PictureItem>(&r.payload)) {
      out += "{" + p->name + "}";
    }
    if (r.link) out += "<" + *r.link + ">";
  }
  return out;
}

std::string render_items(const std::vector<docx::StoryItem>& items) {
  std::string out;
  for (const docx::StoryItem& item : items) {
    if (!out.empty()) out += " | ";
    out += item.table ? "table" : render_runs(item.runs);
  }
  return out;
}

docx::DocxStories stories(const DocxSpec& doc_parts) {
  const std::string bytes = make_docx(doc_parts);
  auto read = docx::read_docx_stories(bytes);
  EXPECT_TRUE(read) << (read ? "" : import_error_message(read.error()));
  // EXPECT_TRUE does not leave the function, so this return keeps value() from being called on a
  // failed read; the test goes on with empty stories.
  if (!read) return {};
  return std::move(read.value());
}

std::vector<std::string> messages(const std::vector<ImportWarning>& warnings) {
  std::vector<std::string> out;
  for (const ImportWarning& w : warnings) out.push_back(w.message);
  return out;
}

}  // namespace marrowleaf::import::docxtest
