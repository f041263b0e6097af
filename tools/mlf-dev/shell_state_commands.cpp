// mlf-dev diagnostics and mlf-dev update: the shell's diagnostics, report data and update
// commands called through the command table over states made from a folder, the update
// component allowed plain HTTP to 127.0.0.1 only, and a restart that is printed, not made.
#include <iostream>
#include <mutex>
#include <thread>

#include "app_api/project.h"
#include "base/unicode.h"
#include "bridge/dispatch.h"
#include "command.h"
#include "model/json_text.h"
#include "shell_core/diagnostics.h"
#include "shell_core/log.h"
#include "shell_core/update.h"

using namespace marrowleaf;
using namespace marrowleaf::dev;
namespace json = model::json;

namespace {

// Runs each task inside spawn on the caller's own thread. call_handler depends on this: it reads
// the answer right after the dispatch, with no lock or wait.
class InlineRunner final : public desktop::TaskRunner {
 public:
  void spawn(std::function<void()> task) override { task(); }
};

// Lines of answers and events, whole, from any thread. Answers are JSON text already, kept as
// they are (with their members in order).
std::mutex g_print;
// One lock covers the text and its line end, because the update command prints from its download
// thread as well as the main one. endl also flushes, so each line is out before the next begins.
void print_line(const std::string& text) {
  std::lock_guard lock(g_print);
  std::cout << text << std::endl;
}

std::string compact_text(const json::Value& v) { return json::to_compact(v); }

// Calls one command and returns its answer at once. The callback writes to a local by reference,
// so it must have run before this function returns; a task handed to another thread would break
// that.
desktop::Answer call_handler(desktop::States& states, std::string name, json::Value args) {
  InlineRunner runner;
  // Stays as the result if no callback comes, for instance for an unknown name, since the return
  // value of invoke_handler is not used.
  desktop::Answer answer{desktop::Answer::Kind::Error, {}, json::Value("no answer")};
  desktop::Call c{std::move(name), std::move(args), nullptr, [&answer](desktop::Answer a) { answer = std::move(a); }};
  desktop::invoke_handler(states, runner, c);
  return answer;
}

// The answer's JSON text, or the error value's.
std::string answer_json(const desktop::Answer& a) {
  // The text of a successful answer goes out unparsed, which keeps its member order; only an error
  // value has to be turned into text.
  return a.kind == desktop::Answer::Kind::Error ? compact_text(a.error) : a.text;
}

// Accepts the stage in any letter case. The folding is limited to ASCII, so it does not depend on
// the locale.
std::optional<typeset::RenderStage> stage_named(std::string_view word) {
  std::string lower;
  for (char c : word) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (lower == "theme") return typeset::RenderStage::Theme;
  if (lower == "compile") return typeset::RenderStage::Compile;
  if (lower == "pdf") return typeset::RenderStage::Pdf;
  if (lower == "png") return typeset::RenderStage::Png;
  return std::nullopt;
}

int diagnostics(const Args& args) {
  ArgReader reader(args);
  const auto state = reader.option("state");
  const auto stage = reader.option("render-log");
  const auto details = reader.option("details");
  const auto sources = reader.option("sources");
  const bool book_open = reader.flag("book-open");
  const auto rest = reader.positional();
  // Unequal has_value results mean that just one of --render-log and --details was given; they are
  // needed together. --sources adds to that record and is refused without it.
  if (!state || !rest || !rest->empty() || reader.bad() || stage.has_value() != details.has_value() ||
      (sources && !stage))
    return usage_error("diagnostics");

  auto log = shell::open_log(*state);
  desktop::Backend backend;
  desktop::Store store;
  store.folder = *state;
  desktop::OpenQueue queue;
  desktop::Updates updates;
  shell::DiagnosticsState slot;
  // Holds pointers to the locals above, which therefore have to outlive the calls made with it.
  desktop::States states{&backend, &store, log.get(), &queue, &updates, &slot};
  if (book_open) app::new_project(backend.workspace);
  if (stage) {
    const auto named = stage_named(*stage);
    if (!named) return fail("unknown stage " + *stage + " (theme, compile, pdf or png)");
    typeset::RenderLog record;
    record.stage = *named;
    auto text = read_file(*details);
    if (!text) return kFailed;
    record.details = std::move(*text);
    if (sources) {
      auto theme = read_file(*sources + "/theme");
      auto params = read_file(*sources + "/params.typ");
      auto main = read_file(*sources + "/main.typ");
      // The three files are needed together: if one cannot be read the command fails before
      // anything is printed.
      if (!theme || !params || !main) return kFailed;
      // The theme is trimmed so that a line end at the end of its file does not become part of the
      // value. The members are given by position, with main before params, although the files are
      // read the other way round.
      record.sources = typeset::Sources{std::string(base::unicode::trim_white_space(*theme)), std::move(*main),
                                        std::move(*params), {}};
    }
    // Put in place before the commands run, so that they find it. Without --render-log the slot
    // keeps its initial state.
    slot.render_log = std::make_shared<const typeset::RenderLog>(std::move(record));
  }
  const auto get = call_handler(states, "diagnostics_get", json::Object{{"source", false}});
  const auto get_source = call_handler(states, "diagnostics_get", json::Object{{"source", true}});
  const auto report = call_handler(states, "report_prepare", json::Object{{"scrambled", false}});
  // Joined as text, so each part stands exactly as the command gave it. A command that fails has
  // its error value under its key, and the exit code is still kOk.
  print_line("{\"get\":" + answer_json(get) + ",\"get_source\":" + answer_json(get_source) +
             ",\"report\":" + answer_json(report) + "}");
  return kOk;
}

// One step's line: its answer, its error, or the restart it asked for.
void print_step(std::size_t step, const desktop::Answer& answer, const std::optional<std::vector<std::string>>& restart) {
  // A restart takes the place of the step's line and carries no step number. If the answer is an
  // error, the error is printed and the restart is not.
  if (restart && answer.kind != desktop::Answer::Kind::Error) {
    json::Array argv;
    for (const auto& a : *restart) argv.emplace_back(a);
    print_line("{\"restart\":" + compact_text(json::Value(std::move(argv))) + "}");
    return;
  }
  const bool failed = answer.kind == desktop::Answer::Kind::Error;
  // Step 2 with the answer null prints {"step":2,"answer":null}.
  print_line("{\"step\":" + std::to_string(step) + (failed ? ",\"error\":" : ",\"answer\":") + answer_json(answer) + "}");
}

// Runs update commands step by step over one set of states, so a download can build on the check
// before it. A command's error is printed as that step's result and the script goes on, while a
// malformed or unknown step ends it.
int update(const Args& args) {
  ArgReader reader(args);
  const auto state = reader.option("state");
  const auto endpoint = reader.option("endpoint");
  const auto pubkey = reader.option("pubkey");
  const auto install_root = reader.option("install-root");
  const auto rest = reader.positional();
  if (!state || !endpoint || !pubkey || !rest || rest->size() != 1 || reader.bad()) return usage_error("update");
  auto text = read_file((*rest)[0]);
  if (!text) return kFailed;
  auto script = json::parse(*text);
  if (!script) return fail(script.error().text());
  if (!script->is_array()) return fail("the script must be a JSON array of steps");

  // Guards `restarted`, which the restart callback sets and take_restart reads and clears.
  std::mutex restart_mutex;
  std::optional<std::vector<std::string>> restarted;
  shell::UpdateOptions options;
  options.section = json::Object{{"endpoints", json::Array{json::Value(*endpoint)}},
                                 {"pubkey", *pubkey},
                                 {"requireSignedVersion", true}};
  options.loopback_http = true;
  options.install_root = install_root;
  options.emit_update = [](const std::string& payload) {
    // The payload is JSON text already and goes in without quotes. This may run on the download
    // thread, which is why it prints through print_line.
    print_line("{\"event\":\"update\",\"payload\":" + payload + "}");
  };
  options.restart = [&](const std::vector<std::string>& argv) {
    std::lock_guard lock(restart_mutex);
    // Keeps the arguments for the install step to print and reports success, so the caller sees a
    // restart that was accepted.
    restarted = argv;
    return true;
  };

  auto log = shell::open_log(*state);
  desktop::Backend backend;
  desktop::Store store;
  store.folder = *state;
  desktop::OpenQueue queue;
  // Takes over the options, whose restart callback refers to restart_mutex and restarted. Both are
  // declared earlier and so are destroyed later than this object.
  shell::UpdateState updates(std::move(options));
  desktop::Diagnostics diagnostics;
  desktop::States states{&backend, &store, log.get(), &queue, &updates, &diagnostics};

  // Clears the value as it reads it, so a restart is reported for one install step and not again
  // for the next.
  const auto take_restart = [&] {
    std::lock_guard lock(restart_mutex);
    auto out = restarted;
    restarted.reset();
    return out;
  };
  // At most one download runs in the background. Its thread writes background_answer and the main
  // thread reads that only after join, so the answer needs no lock.
  std::thread background;
  std::size_t background_step = 0;
  desktop::Answer background_answer;
  const auto& steps = script->as_array();
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const auto& step = steps[i];
    if (!step.is_object() || step.as_object().size() != 1) {
      // Joined before each early return: destroying a joinable std::thread ends the process, and
      // the thread still uses locals of this function.
      if (background.joinable()) background.join();
      return fail("step " + std::to_string(i) + " must be an object of one member");
    }
    const auto& [kind, value] = *step.as_object().begin();
    if (kind == "check") {
      // The step's value is passed on as it stands; checking it is left to the command.
      print_step(i, call_handler(states, "app_check_update", json::Object{{"automatic", value}}), std::nullopt);
    } else if (kind == "download") {
      print_step(i, call_handler(states, "app_download_update", json::Object{}), std::nullopt);
    } else if (kind == "download_async" && !background.joinable()) {
      // The number is kept because the result is printed later under the step that began it: with
      // download_async as step 1 and wait as step 3, the line says step 1. A second download_async
      // while one is still unjoined falls through to the unknown-step branch.
      background_step = i;
      background = std::thread([&] { background_answer = call_handler(states, "app_download_update", json::Object{}); });
    } else if (kind == "wait" && value == json::Value("download")) {
      // Waiting with no download running does nothing and prints no line.
      if (background.joinable()) {
        background.join();
        print_step(background_step, background_answer, std::nullopt);
      }
    } else if (kind == "install") {
      // The command has to finish before take_restart is called, since the restart callback is
      // what fills the value.
      const auto answer = call_handler(states, "app_install_update", json::Object{});
      print_step(i, answer, take_restart());
    } else {
      if (background.joinable()) background.join();
      return fail("step " + std::to_string(i) + ": unknown step " + kind);
    }
  }
  // A download the script never waited for is still joined and its result printed, after the lines
  // of the other steps.
  if (background.joinable()) {
    background.join();
    print_step(background_step, background_answer, std::nullopt);
  }
  return kOk;
}

MLF_DEV_COMMAND("diagnostics", "--state DIR [--render-log STAGE --details FILE [--sources DIR]] [--book-open]",
                "diagnostics_get with and without sources and report_prepare over states made from DIR", diagnostics);
MLF_DEV_COMMAND("update", "SCRIPT.json --state DIR --endpoint URL --pubkey B64 [--install-root DIR]",
                "the update commands step by step (check, download, download_async, wait, install)", update);

}  // namespace
