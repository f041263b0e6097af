// What command bodies share: the states and arguments a command declared, settled before its
// body runs, and the answer makers.
#pragma once

#include <any>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app_api/error.h"
#include "base/result.h"
#include "bridge/dispatch.h"
#include "model/json_text.h"

namespace marrowleaf::desktop {

enum class StateKind : std::uint8_t { Backend, Store, Log, OpenQueue, Updates, Diagnostics, Window };
enum class ArgKind : std::uint8_t {
  Text, Path, Boolean, F32, Index, NullableText, BlockRef, Ops, Metadata, SettingsChange, Prefs, Pages, Doc
};

struct Context {
  States& states;
  Call& call;
  std::vector<std::pair<std::string_view, std::any>> args;  // in reading order

  template <typename T>
  const T& arg(std::string_view key) const {
    for (const auto& [k, v] : args)
      if (k == key) return std::any_cast<const T&>(v);
    throw std::logic_error("argument not declared");
  }
};

// JSON text written by `write`; a writer failure answers the string "JSON error: …".
Answer json_answer(const std::function<Status<std::string>(model::json::Writer&)>& write);
Answer null_answer();
Answer error_answer(const app::AppError& error);
// The shell's own failures: a JSON string.
Answer shell_answer(std::string text);

void set_quit_listening(bool listening);

Answer project_status(Context& c);
Answer theme_list(Context& c);
Answer design_presets(Context& c);
Answer log_failure(Context& c);
Answer app_take_opens(Context& c);
Answer app_quit(Context& c);
Answer app_quit_answer(Context& c);
Answer app_quit_listen(Context& c);
// Handed to the shell's registered states.
Answer diagnostics_get(Context& c);
Answer report_prepare(Context& c);
Answer app_check_update(Context& c);
Answer app_download_update(Context& c);
Answer app_install_update(Context& c);

}  // namespace marrowleaf::desktop
