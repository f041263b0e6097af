// Picture parameters and picture lists.
#include "app_api/design_pictures.h"

#include <filesystem>

#include <fmt/format.h>

#include "app_api/design.h"
#include "base/unicode.h"
#include "book_text.h"
#include "typeset/theme.h"

namespace marrowleaf::app {
namespace {

namespace json = model::json;

// Puts pictures into the book's theme settings, as the value of one setting or as named entries of
// a list, and renames such entries. The editing functions check their input, work on copies of the
// style or list, and hand the finished changes to one commit_changes call, so input refused on the
// way has changed nothing in the open book. List entries are found by name, which is why adding
// makes names unique and renaming also follows the name into the sections' own styles.
bool is_picture_list(std::string_view param) { return param == "edge-strip-items" || param == "opener-images"; }

// Null when the name is missing or not a string, so list_has_entry and the rename loop pass over
// such entries. The pointer leads into `entry` and holds only until that value changes.
const std::string* entry_name(const json::Value& entry) {
  const json::Value* name = entry.find("name");
  return name != nullptr && name->is_string() ? &name->as_string() : nullptr;
}

// The first `count` characters (scalar values) of a text.
std::string_view first_chars(std::string_view text, std::size_t count) {
  // `at` counts bytes but moves by whole characters, so the cut can't split one: the first two
  // characters of "éab" are three bytes.
  std::size_t at = 0;
  for (std::size_t n = 0; n < count && at < text.size(); ++n) at += base::unicode::decode_utf8(text, at).length;
  return text.substr(0, at);
}

// Counts characters, not bytes: "né" gives 2 although it takes 3 bytes.
std::size_t char_count(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t at = 0; at < text.size(); ++n) at += base::unicode::decode_utf8(text, at).length;
  return n;
}

// Drops the folder and the last extension: "art/map.old.png" gives "map.old". A path without a
// file name, such as "art/" or "..", gives an empty text, and add_list_picture then uses its own
// fallback.
std::string file_stem(const std::string& path) {
  const std::filesystem::path p(path);
  const std::string name = p.filename().native();
  if (name.empty() || name == "." || name == "..") return {};
  return path_text(p.stem().native());
}

// Builds a change that sets a single parameter. `params` needs an object of its own before the
// name can be stored in it.
SettingsChange params_change(const std::string& name, json::Value value) {
  SettingsChange change;
  change.params = json::Object{};
  (*change.params)[name] = std::move(value);
  return change;
}

}  // namespace

bool has_asset(const std::vector<model::Asset>& pictures, std::string_view id) {
  return std::any_of(pictures.begin(), pictures.end(), [&](const model::Asset& a) { return a.id == id; });
}

// Looks for the quoted id in the book's compact text. A book whose text can't be made counts as
// using the picture, so set_param_image keeps a picture it can't rule out.
bool book_uses_asset(const model::Book& book, std::string_view id) {
  const auto text = compact_book_text(book);
  return !text || count_quoted(*text, id) > 0;
}

bool list_has_entry(const json::Array& entries, std::string_view name) {
  return std::any_of(entries.begin(), entries.end(), [&](const json::Value& e) {
    const auto* n = entry_name(e);
    return n != nullptr && *n == name;
  });
}

// Accepts names that some built-in theme declares as an image parameter, whichever theme the book
// has now. The new picture and the new setting go into one commit, together with the removal of
// the replaced picture if nothing else uses it.
Result<ImageResponse, AppError> set_param_image(Workspace& workspace, const std::string& name, const std::string& path) {
  return guarded<ImageResponse>([&]() -> Result<ImageResponse, AppError> {
    auto themes = typeset::built_in_themes();
    if (!themes) return err(theme_failure(themes.error()));
    bool known = false;
    for (const auto& theme : *themes)
      for (const auto& def : theme.manifest.params)
        if (def.name == name && typeset::kind_name(def.kind) == "image") known = true;
    if (!known) return err(AppError{AppError::InvalidSettings{fmt::format("`{}` is not a picture setting of any theme", name)}});
    if (!workspace.project) return err(AppError{AppError::NoProject{}});
    const OpenProject& p = *workspace.project;
    auto asset = read_picture_file(path, *p.pictures);
    if (!asset) return err(std::move(asset).error());
    // Taken now, because the asset is moved into the change below while the answer still needs its
    // details.
    AssetInfo info = asset_info(*asset);
    auto style = apply_settings_change(p.book->style, params_change(name, json::Value(asset->id)));
    if (!style) return err(std::move(style).error());
    // Stays empty when the setting is absent or not a text; then there is no old picture to
    // remove.
    std::optional<std::string> old;
    if (auto it = p.book->style.params.find(name); it != p.book->style.params.end() && it->second.is_string())
      old = it->second.as_string();
    BookChange::SetAssets assets;
    if (old && has_asset(*p.pictures, *old)) {
      // The check runs on a copy with the new style: the current book still names the old picture
      // in this very setting and would count as using it.
      model::Book changed = *p.book;
      changed.style = *style;
      if (!book_uses_asset(changed, *old)) assets.remove.push_back(*old);
    }
    assets.add.emplace_back(p.pictures->size(), std::move(asset).value());
    std::vector<BookChange> changes;
    changes.push_back(std::move(assets));
    changes.push_back(BookChange::SetStyle{std::move(style).value()});
    auto done = commit_changes(workspace, std::nullopt, std::move(changes));
    if (!done) return err(std::move(done).error());
    return ImageResponse{std::move(done->status), std::move(done->changes), std::move(info)};
  });
}

Result<ImageResponse, AppError> add_list_picture(Workspace& workspace, const std::string& param,
                                                 const std::string& path, const std::optional<std::string>& name) {
  if (!is_picture_list(param))
    return err(AppError{AppError::InvalidSettings{fmt::format("`{}` is not a list of pictures", param)}});
  if (!workspace.project) return err(AppError{AppError::NoProject{}});
  return guarded<ImageResponse>([&]() -> Result<ImageResponse, AppError> {
    const OpenProject& p = *workspace.project;
    auto asset = read_picture_file(path, *p.pictures);
    if (!asset) return err(std::move(asset).error());
    AssetInfo info = asset_info(*asset);
    json::Array list;
    if (auto it = p.book->style.params.find(param); it != p.book->style.params.end() && it->second.is_array())
      list = it->second.as_array();
    // A list already at kListEntryLimit is refused; one entry fewer still takes the new one.
    if (list.size() > kListEntryLimit - 1)
      return err(AppError{AppError::InvalidSettings{
          fmt::format("the list `{}` holds at most {} entries", param, kListEntryLimit)}});
    // The given name comes first, then the file's stem, then "Picture". A name of white space
    // alone counts as none.
    std::string base;
    if (name) base = std::string(base::unicode::trim_white_space(*name));
    if (base.empty()) base = file_stem(path);
    // 56 characters leave room for a space and a number up to 999 within the 60 that
    // rename_list_entry allows (56 + 4). The second trim removes a space the cut may have left at
    // the end.
    base = std::string(base::unicode::trim_white_space(first_chars(base, 56)));
    if (base.empty()) base = "Picture";
    std::string entry_name = base;
    // With "Map" and "Map 2" in the list, a further "Map" becomes "Map 3".
    for (std::uint64_t n = 2; list_has_entry(list, entry_name); ++n) entry_name = fmt::format("{} {}", base, n);
    json::Object entry;
    entry["name"] = entry_name;
    if (param == "opener-images") {
      entry["asset"] = asset->id;
      // A new opener picture becomes the default only if no entry is marked so with a true
      // boolean, as in an empty list; an existing default stays.
      const bool has_default = std::any_of(list.begin(), list.end(), [](const json::Value& e) {
        const json::Value* d = e.find("default");
        return d != nullptr && d->is_bool() && d->as_bool();
      });
      if (!has_default) entry["default"] = true;
    } else {
      entry["kind"] = "picture";
      entry["asset"] = asset->id;
    }
    list.push_back(json::Value(std::move(entry)));
    auto style = apply_settings_change(p.book->style, params_change(param, json::Value(std::move(list))));
    if (!style) return err(std::move(style).error());
    std::vector<BookChange> changes;
    changes.push_back(add_asset_change(std::move(asset).value(), p.pictures->size()));
    changes.push_back(BookChange::SetStyle{std::move(style).value()});
    auto done = commit_changes(workspace, std::nullopt, std::move(changes));
    if (!done) return err(std::move(done).error());
    return ImageResponse{std::move(done->status), std::move(done->changes), std::move(info)};
  });
}

// Changes the name in the list and in the sections that refer to it, in one commit, so that they
// keep pointing at the entry. `from` is compared as given, while `to` is trimmed first.
Result<EditResponse, AppError> rename_list_entry(Workspace& workspace, const std::string& param,
                                                 const std::string& from, const std::string& to) {
  if (!is_picture_list(param))
    return err(AppError{AppError::InvalidSettings{fmt::format("`{}` is not a list of pictures or side items", param)}});
  const std::string next(base::unicode::trim_white_space(to));
  // The limit counts characters, so 60 accented letters pass even at two bytes each.
  if (next.empty() || char_count(next) > 60)
    return err(AppError{AppError::InvalidSettings{"an entry's name is 1\u201360 characters"}});
  if (!workspace.project) return err(AppError{AppError::NoProject{}});
  return guarded<EditResponse>([&]() -> Result<EditResponse, AppError> {
    const OpenProject& p = *workspace.project;
    json::Array list;
    bool is_list = false;
    if (auto it = p.book->style.params.find(param); it != p.book->style.params.end() && it->second.is_array()) {
      list = it->second.as_array();
      is_list = true;
    }
    if (!is_list || !list_has_entry(list, from))
      return err(AppError{AppError::InvalidSettings{fmt::format("the list has no entry `{}`", from)}});
    // Must come before the duplicate check, where an unchanged name would clash with itself.
    // Nothing is committed.
    if (from == next) return EditResponse{{}, workspace_status(workspace)};
    if (list_has_entry(list, next))
      return err(AppError{AppError::InvalidSettings{fmt::format("the list already has an entry `{}`", next)}});
    for (auto& entry : list) {
      const auto* n = entry_name(entry);
      if (n != nullptr && *n == from) {
        entry.as_object()["name"] = next;
        break;
      }
    }
    auto style = apply_settings_change(p.book->style, params_change(param, json::Value(std::move(list))));
    if (!style) return err(std::move(style).error());
    std::vector<BookChange> changes;
    changes.push_back(BookChange::SetStyle{std::move(style).value()});
    for (std::size_t i = 0; i < p.book->sections.size(); ++i) {
      model::ParamMap values = p.book->sections[i].style;
      bool changed = false;
      // A section picks one opener picture by a single name under `opener-image`, but side items
      // by an array of names under `edge-strip-items`.
      if (param == "opener-images") {
        if (auto it = values.find("opener-image"); it != values.end() && it->second.is_string() &&
                                                    it->second.as_string() == from) {
          it->second = json::Value(next);
          changed = true;
        }
      } else if (auto it = values.find("edge-strip-items"); it != values.end() && it->second.is_array()) {
        // Runs to the end of the array, so an item listed twice is renamed in both places.
        for (auto& element : it->second.as_array())
          if (element.is_string() && element.as_string() == from) {
            element = json::Value(next);
            changed = true;
          }
      }
      if (changed) changes.push_back(BookChange::SetSectionStyle{i, std::move(values)});
    }
    return commit_changes(workspace, std::nullopt, std::move(changes));
  });
}

}  // namespace marrowleaf::app
