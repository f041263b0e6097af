// recent.json: {"projects": [entries, newest first]}; entries are objects or arrays of three
// strings when read, objects when written.
#include "app_api/recent.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <memory>

#include "app_api/json_file.h"
#include "base/atomic_file.h"
#include "base/rfc3339.h"
#include "base/unicode.h"

namespace marrowleaf::app {

namespace json = model::json;

namespace {

// Both load_recent and save_recent take the path from here, so the list is read from the file it
// was written to.
std::string recent_path(const std::string& folder) { return folder + "/recent.json"; }

// A NUL would end the C string early and make stat look at a shorter, different path, so such a
// path counts as no file. Links are followed: a link to a regular file passes.
bool is_regular_file(const std::string& path) {
  struct stat st;
  return !base::has_nul(path) && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<std::string> canonical(const std::string& path) {
  if (base::has_nul(path)) return std::nullopt;
  // With a null buffer realpath allocates the result by malloc, so it has to go back through free
  // and not delete.
  std::unique_ptr<char, decltype(&::free)> real(::realpath(path.c_str(), nullptr), &::free);
  if (!real) return std::nullopt;
  return std::string(real.get());
}

// Takes both stored forms. The array form is read by position as path, title, opened_at; the
// object form is read by key, in any order, with unknown keys ignored. A missing field or a value
// that is not a string rejects the entry.
std::optional<Entry> read_entry(const json::Node& node) {
  if (node.kind == json::Kind::Array) {
    if (node.items.size() != 3) return std::nullopt;
    for (const json::Node& item : node.items) {
      if (item.kind != json::Kind::String) return std::nullopt;
    }
    return Entry{node.items[0].scalar.as_string(), node.items[1].scalar.as_string(),
                       node.items[2].scalar.as_string()};
  }
  if (node.kind != json::Kind::Object) return std::nullopt;
  const std::string* fields[3] = {nullptr, nullptr, nullptr};
  static constexpr std::string_view kNames[3] = {"path", "title", "opened_at"};
  for (const json::Member& member : node.members) {
    for (int i = 0; i < 3; ++i) {
      if (member.key != kNames[i]) continue;
      // A repeated field rejects the entry, whereas for a repeated "projects" key load_recent
      // takes the last one.
      if (fields[i] != nullptr || member.value.kind != json::Kind::String) return std::nullopt;
      fields[i] = &member.value.scalar.as_string();
    }
  }
  if (fields[0] == nullptr || fields[1] == nullptr || fields[2] == nullptr) return std::nullopt;
  return Entry{*fields[0], *fields[1], *fields[2]};
}

// The first `limit` characters of the text (a character being one decoded UTF-8 sequence).
std::string first_characters(const std::string& text, std::size_t limit) {
  std::size_t count = 0;
  for (const base::unicode::Utf8Char c : base::unicode::Utf8Chars(text)) {
    // The cut falls where the first surplus character starts, so no character is split. With limit
    // 2, "añb" has offsets 0, 1 and 3; at "b" the count is 2 and the first 3 bytes, "añ", are
    // returned. A text of exactly `limit` characters never gets here.
    if (count++ == limit) return text.substr(0, c.offset);
  }
  return text;
}

// `count` must not exceed entries.size(). Titles are shortened only in the written text; the
// entries themselves stay as they are.
std::string recent_text(const std::vector<Entry>& entries, std::size_t count) {
  json::Array projects;
  for (std::size_t i = 0; i < count; ++i) {
    const Entry& e = entries[i];
    projects.push_back(json::Object{{"opened_at", e.opened_at},
                                    {"path", e.path},
                                    {"title", first_characters(e.title, kRecentTitleLimit)}});
  }
  return json::to_pretty(json::Object{{"projects", std::move(projects)}}) + "\n";
}

std::string last_component(const std::string& path) {
  const std::filesystem::path name = std::filesystem::path(path).filename();
  // A path ending in a slash has an empty file name, and dots name a folder, so these give an
  // empty string.
  if (name.empty() || name == "." || name == "..") return {};
  return name.string();
}

}  // namespace

// A document that cannot be read, or one without a "projects" array, gives an empty list and no
// error.
std::vector<Entry> load_recent(const std::string& folder) {
  std::vector<Entry> entries;
  auto document = read_json_file(recent_path(folder));
  if (!document) return entries;
  // The last "projects" member counts, as for any repeated key.
  const json::Node* projects = nullptr;
  for (const json::Member& member : document->root.members) {
    if (member.key == "projects") projects = &member.value;
  }
  if (projects == nullptr || projects->kind != json::Kind::Array) return entries;
  for (const json::Node& item : projects->items) {
    // Counts accepted entries, so malformed ones do not use up places in the list.
    if (entries.size() == kRecentLimit) break;
    if (auto entry = read_entry(item)) entries.push_back(std::move(*entry));
  }
  return entries;
}

std::vector<RecentItem> list_recent(const std::string& folder) {
  std::vector<RecentItem> items;
  for (Entry& e : load_recent(folder)) {
    if (!is_regular_file(e.path)) continue;
    const bool unsaved = is_regular_file(e.path + ".autosave");
    // Worked out before the moves below: braced initialisers run from left to right, so e.path
    // would already be moved from.
    std::string file_name = last_component(e.path);
    items.push_back(RecentItem{std::move(e.path), std::move(file_name), std::move(e.title),
                               std::move(e.opened_at), unsaved});
  }
  return items;
}

Status<AppError> record_recent(const std::string& folder, const std::string& path,
                               const std::string& title) {
  // A time that cannot be formatted leaves opened_at empty; the project is still recorded.
  const std::string opened_at = base::rfc3339_utc(std::chrono::system_clock::now()).value_or("");
  return add_recent_entry(folder, path, title, opened_at);
}

Status<AppError> add_recent_entry(const std::string& folder, const std::string& path,
                                  const std::string& title, const std::string& opened_at) {
  // JSON text is UTF-8 and could not hold this path unchanged, so it is left out and the call
  // still succeeds.
  if (!base::unicode::is_valid_utf8(path)) return ok_unit();
  const std::optional<std::string> real = canonical(path);
  // The new entry goes first, which keeps the list newest first.
  std::vector<Entry> list{Entry{path, title, opened_at}};
  for (Entry& e : load_recent(folder)) {
    // Rewriting the list also drops the older entry for the same path and entries whose file no
    // longer exists.
    if (e.path == path || !is_regular_file(e.path)) continue;
    // Two spellings of one file, such as a link and its target, count as duplicates. If the new
    // path cannot be resolved, only the textual comparison above applies.
    if (real) {
      const auto other = canonical(e.path);
      if (other && std::filesystem::path(*other) == std::filesystem::path(*real)) continue;
    }
    list.push_back(std::move(e));
  }
  // Up to kRecentLimit loaded entries plus the new one can be one too many; the oldest is at the
  // end and falls off.
  if (list.size() > kRecentLimit) list.resize(kRecentLimit);
  return save_recent(folder, list);
}

Status<AppError> save_recent(const std::string& folder, const std::vector<Entry>& entries) {
  // A file past the reader's limit would read as an empty list: leave out the oldest instead.
  std::size_t count = entries.size();
  // Each further try drops one entry from the end: if three entries and then two are too large,
  // the newest one alone is written. The loop ends at the latest with an empty list.
  std::string bytes = recent_text(entries, count);
  while (count > 0 && bytes.size() > kJsonFileLimit) bytes = recent_text(entries, --count);
  if (auto made = create_folder(folder); !made.ok()) return err(AppError(AppError::Recent{made.error()}));
  if (auto written = write_json_atomically(recent_path(folder), bytes); !written.ok()) {
    return err(AppError(AppError::Recent{written.error()}));
  }
  return ok_unit();
}

}  // namespace marrowleaf::app
