// The paragraph records and heading marks of a Word document as JSON, for the developer tool.
#include "docx/stories.h"
#include "docx/structure/build.h"
#include "docx/structure/phases.h"
#include "import/docx_debug.h"
#include "model/json_text.h"

namespace marrowleaf::import {

// Runs the reading, record and heading phases on the bytes of a Word document and writes what they
// found as one JSON object, with the document-wide values first and then one entry per record. A
// failed read returns its error message and no JSON.
Result<std::string, std::string> docx_marks_json(std::string_view bytes) {
  auto read = docx::read_docx_stories(bytes);
  if (!read) return err(import_error_message(read.error()));
  // The story items are moved out of the read result, so nothing after this may rely on them
  // there.
  docx::RecordPass pass = docx::paragraph_records(std::move(read.value().story.items));
  std::vector<docx::HeadingMark> marks = docx::detect_headings(pass.records, pass.typical_gap);
  model::json::StringSink sink;
  {
    // The inner block ends the writer's life before the text is taken from the sink it writes to.
    model::json::Writer w(sink, true);
    w.begin_object();
    w.key("body_size");
    if (pass.body_size) w.number(static_cast<unsigned>(*pass.body_size));
    else w.null();
    w.key("typical_gap");
    w.number(pass.typical_gap);
    w.key("records");
    w.begin_array();
    for (std::size_t i = 0; i < pass.records.size(); ++i) {
      const docx::ParagraphInfo& p = pass.records[i];
      w.begin_object();
      w.key("paragraph");
      w.number(p.item.paragraph);
      w.key("text");
      w.string(p.text);
      w.key("code");
      // Marks and records have the same length and order, so one index serves both.
      w.number(static_cast<unsigned>(marks[i].code));
      w.key("level");
      w.number(static_cast<unsigned>(marks[i].level));
      w.key("page_break");
      w.boolean(p.page_break);
      w.key("blank_before");
      w.number(p.blank_before);
      const std::pair<const char*, bool> flags[] = {
          {"centred", p.centred}, {"capitals", p.capitals}, {"strong", p.strong}, {"emphasis", p.emphasis}};
      for (const auto& [name, v] : flags) {
        w.key(name);
        w.boolean(v);
      }
      w.key("size");
      // A missing size is written as null, which keeps the key present in every record.
      if (p.size) w.number(static_cast<unsigned>(*p.size));
      else w.null();
      w.key("large");
      w.boolean(p.large);
      w.end_object();
    }
    w.end_array();
    w.end_object();
  }
  return sink.take();
}

}  // namespace marrowleaf::import
