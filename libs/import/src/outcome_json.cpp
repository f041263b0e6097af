// Writes an import outcome as JSON: the book through the model's writer, pictures as id, media
// type, byte count and pixel size, warnings as the bridge sends them.
#include "import/outcome_json.h"

#include <type_traits>

#include "model/book_json.h"
#include "model/json_text.h"

namespace marrowleaf::import {

namespace {

using model::json::Writer;

// Writes an import outcome as one JSON object holding the book, the pictures and the warnings in
// that order. outcome_to_json opens a Writer on a string sink and passes it down, so the calls
// must follow the JSON structure: a key, then its value, and an end for each begin. Absent
// optional fields are left out instead of written as null.
void write_detail(Writer& w, const WarningDetail& detail) {
  w.begin_object();
  w.key("kind");
  w.string(warning_detail_tag(detail));
  std::visit(
      [&](const auto& d) {
        using T = std::decay_t<decltype(d)>;
        if constexpr (std::is_same_v<T, ImageDetail>) {
          // An image detail without a name leaves an object holding just its kind.
          if (d.name) {
            w.key("name");
            w.string(*d.name);
          }
        } else if constexpr (std::is_same_v<T, FootnoteDetail>) {
          w.key("label");
          w.string(d.label);
        } else if constexpr (std::is_same_v<T, FrontMatterKeyDetail>) {
          w.key("key");
          w.string(d.key);
        } else if constexpr (std::is_same_v<T, FenceDetail>) {
          w.key("name");
          w.string(d.name);
        } else {
          // Takes whatever type the tests above did not. A new detail type without `breaks` fails
          // to compile here, so it needs a branch of its own.
          w.key("breaks");
          w.begin_array();
          for (const SceneBreakAt& b : d.breaks) {
            w.begin_object();
            w.key("block");
            w.number(b.block);
            w.key("words");
            w.string(b.words);
            w.end_object();
          }
          w.end_array();
        }
      },
      detail);
  w.end_object();
}

}  // namespace

void write_pictures(Writer& w, const std::vector<model::Asset>& pictures) {
  w.begin_array();
  for (const model::Asset& a : pictures) {
    w.begin_object();
    w.key("id");
    w.string(a.id);
    w.key("media_type");
    w.string(a.media_type);
    w.key("bytes");
    // The size of the content is written, not the content itself.
    w.number(static_cast<std::uint64_t>(a.bytes.size()));
    // Width and height appear together or not at all.
    if (a.width_px && a.height_px) {
      w.key("width_px");
      w.number(static_cast<std::uint64_t>(*a.width_px));
      w.key("height_px");
      w.number(static_cast<std::uint64_t>(*a.height_px));
    }
    if (a.dpi) {
      w.key("dpi");
      w.number_f32(*a.dpi);
    }
    w.end_object();
  }
  w.end_array();
}

void write_warnings(Writer& w, const std::vector<ImportWarning>& warnings) {
  w.begin_array();
  for (const ImportWarning& warning : warnings) {
    w.begin_object();
    w.key("kind");
    w.string(warning_kind_tag(warning.kind));
    w.key("location");
    w.number(warning.location);
    // Tests for presence, not value, so section 0 is written.
    if (warning.section) {
      w.key("section");
      w.number(*warning.section);
    }
    w.key("message");
    w.string(warning.message);
    if (warning.detail) {
      w.key("detail");
      write_detail(w, *warning.detail);
    }
    w.end_object();
  }
  w.end_array();
}

Result<std::string, std::string> outcome_to_json(const ImportOutcome& outcome) {
  model::json::StringSink sink;
  {
    // The inner scope destroys the Writer before the sink's text is taken.
    Writer w(sink, true);
    w.begin_object();
    w.key("book");
    // An error from the book writer ends the export, and the partial text is discarded with the
    // sink.
    if (auto written = model::write_book(w, outcome.book); !written) return err(written.error());
    w.key("pictures");
    write_pictures(w, outcome.pictures);
    w.key("warnings");
    write_warnings(w, outcome.warnings);
    w.end_object();
  }
  return sink.take();
}

}  // namespace marrowleaf::import
