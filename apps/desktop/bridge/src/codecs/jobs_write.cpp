// Job numbers, document ids, task kinds, failure codes and the preview summary's lists.
#include "bridge/codecs/jobs_write.h"

#include <array>

#include "bridge/codecs/values_write.h"

namespace marrowleaf::desktop {

namespace json = model::json;

// Writes the pieces from which job and preview answers are put together. Most functions add one
// key and its value to an object the caller has already opened, and write_summary_members chains
// several of them in a fixed order. write_rendered_summary is the one that opens and closes an
// object of its own, and the text of a document id comes from doc_id_text.
std::string doc_id_text(app::DocumentId doc) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text(16, '0');
  // Fills from the right, one hex digit for every four bits, and leaves leading zeros: 0x2a ends
  // in "2a" after fourteen zeros. The test comes before the decrement, so index 0 is written too.
  for (std::size_t i = 16; i-- > 0; doc >>= 4) text[i] = kDigits[doc & 0xf];
  return text;
}

void write_job_id(json::Writer& w, std::uint64_t job) {
  w.key("job");
  w.number(job);
}

// The id goes out as text, because a reader that holds JSON numbers as doubles would lose digits
// above 2^53.
void write_doc_id(json::Writer& w, app::DocumentId doc) {
  w.key("doc");
  w.string(doc_id_text(doc));
}

void write_task(json::Writer& w, app::TaskKind task) {
  w.key("task");
  w.string(app::task_kind_wire(task));
}

void write_failure_code(json::Writer& w, app::ErrorCode code) {
  w.key("code");
  w.string(app::error_code_wire(code));
}

void write_outline_pages(json::Writer& w, const std::vector<std::pair<std::uint64_t, std::uint64_t>>& pages) {
  w.key("outline");
  w.begin_array();
  for (const auto& [section, page] : pages) {
    w.begin_object();
    w.key("section");
    w.number(section);
    w.key("page");
    w.number(page);
    w.end_object();
  }
  w.end_array();
}

void write_param_warnings(json::Writer& w, const std::vector<typeset::ParamWarning>& warnings) {
  w.key("warnings");
  w.begin_array();
  for (const auto& warning : warnings) typeset::write_warning(w, warning);
  w.end_array();
}

void write_picture_placements(json::Writer& w, const std::vector<app::PicturePlacement>& images) {
  w.key("images");
  w.begin_array();
  for (const app::PicturePlacement& p : images) {
    w.begin_object();
    w.key("block");
    w.begin_object();
    w.key("section");
    w.number(p.section);
    w.key("block");
    w.number(p.block);
    w.end_object();
    w.key("page");
    w.number(p.page);
    w.key("width_mm");
    w.number_f64(p.width_mm);
    w.key("height_mm");
    w.number_f64(p.height_mm);
    w.key("dpi");
    // The key is already written, so a missing value has to become null here. The same holds for
    // needed_px.
    if (p.dpi) w.number(*p.dpi);
    else w.null();
    w.key("needed_px");
    if (p.needed_px) w.number(*p.needed_px);
    else w.null();
    w.key("note");
    write_text_or_null(w, p.note);
    w.key("scaled_width_mm");
    w.number_f64(p.scaled_width_mm);
    w.key("bleed");
    w.boolean(p.bleed);
    w.end_object();
  }
  w.end_array();
}

void write_summary_members(json::Writer& w, const app::PreviewSummary& s) {
  write_doc_id(w, s.doc);
  w.key("page_count");
  w.number(s.page_count);
  w.key("labels");
  // With page_count 3 and labels "i" and "ii" the array is "i", "ii", "". Labels beyond page_count
  // are left out.
  w.begin_array();
  // One label per page, whatever the document gave.
  for (std::uint64_t i = 0; i < s.page_count; ++i) w.string(i < s.labels.size() ? std::string_view(s.labels[i]) : "");
  w.end_array();
  write_outline_pages(w, s.outline);
  write_param_warnings(w, s.warnings);
  write_picture_placements(w, s.images);
}

// Writes a value without a key, so the caller must have written the key or be at a place where a
// bare value fits.
void write_rendered_summary(json::Writer& w, const app::PreviewSummary* summary) {
  if (summary == nullptr) {
    w.null();
    return;
  }
  w.begin_object();
  write_summary_members(w, *summary);
  w.end_object();
}

}  // namespace marrowleaf::desktop
