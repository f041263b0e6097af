// mlf-dev config, opened-paths, shell and log: the desktop shell's configuration, open filter,
// set-up and hooks on a fake window system, and the log, without a display.
#include <condition_variable>
#include <iostream>
#include <mutex>

#include "command.h"
#include "embed/ui.h"
#include "model/json.h"
#include "model/json_text.h"
#include "shell_core/app.h"
#include "shell_core/config.h"
#include "shell_core/opening.h"

using namespace marrowleaf;
using namespace marrowleaf::dev;
namespace json = marrowleaf::model::json;

namespace {

// Flushes after each line, so a reader on a pipe sees a line when it is printed and not when a
// buffer fills.
void print(const json::Value& line) { std::cout << json::to_compact(line) << "\n" << std::flush; }

// The window system of the `shell` steps: prints what the shell asks of it.
class ScriptHost final : public shell::ShellHost {
 public:
  // What the fake window system pretends; a "window" step of the script changes these between
  // other steps.
  bool present = true, minimized = false, focus_fails = false, events_fail = false;

  bool emit(std::string_view event, std::string_view payload) override {
    // A failed event prints nothing, so the output shows only the events that were delivered.
    if (events_fail) return false;
    auto parsed = json::parse(payload);
    // A payload that does not parse is printed as a default value in place of stopping the script.
    print(json::Object{{"event", std::string(event)}, {"payload", parsed ? std::move(parsed).value() : json::Value()}});
    return true;
  }
  // Knows one window, the main one, and only while it is present.
  bool find_window(std::string_view label) override { return present && label == shell::kMainWindow; }
  bool unminimize(std::string_view) override {
    print(json::Object{{"host", "unminimize"}});
    minimized = false;
    // The call is printed and the flag cleared even when the window is gone; only the result tells
    // the shell so.
    return present;
  }
  bool focus(std::string_view) override {
    print(json::Object{{"host", "focus"}});
    // Focus fails on a minimized window, so the shell's order of calls shows: unminimize has to
    // come before focus for it to succeed.
    return present && !minimized && !focus_fails;
  }
  bool destroy(std::string_view) override {
    print(json::Object{{"host", "destroy"}});
    // Later steps find no window until a "window" step sets present again.
    present = false;
    return true;
  }
  // Only printed: the process and the remaining steps go on.
  void restart() override { print(json::Object{{"host", "restart"}}); }
};

// Gives nullopt for a file that cannot be read and for text that is not a JSON list; both callers
// turn that into kFailed. The steps themselves are checked by the callers, one at a time.
std::optional<json::Value> read_script(const std::string& path) {
  auto text = read_file(path);
  if (!text) return std::nullopt;
  auto parsed = json::parse(*text);
  if (!parsed || !parsed->is_array()) {
    std::cerr << path << ": a JSON list of steps is needed\n";
    return std::nullopt;
  }
  return std::move(parsed).value();
}

// Lenient by design of its checks: null or a value that is not a list gives an empty vector, and
// members that are not strings are dropped, so ["a", 1, "b"] gives a and b.
std::vector<std::string> strings_of(const json::Value* v) {
  std::vector<std::string> out;
  if (v && v->is_array())
    for (const auto& s : v->as_array())
      if (s.is_string()) out.push_back(s.as_string());
  return out;
}

std::string string_or_empty(const json::Value* v) { return v && v->is_string() ? v->as_string() : std::string(); }

// One command through the bridge, waited for; the answer as the step's line.
json::Object call_shell_command(shell::App& app, desktop::TaskRunner& runner, const std::string& name, json::Value args) {
  // The callback below refers to these locals, so after a successful dispatch the function must
  // not return before the answer has come.
  std::mutex m;
  std::condition_variable cv;
  std::optional<desktop::Answer> answer;
  shell::HostWindow window(app.host);
  desktop::States states = app.states();
  desktop::Call call{name, std::move(args), &window, [&](desktop::Answer a) {
                       std::lock_guard lock(m);
                       answer = std::move(a);
                       // Notified while the lock is held, so the waiting thread cannot return and
                       // destroy the condition variable while notify_all is still using it.
                       cv.notify_all();
                     }};
  // Without a handler the function leaves before the wait and reports the name as not found.
  if (!desktop::invoke_handler(states, runner, call)) return {{"error", "Command " + name + " not found"}};
  std::unique_lock lock(m);
  // The predicate covers an answer that came before the wait began as well as spurious wake-ups.
  cv.wait(lock, [&] { return answer.has_value(); });
  switch (answer->kind) {
    case desktop::Answer::Kind::Json: {
      // Text that does not parse as JSON is shown as a plain string.
      auto parsed = json::parse(answer->text);
      return {{"answer", parsed ? std::move(parsed).value() : json::Value(answer->text)}};
    }
    // Raw bytes are not printed, only their count, which keeps the output valid JSON lines.
    case desktop::Answer::Kind::Bytes: return {{"answer", json::Object{{"bytes", static_cast<std::uint64_t>(answer->text.size())}}}};
    case desktop::Answer::Kind::Error: return {{"error", answer->error}};
  }
  return {};
}

int config(const Args& args) {
  if (!args.empty()) return usage_error("config");
  std::cout << shell::config_json(shell::generate_context(shell::embedded_ui())) << "\n";
  return kOk;
}

int opened(const Args& args) {
  std::size_t first = 0;
  std::string cwd;
  // --cwd is recognised only in first place, because what follows belongs to the program being
  // imitated. "--cwd /tmp prog a" sets first to 2 and leaves {prog, a}; the same words after prog
  // are passed on as its arguments.
  if (args.size() >= 2 && args[0] == "--cwd") {
    cwd = args[1];
    first = 2;
  }
  if (args.size() <= first) return usage_error("opened-paths");
  const std::vector<std::string> arguments(args.begin() + static_cast<std::ptrdiff_t>(first), args.end());
  ScriptHost host;
  shell::App app(host);
  app.queue = std::make_unique<desktop::OpenQueue>();
  auto paths = shell::opened_paths(arguments, cwd);
  // Counted before the move below, which may leave the vector empty.
  const std::size_t queued = paths.size();
  shell::push_opens(*app.queue, std::move(paths));
  desktop::ThreadTaskRunner runner(1);
  // Taken through the real command and not from the queue directly, so the output shows what the
  // interface would receive.
  json::Object taken = call_shell_command(app, runner, "app_take_opens", json::Object{});
  print(json::Object{{"queued", static_cast<std::uint64_t>(queued)}, {"taken", taken["answer"]}});
  return kOk;
}

// Runs the steps in order on one host and one app, so each step sees the state left by those
// before it. A malformed or failing step prints an error line and the script goes on; the exit
// code is still kOk.
int shell_script(const Args& args) {
  ArgReader reader(args);
  auto state = reader.option("state");
  auto rest = reader.positional();
  if (reader.bad() || !rest || rest->size() != 1) return usage_error("shell");
  auto script = read_script((*rest)[0]);
  if (!script) return kFailed;
  ScriptHost host;
  shell::App app(host);
  app.data_dir = state ? std::optional<std::string>(*state) : std::nullopt;
  // Declared after host and app, so it is destroyed before them.
  desktop::ThreadTaskRunner runner(2);
  std::uint64_t index = 0;
  for (const auto& step : script->as_array()) {
    json::Object line;
    line["step"] = index++;
    static constexpr std::string_view kKinds[] = {"start", "second", "call", "page_load", "window",
                                                  "quit_listening", "exit"};
    std::string kind;
    const json::Value* found = nullptr;
    for (auto k : kKinds) {
      // The assignment inside the condition is meant: found stays null if no kind matches. The
      // order of kKinds decides when a step has several of the names, so one with both "start" and
      // "call" is a start.
      if (step.is_object() && (found = step.find(k))) {
        kind = std::string(k);
        break;
      }
    }
    if (!found) {
      line["error"] = "a step names one of start, second, call, page_load, window, quit_listening, exit";
      print(line);
      continue;
    }
    const json::Value& value = *found;
    if (kind == "start" || kind == "second") {
      // For start and second, args and cwd sit inside the step's value; for call, args stands
      // beside the command name in the step itself.
      const std::vector<std::string> arguments = strings_of(value.find("args"));
      const std::string cwd = string_or_empty(value.find("cwd"));
      if (kind == "start") {
        // The arguments are queued only when the queue is first made, and before setup runs. A
        // later start that finds a queue runs setup again but ignores its own arguments.
        if (!app.queue) {
          app.queue = std::make_unique<desktop::OpenQueue>();
          shell::push_opens(*app.queue, shell::opened_paths(arguments, cwd));
        }
        auto done = shell::setup(app);
        if (done) line["answer"] = nullptr;
        else line["error"] = done.error();
      } else {
        shell::on_second_instance(app, arguments, cwd);
        line["answer"] = nullptr;
      }
    } else if (kind == "call") {
      const json::Value* args_value = step.find("args");
      json::Object answer =
          call_shell_command(app, runner, string_or_empty(&value), args_value ? *args_value : json::Value(json::Object{}));
      // Adds the "answer" or "error" member to the line that already holds the step number.
      for (auto& [k, v] : answer) line[k] = std::move(v);
    } else if (kind == "page_load") {
      // Any value other than "started" counts as finished.
      shell::on_page_load(string_or_empty(&value) == "started" ? shell::PageLoad::Started : shell::PageLoad::Finished);
      line["answer"] = nullptr;
    } else if (kind == "window") {
      // Changes a flag only if the step names it with a boolean, so {"window": {"minimized":
      // true}} leaves the other three as they were.
      auto flag = [&](std::string_view key, bool& target) {
        if (const json::Value* v = value.find(key); v && v->is_bool()) target = v->as_bool();
      };
      flag("present", host.present);
      flag("minimized", host.minimized);
      flag("focus_fails", host.focus_fails);
      flag("events_fail", host.events_fail);
      line["answer"] = nullptr;
    } else if (kind == "quit_listening") {
      line["answer"] = desktop::quit_listening();
    } else if (kind == "exit") {
      shell::on_exit(app);
      line["answer"] = nullptr;
    } else {
      // Reached only if kKinds gains a name that this chain does not handle; the two have to be
      // kept in step.
      line["error"] = "unknown step `" + kind + "`";
    }
    // Printed after the step has run, so lines the host prints during the step come before the
    // step's own line.
    print(line);
  }
  return kOk;
}

// Matches upper-case words exactly; other words and values that are not strings give nullopt,
// which makes the step malformed.
std::optional<shell::LogLevel> level_of(const json::Value& v) {
  const std::string word = v.is_string() ? v.as_string() : std::string();
  if (word == "INFO") return shell::LogLevel::Info;
  if (word == "WARN") return shell::LogLevel::Warn;
  if (word == "ERROR") return shell::LogLevel::Error;
  return std::nullopt;
}

// The names are matched exactly and in lower case, unlike those of level_of.
std::optional<shell::PlatformLevel> platform_level_of(const std::string& word) {
  static const std::pair<std::string_view, shell::PlatformLevel> kLevels[] = {
      {"error", shell::PlatformLevel::Error},     {"critical", shell::PlatformLevel::Critical},
      {"warning", shell::PlatformLevel::Warning}, {"message", shell::PlatformLevel::Message},
      {"info", shell::PlatformLevel::Info},       {"debug", shell::PlatformLevel::Debug}};
  for (const auto& [name, level] : kLevels)
    if (name == word) return level;
  return std::nullopt;
}

// Runs the steps against one open log, so a tail step can read what earlier steps wrote. Malformed
// steps are reported on their line and do not stop the script.
int log_script(const Args& args) {
  ArgReader reader(args);
  auto data_dir = reader.option("data-dir");
  auto rest = reader.positional();
  if (reader.bad() || !rest || rest->size() != 1) return usage_error("log");
  auto script = read_script((*rest)[0]);
  if (!script) return kFailed;
  auto log = shell::open_log(data_dir);
  std::uint64_t index = 0;
  for (const auto& step : script->as_array()) {
    json::Object line;
    line["step"] = index++;
    // The size test comes first, so begin is not dereferenced on an empty object. The pointer
    // refers into the script, which outlives the loop.
    const auto* entry = step.is_object() && step.as_object().size() == 1 ? &*step.as_object().begin() : nullptr;
    const std::string kind = entry ? entry->first : std::string();
    // A named object, because `a` is a reference and must have something to bind to when the
    // step's value is not a list.
    const json::Array empty;
    const json::Array& a = entry && entry->second.is_array() ? entry->second.as_array() : empty;
    // The level is tested here and only then dereferenced below; an unknown word falls through to
    // the error line.
    if (kind == "write" && a.size() == 2 && level_of(a[0]) && a[1].is_string()) {
      shell::write_log(*log, *level_of(a[0]), a[1].as_string());
      line["answer"] = nullptr;
    } else if (kind == "repeat" && a.size() == 3 && level_of(a[0]) && a[1].is_string() && a[2].is_unsigned()) {
      // The is_unsigned test keeps negative and fractional counts out. A count of 0 writes nothing
      // and still answers null.
      for (std::uint64_t i = 0; i < a[2].as_unsigned(); ++i) shell::write_log(*log, *level_of(a[0]), a[1].as_string());
      line["answer"] = nullptr;
    } else if (kind == "tail") {
      // The value given to tail is not looked at.
      json::Array lines;
      for (auto& l : shell::read_log_tail(*log)) lines.emplace_back(std::move(l));
      line["answer"] = std::move(lines);
    } else if (kind == "glib" && a.size() == 3 && a[0].is_string() && platform_level_of(a[0].as_string()) &&
               a[1].is_string() && a[2].is_string()) {
      line["answer"] = shell::write_platform_record(*log, *platform_level_of(a[0].as_string()), a[1].as_string(),
                                                    a[2].as_string());
    } else if (kind == "panic") {
      shell::install_panic_hook(log);
      // The location is logged by a direct call, so nothing actually panics and the following
      // steps still run.
      shell::log_panic_location(__FILE__, __LINE__);
      line["answer"] = nullptr;
    } else {
      line["error"] = "unknown or malformed step";
    }
    print(line);
  }
  return kOk;
}

// The name is the same one the handler passes to usage_error (opened passes "opened-paths", for
// example), so a rename has to change both.
MLF_DEV_COMMAND("config", "", "the desktop application's configuration as JSON", config);
MLF_DEV_COMMAND("opened-paths", "[--cwd DIR] PROGRAM [ARG...]",
                "the project files a start with these arguments queues, and what the interface takes",
                opened);
MLF_DEV_COMMAND("shell", "SCRIPT.json [--state DIR]",
                "runs set-up, second starts, commands, page loads and the exit on a fake window system",
                shell_script);
MLF_DEV_COMMAND("log", "SCRIPT.json [--data-dir DIR]", "writes and reads the application log by a script of steps",
                log_script);

}  // namespace
