// Writers of the command answers.
#include "bridge/codecs/answers_write.h"

#include <cmath>

#include "import/outcome_json.h"
#include "model/book_json.h"
#include "model/print_target.h"
#include "typeset/design.h"
#include "typeset/finding_json.h"
#include "typeset/param_json.h"
#include "typeset/theme.h"
#include "bridge/codecs/values_write.h"

namespace marrowleaf::desktop {
namespace {

// Writes only the value, so the caller must have written the key just before. The test is on the
// optional and not on the number: a present 0 is written as 0, and only an absent one becomes
// null. The cast to 64 bits lets one template serve fields of different integer types, which must
// not be negative, since a negative number would wrap to a huge one.
template <typename T>
void optional_number(Writer& w, const std::optional<T>& n) {
  if (n)
    w.number(static_cast<std::uint64_t>(*n));
  else
    w.null();
}

}  // namespace

// The order of the calls is the order of the keys in the text, so moving a pair of lines changes
// the answer. The whole object is one value: the open, import, edit and image answers write their
// "status" key first and then call this. A project without a path still has the "path" key, with
// null.
void write_project_status(Writer& w, const app::ProjectStatus& s) {
  w.begin_object();
  w.key("path");
  write_text_or_null(w, s.path);
  w.key("file_name");
  write_text_or_null(w, s.file_name);
  w.key("revision");
  w.number(s.revision);
  w.key("dirty");
  w.boolean(s.dirty);
  w.key("can_undo");
  w.boolean(s.can_undo);
  w.key("can_redo");
  w.boolean(s.can_redo);
  w.end_object();
}

// The flags are written even when false and "sections" even when empty, as [], so the shape is the
// same for every edit. A change to sections 3 and 7 alone gives four false flags and
// "sections":[3,7].
void write_changes(Writer& w, const app::Changes& c) {
  w.begin_object();
  w.key("metadata");
  w.boolean(c.metadata);
  w.key("style");
  w.boolean(c.style);
  w.key("target");
  w.boolean(c.target);
  w.key("outline");
  w.boolean(c.outline);
  w.key("sections");
  w.begin_array();
  for (auto id : c.sections) w.number(id);
  w.end_array();
  w.end_object();
}

void write_asset_info(Writer& w, const app::AssetInfo& info) {
  w.begin_object();
  w.key("asset");
  w.string(info.asset);
  w.key("media_type");
  w.string(info.media_type);
  w.key("width_px");
  optional_number(w, info.width_px);
  w.key("height_px");
  optional_number(w, info.height_px);
  w.key("dpi");
  // JSON has no form for NaN or infinity, so a resolution that is not finite is written as null,
  // just like one that is absent; the reader cannot tell the two apart.
  if (info.dpi && std::isfinite(*info.dpi))
    w.number_f32(*info.dpi);
  else
    w.null();
  w.key("bytes");
  w.number(info.bytes);
  w.end_object();
}

Status<std::string> write_settings(Writer& w, const app::Settings& settings) {
  w.begin_object();
  w.key("style");
  // On failure this returns with the outer object still open, so the writer's text is not complete
  // JSON. Callers have to test the status before they use the text, and must not go on writing
  // members after an error.
  if (auto s = model::write_style_settings(w, settings.style, 1); !s) return s;
  w.key("target");
  w.begin_object();
  w.key("retailer");
  // Without a retailer the target object is still written, with "retailer" null and its own
  // "bleed" flag.
  if (settings.target.retailer)
    write_retailer(w, *settings.target.retailer);
  else
    w.null();
  w.key("bleed");
  w.boolean(settings.target.bleed);
  w.end_object();
  w.key("warnings");
  w.begin_array();
  for (const auto& warning : settings.warnings) typeset::write_warning(w, warning);
  w.end_array();
  w.end_object();
  return ok_unit();
}

void write_outline(Writer& w, const app::OutlineResponse& outline) {
  w.begin_object();
  w.key("revision");
  w.number(outline.revision);
  w.key("sections");
  w.begin_array();
  for (const auto& e : outline.sections) {
    w.begin_object();
    w.key("id");
    w.number(e.id);
    w.key("kind");
    // The numeric value of the kind is the index into the name table, so the enumerators and the
    // names must stay in the same order: a kind of value 2 takes the third name. A kind added to
    // one needs its name added to the other.
    w.string(model::kSectionKindNames[static_cast<std::size_t>(e.kind)]);
    w.key("title");
    write_text_or_null(w, e.title);
    w.key("numbering");
    write_numbering(w, e.numbering);
    w.key("number");
    // Null when the section has no number, whereas "numbering" above is always an object, such as
    // {"type":"explicit","value":4}.
    optional_number(w, e.number);
    w.key("has_epigraph");
    w.boolean(e.has_epigraph);
    w.key("has_design");
    w.boolean(e.has_design);
    w.key("design_names");
    w.begin_array();
    for (const auto& name : e.design_names) w.string(name);
    w.end_array();
    w.key("kind_key");
    w.string(e.kind_key);
    w.key("blocks");
    w.number(e.blocks);
    w.key("words");
    w.number(e.words);
    w.key("epigraph_words");
    w.number(e.epigraph_words);
    w.end_object();
  }
  w.end_array();
  w.end_object();
}

void write_presets(Writer& w, const app::DesignPresets& presets) {
  w.begin_object();
  w.key("trims");
  w.begin_array();
  for (const auto& t : presets.trims) {
    w.begin_object();
    w.key("label");
    w.string(t.label);
    w.key("trim");
    write_trim_size(w, t.trim);
    w.end_object();
  }
  w.end_array();
  w.key("retailers");
  w.begin_array();
  for (const auto& r : presets.retailers) {
    w.begin_object();
    w.key("retailer");
    write_retailer(w, r.retailer);
    w.key("bleed");
    w.begin_object();
    w.key("mm");
    w.number_f32(r.bleed_mm);
    w.key("on_gutter");
    w.boolean(r.on_gutter);
    w.end_object();
    w.key("page_limits");
    // The pair is (min, max): limits of (24, 800) become {"min":24,"max":800}. A retailer without
    // limits keeps the key, with null.
    if (r.page_limits) {
      w.begin_object();
      w.key("min");
      w.number(static_cast<std::uint64_t>(r.page_limits->first));
      w.key("max");
      w.number(static_cast<std::uint64_t>(r.page_limits->second));
      w.end_object();
    } else {
      w.null();
    }
    w.end_object();
  }
  w.end_array();
  w.key("pictures");
  w.begin_array();
  for (const auto& p : presets.pictures) {
    w.begin_object();
    w.key("param");
    w.string(p.param);
    w.key("value");
    w.string(p.value);
    w.key("picture");
    w.string(p.picture);
    w.end_object();
  }
  w.end_array();
  w.key("page_types");
  w.begin_array();
  for (const auto& t : presets.page_types) {
    w.begin_object();
    w.key("id");
    w.string(t.id);
    w.key("label");
    write_words(w, t.label);
    w.key("hint");
    write_words(w, t.hint);
    w.key("params");
    // The parameters go out as one generic JSON value, so the order of their keys is not set here,
    // unlike that of the members around them.
    w.value(model::json::Value(t.params));
    w.end_object();
  }
  w.end_array();
  w.end_object();
}

void write_themes(Writer& w, const std::vector<app::ThemeInfo>& themes) {
  w.begin_array();
  for (const auto& info : themes) {
    // Bound by reference, so the manifest is not copied. The theme is dereferenced without a test,
    // so each entry handed in must have one.
    const auto& m = info.theme->manifest;
    w.begin_object();
    w.key("id");
    w.string(info.id);
    w.key("manifest");
    w.begin_object();
    w.key("name");
    write_words(w, m.name);
    w.key("description");
    write_words(w, m.description);
    w.key("fonts");
    w.begin_array();
    for (const auto& font : m.fonts) w.string(font);
    w.end_array();
    w.key("trims");
    w.begin_array();
    for (const auto& trim : m.trims) write_trim_size(w, trim);
    w.end_array();
    w.key("params");
    w.begin_array();
    for (const auto& def : m.params) typeset::write_param_def(w, def);
    w.end_array();
    w.key("owned");
    w.begin_array();
    for (const auto& name : m.owned) w.string(name);
    w.end_array();
    w.end_object();
    w.key("thumbnail");
    w.string(info.thumbnail);
    w.end_object();
  }
  w.end_array();
}

void write_cover(Writer& w, const app::CoverResponse& cover) {
  w.begin_object();
  w.key("revision");
  w.number(cover.revision);
  w.key("cover");
  // Having no cover is a normal answer, not an error: "cover" is null and the findings still
  // follow.
  if (cover.cover) {
    w.begin_object();
    w.key("asset");
    w.string(cover.cover->asset);
    w.key("media_type");
    w.string(cover.cover->media_type);
    w.key("width_px");
    optional_number(w, cover.cover->width_px);
    w.key("height_px");
    optional_number(w, cover.cover->height_px);
    w.key("bytes");
    w.number(cover.cover->bytes);
    w.end_object();
  } else {
    w.null();
  }
  w.key("findings");
  w.begin_array();
  for (const auto& f : cover.findings) {
    w.begin_object();
    // The severity and location writers put down their own keys, which is why no key call precedes
    // them. The order matches the e-book findings of the preflight: severity, location, code, the
    // code's own keys, message.
    typeset::write_severity(w, f.severity);
    // The empty alternative means the finding has no place; the key is then left out, not written
    // as null.
    if (!std::holds_alternative<std::monostate>(f.location)) typeset::write_location(w, f.location);
    w.key("code");
    w.string(epub::epub_finding_code(f.finding));
    for (const auto& [name, value] : epub::epub_finding_fields(f.finding)) {
      w.key(name);
      // Anything that is not a string is read as an unsigned 64-bit number. std::get throws on
      // another alternative, so a new kind of field value needs a branch of its own here.
      if (const auto* text = std::get_if<std::string>(&value))
        w.string(*text);
      else
        w.number(std::get<std::uint64_t>(value));
    }
    w.key("message");
    w.string(f.message);
    w.end_object();
  }
  w.end_array();
  w.end_object();
}

Status<std::string> write_book_response(Writer& w, const app::BookResponse& book) {
  w.begin_object();
  w.key("revision");
  w.number(book.revision);
  w.key("book");
  // The book pointer must be set. If the book writer fails, "section_ids" is never reached and the
  // object stays open, as in write_settings.
  if (auto s = model::write_book(w, *book.book); !s) return s;
  w.key("section_ids");
  w.begin_array();
  for (auto id : book.section_ids) w.number(id);
  w.end_array();
  w.end_object();
  return ok_unit();
}

void write_open(Writer& w, const app::OpenResponse& open) {
  w.begin_object();
  w.key("status");
  write_project_status(w, open.status);
  w.key("autosave_found");
  w.boolean(open.autosave_found);
  w.key("saved_at");
  // Both times are written whatever "autosave_found" says; each is null when its text is absent.
  write_text_or_null(w, open.saved_at);
  w.key("autosaved_at");
  write_text_or_null(w, open.autosaved_at);
  w.end_object();
}

void write_import(Writer& w, const app::ImportResponse& response) {
  w.begin_object();
  w.key("status");
  write_project_status(w, response.status);
  w.key("warnings");
  import::write_warnings(w, response.warnings);
  w.end_object();
}

void write_edit(Writer& w, const app::EditResponse& response) {
  w.begin_object();
  w.key("status");
  write_project_status(w, response.status);
  w.key("changes");
  write_changes(w, response.changes);
  w.end_object();
}

void write_image(Writer& w, const app::ImageResponse& response) {
  w.begin_object();
  w.key("status");
  write_project_status(w, response.status);
  w.key("changes");
  write_changes(w, response.changes);
  w.key("image");
  write_asset_info(w, response.image);
  w.end_object();
}

// Builds the same members as api_error_to_json, but as text in a fixed order. A member added to
// one has to be added to the other, or the two forms of an error will differ.
void write_error(Writer& w, const app::AppError& error) {
  w.begin_object();
  w.key("code");
  w.string(app::error_code_wire(app::error_code(error)));
  w.key("message");
  w.string(error.message());
  // The index exists only in this kind of error, so the kind is tested before it is read. An error
  // with index 2 gives "op":2; for other errors the key is missing, not null.
  if (error.is<app::AppError::InvalidOp>()) {
    w.key("op");
    w.number(error.as<app::AppError::InvalidOp>().index);
  }
  w.end_object();
}

// The value form of write_error, as an Answer of kind Error carries a JSON value and not text.
model::json::Value api_error_to_json(const app::AppError& error) {
  model::json::Object object;
  object.emplace("code", std::string(app::error_code_wire(app::error_code(error))));
  object.emplace("message", error.message());
  if (error.is<app::AppError::InvalidOp>()) object.emplace("op", error.as<app::AppError::InvalidOp>().index);
  return model::json::Value(std::move(object));
}

// Needs no AppError, only a message, and never writes "op". The code is a literal here and does
// not come from error_code_wire, so a change to the wire names does not reach it.
void write_internal(Writer& w, const std::string& message) {
  w.begin_object();
  w.key("code");
  w.string("internal");
  w.key("message");
  w.string(message);
  w.end_object();
}

}  // namespace marrowleaf::desktop
