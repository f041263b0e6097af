// Reading and writing EpubOptions as JSON, for the developer tool and the jobs that print them.
#include "epub/options_json.h"

#include <fmt/format.h>

#include <functional>
#include <map>

#include "model/json_text.h"
#include "typeset/fonts.h"

namespace marrowleaf::epub {

namespace json = model::json;

// Turns JSON into changes on an EpubOptions and prints one back as JSON. apply_epub_options_json
// gives read_object a table of key names and small readers; read_object walks the keys present in
// the input, so absent keys leave the options as they were. The readers return a Status, and the
// first failure ends the walk. epub_options_to_json writes the same keys that the tables accept;
// font bytes are left out and fetched again by file name from the typeset font table. ebook_fonts
// stands apart: it copies that table's entries for one family, matched exactly, and returns an
// empty list when none match.
std::vector<EpubFont> ebook_fonts(std::string_view family) {
  std::vector<EpubFont> out;
  for (const typeset::EbookFontFile& f : typeset::ebook_font_files()) {
    if (f.family == family) {
      out.push_back({std::string(f.family), std::string(f.file_name), std::string(f.bytes), f.italic, f.bold});
    }
  }
  return out;
}

namespace {

using Error = std::string;

// Gives the value readers one wording for a wrong value; want completes the sentence, as in "must
// be true or false".
Status<Error> bad(std::string_view key, std::string_view want) {
  return err(fmt::format("options: `{}` must be {}", key, want));
}

// The kind is tested before as_unsigned is called, and out is written after both checks pass, so a
// refused value leaves it alone. The limit is inclusive: with max 8, the number 8 is taken and 9
// is reported as not "an integer from 0 to 8".
Status<Error> read_uint(const json::Value& v, std::string_view key, std::uint64_t max, std::uint64_t& out) {
  if (v.kind() != json::Kind::Unsigned || v.as_unsigned() > max) {
    return bad(key, fmt::format("an integer from 0 to {}", max));
  }
  out = v.as_unsigned();
  return ok_unit();
}

// Takes the upper limit from the target's own type, so the cast cannot drop bits: for a
// std::uint8_t field 255 is stored, while 256 is refused instead of becoming 0. Range is all it
// checks, not whether the number stands for a known setting.
template <typename T>
Status<Error> read_small(const json::Value& v, std::string_view key, T& out) {
  std::uint64_t n = 0;
  auto s = read_uint(v, key, std::numeric_limits<T>::max(), n);
  if (s) out = static_cast<T>(n);
  return s;
}

Status<Error> read_bool(const json::Value& v, std::string_view key, bool& out) {
  if (v.kind() != json::Kind::Bool) return bad(key, "true or false");
  out = v.as_bool();
  return ok_unit();
}

Status<Error> read_string(const json::Value& v, std::string_view key, std::string& out) {
  if (!v.is_string()) return bad(key, "a string");
  out = v.as_string();
  return ok_unit();
}

// Null clears the option, while an empty string sets it to an empty string; the two stay distinct.
// The text goes through a local first, so a value of the wrong kind leaves the old setting in
// place.
Status<Error> read_opt_string(const json::Value& v, std::string_view key, std::optional<std::string>& out) {
  if (v.is_null()) {
    out.reset();
    return ok_unit();
  }
  std::string s;
  auto r = read_string(v, key, s);
  if (r) out = std::move(s);
  return r;
}

// The number is checked before the cast, so 0 to 8 become an OrnamentKind and 9 is an error. A new
// kind with a higher value needs this limit raised, or its number will be refused on reading.
Status<Error> read_ornament(const json::Value& v, std::string_view key, OrnamentKind& out) {
  std::uint64_t n = 0;
  auto s = read_uint(v, key, 8, n);
  if (s) out = static_cast<OrnamentKind>(n);
  return s;
}

using FieldReader = std::function<Status<Error>(const json::Value&, std::string_view)>;

// Looks up a reader for each key of the input instead of asking the input for each field. That
// makes an object a partial update: fields it does not mention are not touched, and no key is
// compulsory here.
Status<Error> read_object(const json::Value& v, std::string_view what,
                          const std::map<std::string, FieldReader, std::less<>>& fields) {
  if (!v.is_object()) return bad(what, "an object");
  for (const auto& [key, value] : v.as_object()) {
    const auto it = fields.find(key);
    // A misspelt key is an error instead of being skipped, so any key that epub_options_to_json
    // writes must also have an entry in the matching table.
    if (it == fields.end()) return err(fmt::format("options: unknown key `{}` in {}", key, what));
    // The key is passed on for use in the error message. Values stored by earlier keys are not
    // rolled back when a later one fails.
    if (auto s = it->second(value, key); !s) return s;
  }
  return ok_unit();
}

// Replaces a whole list or nothing. Items gather in a local vector that is moved into out after
// the last one is read, so if the third of three is bad, out still holds its former items. An
// empty array empties the list.
template <typename T>
Status<Error> read_list(const json::Value& v, std::string_view key, std::vector<T>& out,
                        const std::function<Status<Error>(const json::Value&, T&)>& one) {
  if (v.kind() != json::Kind::Array) return bad(key, "an array");
  std::vector<T> items;
  for (const json::Value& item : v.as_array()) {
    // Every item starts from a fresh T, so keys left out of an item take the defaults of T and not
    // values from the list being replaced.
    T t{};
    if (auto s = one(item, t); !s) return s;
    items.push_back(std::move(t));
  }
  out = std::move(items);
  return ok_unit();
}

// Reads one item of the section_designs list. Errors name the key or the list but not the position
// of the item. The numeric fields are checked for range by read_small, so their meaning is left to
// the code that uses them.
Status<Error> read_section_design(const json::Value& v, SectionDesign& d) {
  return read_object(v, "section_designs",
                     {{"accent_colour", [&](auto& x, auto k) { return read_opt_string(x, k, d.accent_colour); }},
                      {"paragraph_mode", [&](auto& x, auto k) { return read_small(x, k, d.paragraph_mode); }},
                      {"paragraph_indent", [&](auto& x, auto k) { return read_small(x, k, d.paragraph_indent); }},
                      {"scene_break_image_height",
                       [&](auto& x, auto k) -> Status<Error> {
                         // Null has to be caught before read_small, which would refuse it as not
                         // being an integer.
                         if (x.is_null()) {
                           d.scene_break_image_height.reset();
                           return ok_unit();
                         }
                         // The field is optional, and read_small needs a plain integer type to
                         // find its limit, so the height is read into a local and stored on
                         // success.
                         std::uint8_t h = 0;
                         auto s = read_small(x, k, h);
                         if (s) d.scene_break_image_height = h;
                         return s;
                       }},
                      {"plain_page", [&](auto& x, auto k) { return read_small(x, k, d.plain_page); }},
                      {"plain_page_title", [&](auto& x, auto k) { return read_small(x, k, d.plain_page_title); }},
                      {"titles", [&](auto& x, auto k) { return read_small(x, k, d.titles); }},
                      {"initial", [&](auto& x, auto k) { return read_small(x, k, d.initial); }},
                      {"lead_in", [&](auto& x, auto k) { return read_small(x, k, d.lead_in); }},
                      {"chapter_heading", [&](auto& x, auto k) { return read_small(x, k, d.chapter_heading); }},
                      {"opener_image_place", [&](auto& x, auto k) { return read_small(x, k, d.opener_image_place); }},
                      {"title_rule", [&](auto& x, auto k) { return read_small(x, k, d.title_rule); }},
                      {"subheading_accent", [&](auto& x, auto k) { return read_small(x, k, d.subheading_accent); }},
                      {"text_align", [&](auto& x, auto k) { return read_small(x, k, d.text_align); }},
                      {"chapter_opener", [&](auto& x, auto k) { return read_small(x, k, d.chapter_opener); }},
                      {"chapter_label", [&](auto& x, auto k) { return read_small(x, k, d.chapter_label); }},
                      {"scene_break", [&](auto& x, auto k) { return read_small(x, k, d.scene_break); }}});
}

// The JSON names a font but does not carry its bytes. Family, italic and bold are taken as given
// and are not compared with the table; file_name alone selects the data.
Status<Error> read_font(const json::Value& v, EpubFont& f) {
  auto s = read_object(v, "fonts",
                       {{"family", [&](auto& x, auto k) { return read_string(x, k, f.family); }},
                        {"file_name", [&](auto& x, auto k) { return read_string(x, k, f.file_name); }},
                        {"italic", [&](auto& x, auto k) { return read_bool(x, k, f.italic); }},
                        {"bold", [&](auto& x, auto k) { return read_bool(x, k, f.bold); }}});
  if (!s) return s;
  // This runs after read_object has finished, because file_name may come at any place among the
  // keys. The name must match exactly; without a match the font is refused, and read_list then
  // keeps the former fonts.
  for (const typeset::EbookFontFile& file : typeset::ebook_font_files()) {
    if (file.file_name == f.file_name) {
      f.data = std::string(file.bytes);
      return ok_unit();
    }
  }
  return err(fmt::format("options: the font file `{}` is not in the e-book font table", f.file_name));
}

}  // namespace

// Applies the JSON on top of the options passed in. On an error the keys handled before it stay
// applied, so a caller that wants all or nothing should work on a copy. Lists are replaced whole,
// not merged with the present ones.
Status<std::string> apply_epub_options_json(const json::Value& value, EpubOptions& o) {
  return read_object(
      value, "the options",
      {{"modified", [&](auto& x, auto k) { return read_string(x, k, o.modified); }},
       {"identifier", [&](auto& x, auto k) { return read_opt_string(x, k, o.identifier); }},
       {"kindle", [&](auto& x, auto k) { return read_bool(x, k, o.kindle); }},
       {"theme_css", [&](auto& x, auto k) { return read_string(x, k, o.theme_css); }},
       {"fonts", [&](auto& x, auto k) { return read_list<EpubFont>(x, k, o.fonts, read_font); }},
       {"opener_images",
        [&](auto& x, auto k) {
          // The inner readers take y and kk, the value and key inside one image, while x and k
          // belong to the list as a whole.
          return read_list<OpenerImage>(x, k, o.opener_images, [](const json::Value& v, OpenerImage& im) {
            return read_object(v, "opener_images",
                               {{"asset", [&](auto& y, auto kk) { return read_opt_string(y, kk, im.asset); }},
                                {"width", [&](auto& y, auto kk) { return read_small(y, kk, im.width); }}});
          });
        }},
       {"section_designs",
        [&](auto& x, auto k) { return read_list<SectionDesign>(x, k, o.section_designs, read_section_design); }},
       {"scene_break_image",
        [&](auto& x, auto) -> Status<Error> {
          if (x.is_null()) {
            o.scene_break_image.reset();
            return ok_unit();
          }
          // Starting from a new SceneBreakImage means the object replaces the former one entirely:
          // giving height alone does not keep the asset set earlier. It is moved into the options
          // after all its keys are read.
          SceneBreakImage im;
          auto s = read_object(x, "scene_break_image",
                               {{"asset", [&](auto& y, auto kk) { return read_string(y, kk, im.asset); }},
                                {"height", [&](auto& y, auto kk) { return read_small(y, kk, im.height); }}});
          if (s) o.scene_break_image = std::move(im);
          return s;
        }},
       {"accent_colour", [&](auto& x, auto k) { return read_opt_string(x, k, o.accent_colour); }},
       {"rule_length",
        [&](auto& x, auto k) -> Status<Error> {
          if (x.is_null()) {
            o.rule_length.reset();
            return ok_unit();
          }
          // The std::uint16_t sets the accepted range, 0 to 65535. Zero is stored as a length of
          // 0, which differs from null, the unset state.
          std::uint16_t n = 0;
          auto s = read_small(x, k, n);
          if (s) o.rule_length = n;
          return s;
        }},
       {"paragraph_mode", [&](auto& x, auto k) { return read_small(x, k, o.paragraph_mode); }},
       {"paragraph_indent", [&](auto& x, auto k) { return read_small(x, k, o.paragraph_indent); }},
       {"figure_corners", [&](auto& x, auto k) { return read_small(x, k, o.figure_corners); }},
       {"figure_radius", [&](auto& x, auto k) { return read_small(x, k, o.figure_radius); }},
       {"guillemets", [&](auto& x, auto k) { return read_bool(x, k, o.guillemets); }},
       {"opener_image_below", [&](auto& x, auto k) { return read_bool(x, k, o.opener_image_below); }},
       {"title_rule", [&](auto& x, auto k) { return read_bool(x, k, o.title_rule); }},
       {"keep_alignment", [&](auto& x, auto k) { return read_bool(x, k, o.keep_alignment); }},
       {"roomy_subheadings", [&](auto& x, auto k) { return read_bool(x, k, o.roomy_subheadings); }},
       {"titles_italic", [&](auto& x, auto k) { return read_bool(x, k, o.titles_italic); }},
       {"drop_cap", [&](auto& x, auto k) { return read_bool(x, k, o.drop_cap); }},
       {"lead_in", [&](auto& x, auto k) { return read_bool(x, k, o.lead_in); }},
       {"spaced_small_caps", [&](auto& x, auto k) { return read_bool(x, k, o.spaced_small_caps); }},
       {"chapter_heading", [&](auto& x, auto k) { return read_bool(x, k, o.chapter_heading); }},
       {"accent_in_ebook", [&](auto& x, auto k) { return read_bool(x, k, o.accent_in_ebook); }},
       {"subheading_accent", [&](auto& x, auto k) { return read_bool(x, k, o.subheading_accent); }},
       {"text_align", [&](auto& x, auto k) { return read_small(x, k, o.text_align); }},
       {"subheading_styles",
        [&](auto& x, auto k) -> Status<Error> {
          // The kind test comes first, so as_array is not called on another kind of value. The
          // exact size of three is what makes the fixed indices below valid.
          if (x.kind() != json::Kind::Array || x.as_array().size() != 3) return bad(k, "an array of three integers");
          for (std::size_t i = 0; i < 3; ++i) {
            // Numbers go straight into the options as they are read: for [1, 2, "x"] the first two
            // are already stored when the third fails.
            if (auto s = read_small(x.as_array()[i], k, o.subheading_styles[i]); !s) return s;
          }
          return ok_unit();
        }},
       {"chapter_opener", [&](auto& x, auto k) { return read_small(x, k, o.chapter_opener); }},
       {"chapter_label", [&](auto& x, auto k) { return read_small(x, k, o.chapter_label); }},
       {"scene_break", [&](auto& x, auto k) { return read_ornament(x, k, o.scene_break); }},
       {"fallback_scene_break", [&](auto& x, auto k) { return read_ornament(x, k, o.fallback_scene_break); }},
       {"toc_depth", [&](auto& x, auto k) { return read_small(x, k, o.toc_depth); }}});
}

// Writes every option, including those at their defaults, so reading the result replaces each of
// these settings whatever the target held before. A new option needs a line here and an entry in
// the reading table under the same key.
std::string epub_options_to_json(const EpubOptions& o) {
  json::StringSink sink;
  {
    // The writer works on the sink, and this inner block ends its life before take collects the
    // text.
    json::Writer w(sink, true);
    // An unset option is written as null and not omitted, because the reader treats a missing key
    // as "leave unchanged" and null as "clear".
    auto opt_string = [&](const char* key, const std::optional<std::string>& v) {
      w.key(key);
      if (v) w.string(*v);
      else w.null();
    };
    auto num = [&](const char* key, std::uint64_t v) {
      w.key(key);
      w.number(v);
    };
    auto flag = [&](const char* key, bool v) {
      w.key(key);
      w.boolean(v);
    };
    w.begin_object();
    w.key("modified");
    w.string(o.modified);
    opt_string("identifier", o.identifier);
    flag("kindle", o.kindle);
    w.key("theme_css");
    w.string(o.theme_css);
    w.key("fonts");
    w.begin_array();
    // The bytes in data are not written. read_font restores them through file_name, so a font
    // whose name is not in the table can be printed but not read back.
    for (const EpubFont& f : o.fonts) {
      w.begin_object();
      w.key("family");
      w.string(f.family);
      w.key("file_name");
      w.string(f.file_name);
      flag("italic", f.italic);
      flag("bold", f.bold);
      w.end_object();
    }
    w.end_array();
    w.key("opener_images");
    w.begin_array();
    for (const OpenerImage& im : o.opener_images) {
      w.begin_object();
      opt_string("asset", im.asset);
      num("width", im.width);
      w.end_object();
    }
    w.end_array();
    w.key("section_designs");
    w.begin_array();
    for (const SectionDesign& d : o.section_designs) {
      w.begin_object();
      opt_string("accent_colour", d.accent_colour);
      num("paragraph_mode", d.paragraph_mode);
      num("paragraph_indent", d.paragraph_indent);
      w.key("scene_break_image_height");
      // The braces permit widening to 64 bits but no narrowing, so a change to a type that might
      // lose values would fail to compile.
      if (d.scene_break_image_height) w.number(std::uint64_t{*d.scene_break_image_height});
      else w.null();
      num("plain_page", d.plain_page);
      num("plain_page_title", d.plain_page_title);
      num("titles", d.titles);
      num("initial", d.initial);
      num("lead_in", d.lead_in);
      num("chapter_heading", d.chapter_heading);
      num("opener_image_place", d.opener_image_place);
      num("title_rule", d.title_rule);
      num("subheading_accent", d.subheading_accent);
      num("text_align", d.text_align);
      num("chapter_opener", d.chapter_opener);
      num("chapter_label", d.chapter_label);
      num("scene_break", d.scene_break);
      w.end_object();
    }
    w.end_array();
    w.key("scene_break_image");
    // The presence test guards the two dereferences; the null in the other branch makes the reader
    // reset the image.
    if (o.scene_break_image) {
      w.begin_object();
      w.key("asset");
      w.string(o.scene_break_image->asset);
      num("height", o.scene_break_image->height);
      w.end_object();
    } else {
      w.null();
    }
    opt_string("accent_colour", o.accent_colour);
    w.key("rule_length");
    if (o.rule_length) w.number(std::uint64_t{*o.rule_length});
    else w.null();
    num("paragraph_mode", o.paragraph_mode);
    num("paragraph_indent", o.paragraph_indent);
    num("figure_corners", o.figure_corners);
    num("figure_radius", o.figure_radius);
    flag("guillemets", o.guillemets);
    flag("opener_image_below", o.opener_image_below);
    flag("title_rule", o.title_rule);
    flag("keep_alignment", o.keep_alignment);
    flag("roomy_subheadings", o.roomy_subheadings);
    flag("titles_italic", o.titles_italic);
    flag("drop_cap", o.drop_cap);
    flag("lead_in", o.lead_in);
    flag("spaced_small_caps", o.spaced_small_caps);
    flag("chapter_heading", o.chapter_heading);
    flag("accent_in_ebook", o.accent_in_ebook);
    flag("subheading_accent", o.subheading_accent);
    num("text_align", o.text_align);
    w.key("subheading_styles");
    w.begin_array();
    // Writes the styles in index order, which is the order the reader stores them in; it accepts
    // exactly three.
    for (const std::uint8_t s : o.subheading_styles) w.number(std::uint64_t{s});
    w.end_array();
    num("chapter_opener", o.chapter_opener);
    num("chapter_label", o.chapter_label);
    // Ornaments travel as their enumerator values, so renumbering OrnamentKind would change the
    // meaning of JSON already saved. read_ornament takes them back within 0 to 8.
    num("scene_break", static_cast<std::uint64_t>(o.scene_break));
    num("fallback_scene_break", static_cast<std::uint64_t>(o.fallback_scene_break));
    num("toc_depth", o.toc_depth);
    w.end_object();
  }
  return sink.take();
}

}  // namespace marrowleaf::epub
