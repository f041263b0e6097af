// JSON form of the style settings, the trim size and the custom theme link. The settings and
// the link keep unknown keys in their extra maps and read from objects only.
#include "records.h"

namespace marrowleaf::model {

namespace {

// Both sizes are required: a trim with only one of them does not read.
constexpr FieldSpec<TrimSize> kTrimFields[] = {
    field<&TrimSize::width_mm>("width_mm", kRequired),
    field<&TrimSize::height_mm>("height_mm", kRequired),
};
constexpr RecordSpec<TrimSize> kTrim{"struct TrimSize", "struct TrimSize with 2 elements", kTrimFields};

constexpr FieldSpec<CustomThemeLink> kThemeLinkFields[] = {
    field<&CustomThemeLink::id>("id", kRequired),
    field<&CustomThemeLink::name>("name", kRequired),
    field<&CustomThemeLink::hash>("hash", kRequired),
};
// The function at the end hands out the address of the link's own extra map, so unknown keys land
// in the record being read.
constexpr RecordSpec<CustomThemeLink> kLink{
    "struct CustomThemeLink", "", kThemeLinkFields,
    [](CustomThemeLink& l) { return &l.extra; }};

// Only theme and trim must be present. A key added here also needs a line in write_json below, or
// it would be read and then lost on writing.
constexpr FieldSpec<StyleSettings> kStyleFields[] = {
    field<&StyleSettings::theme>("theme", kRequired),
    field<&StyleSettings::trim>("trim", kRequired),
    field<&StyleSettings::params>("params", kOptional),
    field<&StyleSettings::kinds>("kinds", kOptional),
    field<&StyleSettings::params_version>("params_version", kOptional),
    field<&StyleSettings::custom_theme>("custom_theme", kOptional),
};
constexpr RecordSpec<StyleSettings> kStyle{
    "struct StyleSettings", "", kStyleFields,
    [](StyleSettings& s) { return &s.extra; }};

}  // namespace

ReadStatus read_value(const json::Value& v, TrimSize& out, ReadMode mode) {
  return read_record(v, out, kTrim, mode);
}

ReadStatus read_value(const json::Value& v, CustomThemeLink& out, ReadMode mode) {
  return read_record(v, out, kLink, mode);
}

ReadStatus read_value(const json::Value& v, StyleSettings& out, ReadMode mode) {
  return read_record(v, out, kStyle, mode);
}

// Writes the known members first, then the extra ones. "params" is written even when empty, as {},
// though the reader does not insist on it.
void write_json(json::Writer& w, const StyleSettings& s) {
  w.begin_object();
  write_string_member(w, "theme", s.theme);
  w.key("trim");
  w.begin_object();
  w.key("width_mm");
  w.number_f32(s.trim.width_mm);
  w.key("height_mm");
  w.number_f32(s.trim.height_mm);
  w.end_object();
  w.key("params");
  write_map(w, s.params);
  // An empty set of groups leaves the key out altogether, whereas a group with no parameters still
  // appears under its name as an empty object.
  if (!s.kinds.empty()) {
    w.key("kinds");
    w.begin_object();
    for (const auto& [group, params] : s.kinds) {
      w.key(group);
      write_map(w, params);
    }
    w.end_object();
  }
  // The test is for presence, so a stored version of 0 is written too.
  if (s.params_version) {
    w.key("params_version");
    w.number(static_cast<std::uint64_t>(*s.params_version));
  }
  if (s.custom_theme) {
    const auto& link = *s.custom_theme;
    w.key("custom_theme");
    w.begin_object();
    write_string_member(w, "id", link.id);
    write_string_member(w, "name", link.name);
    write_string_member(w, "hash", link.hash);
    // The link's unknown keys belong inside its own object, so they must be written before that
    // object is closed; the settings' own follow one level up.
    write_extra(w, link.extra);
    w.end_object();
  }
  // Must come before the closing end_object, because the entries join the object that is still
  // open.
  write_extra(w, s.extra);
  w.end_object();
}

}  // namespace marrowleaf::model
