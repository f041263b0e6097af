// Settings changes, preferences and metadata from command arguments.
#include "bridge/codecs/settings_read.h"

#include "model/print_target.h"
#include "model/record_read.h"
#include "strict_record.h"

namespace marrowleaf::desktop {

namespace {

using model::ReadMode;
using model::ReadStatus;

// Reads settings changes, preferences and metadata from command arguments. Changes and preferences
// share read_strict, which is driven by a table of fields and refuses unknown keys, while metadata
// goes straight to the model's own reader. Two fields of a settings change, params and target,
// need functions of their own to settle what null means and to store the result. Error texts pass
// through argument_message before they leave.
ReadStatus read_params(const json::Value& v, app::SettingsChange& out, ReadMode mode) {
  // Null is no map here: a null value asks for a default only inside the map.
  json::Object params;
  if (auto s = model::read_value(v, params, mode); !s) return s;
  out.params = std::move(params);
  return ok_unit();
}

ReadStatus read_target(const json::Value& v, app::SettingsChange& out, ReadMode) {
  // An explicit null ends the same as an absent key, with no target set. It has to be handled
  // before the conversion, which is meant for a real value.
  if (v.is_null()) {
    out.target.reset();
    return ok_unit();
  }
  auto target = model::print_target_from_json(v);
  if (!target) return model::read_failure(std::move(target).error());
  out.target = *target;
  return ok_unit();
}

// The order is also that of the array form: theme, trim, params, target. All four are optional, so
// an empty object is a valid change that sets nothing.
constexpr model::FieldSpec<app::SettingsChange> kChangeFields[] = {
    model::field<&app::SettingsChange::theme>("theme", model::kOptional),
    model::field<&app::SettingsChange::trim>("trim", model::kOptional),
    {"params", model::kOptional, &read_params},
    {"target", model::kOptional, &read_target},
};

// A missing key keeps the value that a newly constructed Prefs has, so a partial object is filled
// up from the defaults and not from the preferences in force.
constexpr model::FieldSpec<app::Prefs> kPrefsFields[] = {
    model::field<&app::Prefs::ui_language>("ui_language", model::kOptional),
    model::field<&app::Prefs::update_check>("update_check", model::kOptional),
    model::field<&app::Prefs::default_folder>("default_folder", model::kOptional),
    model::field<&app::Prefs::welcome_seen>("welcome_seen", model::kOptional),
    model::field<&app::Prefs::tour_seen>("tour_seen", model::kOptional),
};

// Object form with unknown keys refused, or the array of the fields by position (it may stop
// early); the values are read as the book file reads them.
template <typename T>
ReadResult<T> read_strict(const json::Value& v, std::span<const model::FieldSpec<T>> fields,
                          std::string_view expecting) {
  T out;
  ReadStatus status = ok_unit();
  if (v.is_object()) {
    status = read_strict_object(v.as_object(), out, fields, ReadMode::Tree);
  } else if (v.is_array()) {
    // Only the first text is filled in, unlike the record in ops_read.cpp, which fills the second:
    // this read uses Tree mode, that one Buffered.
    const model::RecordSpec<T> record{expecting, "", fields};
    status = model::read_array_fields(v.as_array(), out, record, ReadMode::Tree);
  } else {
    // Null, numbers, text and booleans end here, named against the expected struct.
    status = model::read_failure(model::invalid_type(v, expecting));
  }
  if (!status) return err(argument_message(std::move(status).error()));
  return out;
}

}  // namespace

ReadResult<app::SettingsChange> read_settings_change(const json::Value& value) {
  if (deeper_than(value, kMaxArgumentDepth)) return err(std::string("recursion limit exceeded"));
  return read_strict<app::SettingsChange>(value, kChangeFields, "struct SettingsChange");
}

ReadResult<app::Prefs> read_prefs(const json::Value& value) {
  return read_strict<app::Prefs>(value, kPrefsFields, "struct Prefs");
}

// Does not use read_strict, so the model's reader decides which keys and forms are accepted. The
// depth check comes first, as for a settings change.
ReadResult<model::Metadata> read_metadata_argument(const json::Value& value) {
  if (deeper_than(value, kMaxArgumentDepth)) return err(std::string("recursion limit exceeded"));
  model::Metadata out;
  if (auto s = model::read_value(value, out, ReadMode::Buffered); !s) return err(argument_message(std::move(s).error()));
  return out;
}

}  // namespace marrowleaf::desktop
