// mlf-dev layout: compiles a folder as `compile` does, reads the marks as the typesetting run
// does, and prints every layout view (or one page's lines) as JSON.
#include <charconv>
#include <iostream>
#include <limits>

#include "command.h"
#include "layout_folder.h"
#include "model/json_text.h"
#include "typeset/layout.h"
#include "typeset/marks.h"
#include "typeset/preflight_pages.h"

namespace marrowleaf::dev {
namespace {

namespace json = model::json;
using namespace marrowleaf::typeset;

// The overloads choose the JSON type by the C++ type of the value. An integer of another type can
// fit several of them equally well and fail to compile, which is why callers convert page indexes
// with std::uint64_t{...}.
void field(json::Writer& w, std::string_view key, std::uint64_t v) {
  w.key(key);
  w.number(v);
}
void field(json::Writer& w, std::string_view key, double v) {
  w.key(key);
  w.number_f64(v);
}
void field(json::Writer& w, std::string_view key, bool v) {
  w.key(key);
  w.boolean(v);
}
void field(json::Writer& w, std::string_view key, std::string_view v) {
  w.key(key);
  w.string(v);
}
// Needed for literals and name tables: without it a const char* would convert to bool ahead of
// string_view, and the text would come out as true.
void field(json::Writer& w, std::string_view key, const char* v) { field(w, key, std::string_view(v)); }
void field(json::Writer& w, std::string_view key, const std::string& v) { field(w, key, std::string_view(v)); }

// Writes the lines in the order given; an empty list gives an empty array.
void write_lines(json::Writer& w, const std::vector<TextLine>& lines) {
  w.begin_array();
  for (const TextLine& line : lines) {
    w.begin_object();
    field(w, "text", line.text);
    field(w, "y", line.y);
    field(w, "x_start", line.x_start);
    field(w, "x_end", line.x_end);
    field(w, "size", line.size);
    field(w, "in_table", line.in_table);
    w.end_object();
  }
  w.end_array();
}

// Writes exactly one value in every case, null for a missing note, because the caller has already
// written the key.
void write_note(json::Writer& w, const std::optional<PlacementNote>& note) {
  if (!note) {
    w.null();
    return;
  }
  // Indexed by the enum value of `placement`, so the order has to match the enum, and a new
  // placement needs a name here.
  static const char* const kPlacements[] = {"inline", "beside", "page", "bleed"};
  w.begin_object();
  field(w, "section", note->section);
  field(w, "block", note->block);
  field(w, "page", note->page);
  field(w, "width_mm", note->width_mm);
  field(w, "height_mm", note->height_mm);
  field(w, "placement", kPlacements[static_cast<int>(note->placement)]);
  field(w, "narrowed", note->narrowed);
  field(w, "centred", note->centred);
  field(w, "moved", note->moved);
  // The key is left out, not written as null, when there is no resolution.
  if (note->effective_dpi) {
    field(w, "dpi", *note->effective_dpi);
  }
  w.end_object();
}

// Streams one object, so each array has to be closed before the next key starts, and the calls
// below fix the order of the keys in the output. `marks` has to come from the same document as
// `input`.
void write_views(json::Writer& w, const LayoutInput& input, const LayoutMarks& marks) {
  const Document& doc = input.document;
  const std::size_t pages = doc.page_count();
  // Computed once and used twice: for "has_text" here and for the "pictures" array further down.
  const PictureFrames frames = picture_frames(doc, pages);
  w.begin_object();
  field(w, "pages", std::uint64_t{pages});
  w.key("page_labels");
  w.begin_array();
  for (const std::string& label : page_labels(doc, marks.body_start)) w.string(label);
  w.end_array();
  field(w, "contents_pages", marks.contents_pages);
  field(w, "has_text", frames.has_text);
  w.key("tables");
  w.begin_array();
  for (const TableSpan& t : marks.tables) {
    w.begin_object();
    field(w, "start_page", t.start_page);
    field(w, "start_y", t.start_y);
    field(w, "end_page", t.end_page);
    field(w, "end_y", t.end_y);
    w.end_object();
  }
  w.end_array();
  w.key("page_end_words");
  w.begin_array();
  // Collected during the walk because the writer can fill only one array at a time. If pages 1 and
  // 3 have an end word, "page_end_words" gets two objects and the list written after it is [1,3].
  // Pages count from 0.
  std::vector<std::uint64_t> hyphen_pages;
  for (std::size_t page = 0; page < pages; ++page) {
    const auto word = page_end_word(input, page);
    if (!word) continue;
    hyphen_pages.push_back(page);
    w.begin_object();
    field(w, "page", std::uint64_t{page});
    field(w, "context", word->context);
    field(w, "letters", word->letters);
    w.end_object();
  }
  w.end_array();
  w.key("pages_ending_on_hyphen");
  w.begin_array();
  for (std::uint64_t page : hyphen_pages) w.number(page);
  w.end_array();
  w.key("hyphen_runs");
  w.begin_array();
  for (const auto& [page, longest] : hyphen_run_pages(input)) {
    w.begin_object();
    field(w, "page", page);
    field(w, "longest", longest);
    w.end_object();
  }
  w.end_array();
  w.key("table_overlaps");
  w.begin_array();
  for (std::uint64_t page : table_overlap_pages(input)) w.number(page);
  w.end_array();
  w.key("pictures");
  w.begin_array();
  for (const PictureFrame& frame : frames.frames) {
    w.begin_object();
    field(w, "page", frame.page);
    field(w, "width_pt", frame.width_pt);
    field(w, "height_pt", frame.height_pt);
    field(w, "raster", frame.picture.raster);
    w.key("note");
    // Written for every picture, so a frame without a placement note shows "note": null.
    write_note(w, placement_note(frame));
    w.end_object();
  }
  w.end_array();
  w.key("extents");
  w.begin_array();
  const auto extents = page_content_extents(doc, input.setup);
  // The position in `extents` is the page number, again from 0.
  for (std::size_t page = 0; page < extents.size(); ++page) {
    const PageExtents& e = extents[page];
    w.begin_object();
    field(w, "page", std::uint64_t{page});
    field(w, "printed", e.printed);
    field(w, "top_mm", e.top_mm);
    field(w, "bottom_mm", e.bottom_mm);
    field(w, "inside_mm", e.inside_mm);
    field(w, "outside_mm", e.outside_mm);
    w.end_object();
  }
  w.end_array();
  w.end_object();
}

// Arguments are checked first, then the setup, the pictures and the compiled document are obtained
// in turn, each failure ending the command. Only then are the marks read from the document and the
// JSON built.
int layout(const Args& args) {
  ArgReader reader(args);
  const auto setup_path = reader.option("setup");
  const auto lines_page = reader.option("lines");
  const auto rest = reader.positional();
  if (!rest || rest->size() != 1) return usage_error("layout");
  std::size_t line_page = 0;
  // The whole text has to be a number: "12" is taken, "12a" or an empty text gives the usage
  // error. Whether the page exists is found out only after compiling.
  if (lines_page) {
    const char* end = lines_page->data() + lines_page->size();
    auto [p, e] = std::from_chars(lines_page->data(), end, line_page);
    if (e != std::errc() || p != end) return usage_error("layout");
  }
  // Stays empty without --setup, and the views are then computed with no setup.
  std::optional<PageSetup> setup;
  if (setup_path) {
    setup = read_setup(*setup_path);
    if (!setup) return kFailed;
  }
  // The pictures come first because compile_folder takes them as input.
  const auto pictures = folder_pictures(rest->front());
  if (!pictures) return kFailed;
  const auto doc = compile_folder(rest->front(), *pictures);
  if (!doc) return kFailed;
  const LayoutMarks marks = read_marks(*doc);
  const LayoutInput input{*doc, marks.tables, setup};
  json::StringSink sink;
  {
    json::Writer w(sink, /*pretty=*/true);
    if (lines_page) {
      // Only the lines of the one page are written in this mode; none of the other views are
      // computed.
      const auto lines = page_lines(input, line_page, std::numeric_limits<double>::infinity());
      if (!lines) return fail("no page " + *lines_page + " (the document has " + std::to_string(doc->page_count()) + ")");
      write_lines(w, *lines);
    } else {
      write_views(w, input, marks);
    }
  }
  std::cout << sink.str() << "\n";
  return kOk;
}

MLF_DEV_COMMAND("layout", "DIR [--setup FILE] [--lines PAGE]",
                "compile a folder and print its layout views (or one page's lines) as JSON", layout);

}  // namespace
}  // namespace marrowleaf::dev
