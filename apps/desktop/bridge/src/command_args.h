// Reading a command's arguments by key, each with the reader of its type. A failure is thrown
// as the shell's text and answered by the dispatcher; nothing is locked while arguments are read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app_api/op.h"
#include "app_api/prefs.h"
#include "app_api/settings.h"
#include "model/json.h"
#include "model/metadata.h"

namespace marrowleaf::desktop {

// A call that ends before its body: the shell's text, answered as a JSON string.
struct ShellFailure {
  std::string text;
};

// The arguments are those of parsed text (json::parse bounds their depth); the edit operations
// are taken out of them as they are read.
class CommandArgs {
 public:
  CommandArgs(std::string_view command, model::json::Value& args) : command_(command), args_(args) {}

  std::string text(const char* key) const;
  std::string path(const char* key) const;
  bool boolean(const char* key) const;
  float f32(const char* key) const;
  std::uint64_t index(const char* key) const;
  std::optional<std::string> nullable_text(const char* key) const;
  app::BlockRef block_ref(const char* key) const;
  std::vector<app::Op> ops(const char* key);
  model::Metadata metadata(const char* key) const;
  app::SettingsChange settings_change(const char* key) const;
  app::Prefs prefs(const char* key) const;
  std::vector<std::uint64_t> pages(const char* key) const;
  std::uint64_t doc(const char* key) const;

 private:
  const model::json::Value& required(const char* key) const;
  [[noreturn]] void invalid(const char* key, const std::string& message) const;

  std::string_view command_;
  model::json::Value& args_;
};

// "0x1f" → "invalid digit found in string", …; none for a good id.
std::optional<std::string> parse_doc_id(std::string_view text, std::uint64_t& out);

}  // namespace marrowleaf::desktop
