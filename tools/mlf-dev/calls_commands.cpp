// `mlf-dev calls SCRIPT.json [--state DIR]`: runs a script of service commands on one workspace
// (no project at the start, counters at 0), one answer line per step. The Recovery folder is
// DIR/Recovery (none without DIR); pending autosave requests are carried out before each step.
#include <chrono>
#include <functional>
#include <iostream>

#include <fmt/format.h>

#include "app_api/autosave.h"
#include "app_api/cover.h"
#include "app_api/design.h"
#include "app_api/design_pictures.h"
#include "app_api/edit.h"
#include "app_api/findings.h"
#include "model/book_json.h"
#include "typeset/finding_json.h"
#include "app_api/outline.h"
#include "app_api/pictures.h"
#include "app_api/project.h"
#include "bridge/codecs/args_read.h"
#include "bridge/codecs/settings_read.h"
#include "calls_answers.h"
#include "command.h"
#include "model/json_text.h"
#include "model/print_target.h"
#include "model/read.h"

using namespace marrowleaf;
using namespace marrowleaf::dev;
namespace json = model::json;

namespace {

// Why a step's arguments could not be read: the whole message of the argument error.
struct ArgError {
  std::string message;
};

class StepArgs {
 public:
  StepArgs(std::string command, const json::Object& args) : command_(std::move(command)), args_(args) {}

  const json::Value& required(const char* key) const {
    const auto it = args_.find(key);
    if (it == args_.end()) throw ArgError{fmt::format("command {} missing required key {}", command_, key)};
    return it->second;
  }
  const json::Value* optional(const char* key) const {
    const auto it = args_.find(key);
    return it == args_.end() || it->second.is_null() ? nullptr : &it->second;
  }
  [[noreturn]] void invalid(const char* key, const std::string& message) const {
    throw ArgError{fmt::format("invalid args `{}` for command `{}`: {}", key, command_, message)};
  }
  std::string string(const char* key) const {
    const auto& v = required(key);
    if (!v.is_string()) invalid(key, "expected a string");
    return v.as_string();
  }
  std::uint64_t index(const json::Value& v, const char* key) const {
    if (!v.is_unsigned()) invalid(key, "expected u64");
    return v.as_unsigned();
  }
  app::BlockRef block_ref(const char* key) const {
    const auto& v = required(key);
    if (v.is_array() && v.as_array().size() == 2) return {index(v.as_array()[0], key), index(v.as_array()[1], key)};
    if (v.is_object()) {
      const auto* s = v.find("section");
      const auto* b = v.find("block");
      if (s == nullptr) invalid(key, "missing field `section`");
      if (b == nullptr) invalid(key, "missing field `block`");
      return {index(*s, key), index(*b, key)};
    }
    invalid(key, "expected struct BlockRef");
  }
  // The edit operation and settings readers of the command bridge, with their messages.
  app::SettingsChange settings_change(const char* key) const {
    auto change = desktop::read_settings_change(required(key));
    if (!change.ok()) invalid(key, change.error());
    return std::move(change).value();
  }
  std::vector<app::Op> ops(const char* key) const {
    auto ops = desktop::read_ops(required(key));
    if (!ops.ok()) invalid(key, ops.error());
    return std::move(ops).value();
  }

 private:
  std::string command_;
  const json::Object& args_;
};

// What one step answers: JSON written by the function, raw bytes, or an error.
struct Answer {
  std::function<Status<std::string>(calls::Writer&)> json;
  std::optional<std::string> bytes;
  std::optional<app::AppError> error;
};

template <typename T, typename Write>
Answer answer(Result<T, app::AppError> result, Write write) {
  if (!result) return Answer{{}, {}, std::move(result).error()};
  auto value = std::make_shared<T>(std::move(result).value());
  return Answer{[value, write](calls::Writer& w) -> Status<std::string> {
                  if constexpr (std::is_same_v<decltype(write(w, *value)), void>) {
                    write(w, *value);
                    return ok_unit();
                  } else {
                    return write(w, *value);
                  }
                },
                {}, {}};
}

Answer bytes_answer(Result<std::string, app::AppError> result) {
  if (!result) return Answer{{}, {}, std::move(result).error()};
  return Answer{{}, std::move(result).value(), {}};
}

Answer run_step(app::Workspace& ws, const std::string& command, const StepArgs& a) {
  using R = app::AppError;
  auto no_project = [&]() -> std::optional<Answer> {
    if (!ws.project) return Answer{{}, {}, R{R::NoProject{}}};
    return std::nullopt;
  };
  if (command == "project_status") {
    if (auto e = no_project()) return *e;
    return answer(Result<app::ProjectStatus, R>(app::workspace_status(ws)), calls::write_status);
  }
  if (command == "project_new") return answer(Result<app::ProjectStatus, R>(app::new_project(ws)), calls::write_status);
  if (command == "project_save") return answer(app::save_current_project(ws), calls::write_status);
  if (command == "project_save_as") return answer(app::save_project_as(ws, a.string("path")), calls::write_status);
  if (command == "project_open") return answer(app::load_project(ws, a.string("path")), calls::write_open);
  if (command == "sample_open")
    return answer(Result<app::ImportResponse, R>(app::open_sample(ws, a.string("language"))), calls::write_import);
  if (command == "import_manuscript") return answer(app::import_manuscript_file(ws, a.string("path")), calls::write_import);
  if (command == "project_close") {
    app::close_project(ws);
    return Answer{[](calls::Writer& w) -> Status<std::string> {
                    w.null();
                    return ok_unit();
                  },
                  {}, {}};
  }
  if (command == "book_get") return answer(app::get_book(ws), calls::write_book_response);
  if (command == "outline_get") return answer(app::get_outline(ws), calls::write_outline);
  if (command == "settings_get") return answer(app::get_settings(ws), calls::write_settings);
  if (command == "design_presets")
    return answer(Result<app::DesignPresets, R>(app::design_catalogue()), calls::write_presets);
  if (command == "undo") return answer(app::undo_redo(ws, true), calls::write_edit);
  if (command == "redo") return answer(app::undo_redo(ws, false), calls::write_edit);
  if (command == "cover_set") return answer(app::set_cover(ws, a.string("path")), calls::write_edit);
  if (command == "cover_remove") return answer(app::remove_cover(ws), calls::write_edit);
  if (command == "cover_get") return answer(app::cover_info(ws), calls::write_cover);
  if (command == "cover_image") return bytes_answer(app::cover_image_bytes(ws));
  if (command == "list_entry_rename")
    return answer(app::rename_list_entry(ws, a.string("param"), a.string("from"), a.string("to")), calls::write_edit);
  if (command == "image_insert") {
    const auto at = a.block_ref("at");
    return answer(app::insert_image(ws, at, a.string("path")), calls::write_image);
  }
  if (command == "image_replace") {
    const auto at = a.block_ref("at");
    return answer(app::replace_image(ws, at, a.string("path")), calls::write_image);
  }
  if (command == "param_image_set")
    return answer(app::set_param_image(ws, a.string("name"), a.string("path")), calls::write_image);
  if (command == "list_picture_add") {
    std::optional<std::string> name;
    if (const auto* v = a.optional("name")) {
      if (!v->is_string()) a.invalid("name", "expected a string");
      name = v->as_string();
    }
    return answer(app::add_list_picture(ws, a.string("param"), a.string("path"), name), calls::write_image);
  }
  if (command == "settings_set") {
    auto change = a.settings_change("change");
    return answer(app::apply_settings(ws, change), [](calls::Writer& w, const app::SettingsResponse& r) {
      w.begin_object();
      w.key("status");
      calls::write_status(w, r.status);
      w.key("settings");
      auto s = calls::write_settings(w, r.settings);
      w.end_object();
      return s;
    });
  }
  if (command == "asset_info") return answer(app::get_asset_info(ws, a.string("id")), calls::write_asset_info);
  if (command == "asset_image") return bytes_answer(app::get_asset_image(ws, a.string("id")));
  if (command == "metadata_check") {
    auto metadata = model::read_metadata(a.required("metadata"));
    if (!metadata) a.invalid("metadata", metadata.error());
    auto findings = app::check_metadata(*metadata);
    return answer(Result<std::vector<typeset::Finding>, R>(std::move(findings)),
                  [](calls::Writer& w, const std::vector<typeset::Finding>& f) { typeset::write_findings(w, f); });
  }
  if (command == "book_apply") return answer(app::apply_ops(ws, a.ops("ops")), calls::write_edit);
  throw ArgError{fmt::format("unknown command `{}`", command)};
}

int calls_command(const Args& args) {
  ArgReader reader(args);
  const auto state = reader.option("state");
  const auto rest = reader.positional();
  if (reader.bad() || !rest || rest->size() != 1) return usage_error("calls");
  auto text = read_file((*rest)[0]);
  if (!text) return kFailed;
  auto parsed = json::parse(*text);
  if (!parsed) return fail(parsed.error().text());
  const json::Value* steps = &*parsed;
  if (parsed->is_object()) steps = parsed->find("steps");
  if (steps == nullptr || !steps->is_array()) return fail("the script is not a list of steps");

  app::Workspace ws;
  std::optional<std::string> recovery;
  if (state) recovery = *state + "/Recovery";
  auto handle = app::start_autosave(recovery, std::chrono::seconds(1), std::chrono::seconds(5), {});
  if (!handle) return fail(handle.error().message());
  ws.autosave.emplace(std::move(handle).value());

  static const json::Object kNoArgs;
  for (const auto& step : steps->as_array()) {
    app::flush_autosave(*ws.autosave);
    json::StringSink sink;
    {
      calls::Writer w(sink, false);
      w.begin_object();
      const json::Value* command = step.find("command");
      const json::Value* step_args = step.find("args");
      const json::Value* out = step.find("out");
      try {
        if (command == nullptr || !command->is_string()) throw ArgError{"a step has no command"};
        if (step_args != nullptr && !step_args->is_object() && !step_args->is_null())
          throw ArgError{"the args of a step are not an object"};
        StepArgs a(command->as_string(), step_args && step_args->is_object() ? step_args->as_object() : kNoArgs);
        Answer result = run_step(ws, command->as_string(), a);
        if (result.error) {
          w.key("error");
          calls::write_error(w, *result.error);
        } else if (result.bytes) {
          if (out == nullptr || !out->is_string()) throw ArgError{"a step answering bytes needs \"out\""};
          if (!write_file(out->as_string(), *result.bytes)) return kFailed;
          w.key("bytes");
          w.number(static_cast<std::uint64_t>(result.bytes->size()));
        } else {
          w.key("answer");
          if (auto s = result.json(w); !s) {
            std::cout << "{\"error\":{\"code\":\"internal\",\"message\":\"" << s.error() << "\"}}\n";
            continue;
          }
        }
      } catch (const ArgError& e) {
        w.key("error");
        calls::write_internal(w, e.message);
      }
      w.end_object();
    }
    std::cout << sink.take() << "\n";
  }
  app::flush_autosave(*ws.autosave);
  return kOk;
}

}  // namespace

MLF_DEV_COMMAND("calls", "SCRIPT.json [--state DIR]",
                "run a script of service commands on one workspace, one answer line per step", calls_command);
