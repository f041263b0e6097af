// The command table and the dispatcher. Each command declares its states and arguments in
// the order they are looked up and read; all of them are settled before the body runs, so a
// refused argument changes nothing and holds no lock.
#include "bridge/dispatch.h"

#include <any>
#include <array>
#include <exception>

#include <fmt/format.h>

#include "command_args.h"
#include "commands.h"
#include "commands/bodies.h"
#include "commands/job_commands.h"

namespace marrowleaf::desktop {

namespace {

// Atomic because the flag is set from a command and read through quit_listening(), which may be
// called on another thread.
std::atomic<bool> g_quit_listening{false};

// What a command needs before its body may run. The kind decides which pointer is checked; the key
// only appears in the error text.
struct StateRef {
  StateKind kind;
  std::string_view key;  // the name in the shell's text for a missing state
};
// One argument to read: the kind picks the reader method, and the key is both the name looked up
// in the call and the name the body asks for.
struct ArgRef {
  ArgKind kind;
  const char* key;
};

// One row of the table. The two lists are walked from left to right, so their order decides which
// missing state or bad argument is reported when there are several. An initializer_list does not
// own its elements: here they live as long as the static table, and a copied row would still point
// at them.
struct CommandSpec {
  std::string_view name;
  bool inline_run;  // runs inside the dispatcher, on the calling thread
  std::initializer_list<StateRef> states;
  std::initializer_list<ArgRef> args;
  Answer (*body)(Context&);  // nullptr: not built yet
};

constexpr StateRef kBackend{StateKind::Backend, "backend"};
// The next two constants check the same Store pointer as this one; only the name in the error text
// differs.
constexpr StateRef kStore{StateKind::Store, "store"};
constexpr StateRef kRecent{StateKind::Store, "recent"};
constexpr StateRef kPrefsStore{StateKind::Store, "prefs"};
constexpr StateRef kLog{StateKind::Log, "log"};
constexpr StateRef kQueue{StateKind::OpenQueue, "queue"};
constexpr StateRef kUpdates{StateKind::Updates, "updates"};
constexpr StateRef kDiagnostics{StateKind::Diagnostics, "diagnostics"};
constexpr StateRef kWindow{StateKind::Window, "window"};

// Arguments shared by several rows are named once; the others are spelled out in their row.
constexpr ArgRef kPath{ArgKind::Path, "path"};
constexpr ArgRef kId{ArgKind::Text, "id"};

// The array size is fixed at 56. A row too many does not compile, but a row too few leaves an
// empty one at the end, so the number must change together with the rows, as must the one in
// command_names(). A body may use a state pointer without a null check only if its row lists that
// state.
const std::array<CommandSpec, 56> kCommands{{
    {"project_status", false, {kBackend}, {}, &project_status},
    {"project_new", false, {kBackend}, {}, &project_new},
    {"project_open", false, {kBackend, kRecent}, {kPath}, &project_open},
    {"project_save", false, {kBackend, kRecent}, {}, &project_save},
    {"project_save_as", false, {kBackend, kRecent}, {kPath}, &project_save_as},
    {"project_close", false, {kBackend}, {}, &project_close},
    {"import_manuscript", false, {kBackend}, {kPath}, &import_manuscript},
    {"sample_open", false, {kBackend}, {{ArgKind::Text, "language"}}, &sample_open},
    {"recovery_list", false, {kBackend}, {}, &recovery_list},
    {"recovery_open", false, {kBackend}, {kId}, &recovery_open},
    {"recovery_discard", false, {kBackend}, {kId}, &recovery_discard},
    {"autosave_recover", false, {kBackend}, {}, &autosave_recover},
    {"autosave_discard", false, {kBackend}, {}, &autosave_discard},
    {"book_get", false, {kBackend}, {}, &book_get},
    {"book_apply", false, {kBackend}, {{ArgKind::Ops, "ops"}}, &book_apply},
    {"undo", false, {kBackend}, {}, &undo},
    {"redo", false, {kBackend}, {}, &redo},
    {"metadata_get", false, {kBackend}, {}, &metadata_get},
    {"metadata_check", false, {}, {{ArgKind::Metadata, "metadata"}}, &metadata_check},
    {"outline_get", false, {kBackend}, {}, &outline_get},
    {"section_get", false, {kBackend}, {{ArgKind::Index, "index"}}, &section_get},
    {"settings_get", false, {kBackend}, {}, &settings_get},
    {"settings_set", false, {kBackend}, {{ArgKind::SettingsChange, "change"}}, &settings_set},
    {"theme_list", false, {}, {}, &theme_list},
    {"design_presets", false, {}, {}, &design_presets},
    {"cover_get", false, {kBackend}, {}, &cover_get},
    {"cover_image", false, {kBackend}, {}, &cover_image},
    {"cover_set", false, {kBackend}, {kPath}, &cover_set},
    {"cover_remove", false, {kBackend}, {}, &cover_remove},
    {"image_insert", false, {kBackend}, {{ArgKind::BlockRef, "at"}, kPath}, &image_insert},
    {"image_replace", false, {kBackend}, {{ArgKind::BlockRef, "at"}, kPath}, &image_replace},
    {"param_image_set", false, {kBackend}, {{ArgKind::Text, "name"}, kPath}, &param_image_set},
    {"list_picture_add", false, {kBackend},
     {{ArgKind::Text, "param"}, kPath, {ArgKind::NullableText, "name"}}, &list_picture_add},
    {"list_entry_rename", false, {kBackend},
     {{ArgKind::Text, "param"}, {ArgKind::Text, "from"}, {ArgKind::Text, "to"}}, &list_entry_rename},
    {"asset_info", false, {kBackend}, {kId}, &asset_info},
    {"asset_image", false, {kBackend}, {kId}, &asset_image},
    {"preview_render", false, {kBackend}, {{ArgKind::Pages, "pages"}, {ArgKind::F32, "scale"}}, &preview_render},
    {"preview_page", false, {kBackend},
     {{ArgKind::Doc, "doc"}, {ArgKind::Index, "index"}, {ArgKind::F32, "scale"}}, &preview_page},
    {"preview_summary", false, {kBackend}, {}, &preview_summary},
    {"preflight", false, {kBackend}, {}, &preflight},
    {"export_pdf", false, {kBackend}, {kPath}, &export_pdf},
    {"export_epub", false, {kBackend}, {kPath, {ArgKind::Boolean, "kindle"}}, &export_epub},
    {"prefs_get", false, {kStore}, {}, &prefs_get},
    {"prefs_set", false, {kStore}, {{ArgKind::Prefs, "prefs"}}, &prefs_set},
    {"recent_list", false, {kStore}, {}, &recent_list},
    {"recent_clear", false, {kStore}, {}, &recent_clear},
    {"log_failure", false, {kLog}, {{ArgKind::Text, "command"}, {ArgKind::Text, "code"}}, &log_failure},
    {"report_prepare", false, {kBackend, kLog, kDiagnostics}, {{ArgKind::Boolean, "scrambled"}}, &report_prepare},
    {"diagnostics_get", false, {kBackend, kLog, kDiagnostics}, {{ArgKind::Boolean, "source"}}, &diagnostics_get},
    {"app_take_opens", false, {kQueue}, {}, &app_take_opens},
    {"app_quit", false, {kWindow}, {}, &app_quit},
    {"app_check_update", false, {kUpdates, kPrefsStore, kLog}, {{ArgKind::Boolean, "automatic"}}, &app_check_update},
    {"app_download_update", false, {kUpdates, kLog}, {}, &app_download_update},
    {"app_install_update", false, {kUpdates, kBackend, kLog}, {}, &app_install_update},
    {"app_quit_answer", true, {kLog}, {{ArgKind::Boolean, "proceed"}}, &app_quit_answer},
    {"app_quit_listen", true, {}, {{ArgKind::Boolean, "listening"}}, &app_quit_listen},
}};

// The window comes with the single call; the other kinds are pointers in the shared States. The
// switch has no default, so a compiler can warn when a new kind is not handled. A value outside
// the enum counts as absent.
bool state_present(const States& states, const Call& call, StateKind kind) {
  switch (kind) {
    case StateKind::Backend: return states.backend != nullptr;
    case StateKind::Store: return states.store != nullptr;
    case StateKind::Log: return states.log != nullptr;
    case StateKind::OpenQueue: return states.queue != nullptr;
    case StateKind::Updates: return states.updates != nullptr;
    case StateKind::Diagnostics: return states.diagnostics != nullptr;
    case StateKind::Window: return call.window != nullptr;
  }
  return false;
}

// The std::any holds exactly the type the reader method returns, and std::any converts nothing. A
// body must therefore ask for that same type: log_failure reads its two Text arguments as
// std::string. A new ArgKind needs a case here, or the body is given an empty value.
std::any read_arg(CommandArgs& a, const ArgRef& arg) {
  switch (arg.kind) {
    case ArgKind::Text: return a.text(arg.key);
    case ArgKind::Path: return a.path(arg.key);
    case ArgKind::Boolean: return a.boolean(arg.key);
    case ArgKind::F32: return a.f32(arg.key);
    case ArgKind::Index: return a.index(arg.key);
    case ArgKind::NullableText: return a.nullable_text(arg.key);
    case ArgKind::BlockRef: return a.block_ref(arg.key);
    case ArgKind::Ops: return a.ops(arg.key);
    case ArgKind::Metadata: return a.metadata(arg.key);
    case ArgKind::SettingsChange: return a.settings_change(arg.key);
    case ArgKind::Prefs: return a.prefs(arg.key);
    case ArgKind::Pages: return a.pages(arg.key);
    case ArgKind::Doc: return a.doc(arg.key);
  }
  return {};
}

// One command, start to answer. Whatever happens, the call is answered once.
void run_command(const CommandSpec& entry, States& states, Call& call) {
  Answer answer;
  try {
    // States are checked before arguments are read, so a call with both a missing state and a bad
    // argument reports the state.
    for (const auto& state : entry.states) {
      if (!state_present(states, call, state.kind))
        throw ShellFailure{fmt::format("state `{}` is not registered for command `{}`", state.key, entry.name)};
    }
    CommandArgs reader(entry.name, call.args);
    Context context{states, call, {}};
    // Arguments are collected as pairs of key and value, in table order. A throw at the second one
    // leaves the body uncalled.
    for (const auto& arg : entry.args) context.args.emplace_back(arg.key, read_arg(reader, arg));
    if (entry.body == nullptr) {
      answer = error_answer(app::AppError::internal(fmt::format("{} is not built yet", entry.name)));
    } else {
      answer = entry.body(context);
    }
  } catch (const ShellFailure& failure) {
    answer = shell_answer(failure.text);
  } catch (const std::exception& e) {
    answer = error_answer(app::AppError::internal(fmt::format("the command {} failed: {}", entry.name, e.what())));
  } catch (...) {
    answer = error_answer(app::AppError::internal(fmt::format("the command {} failed", entry.name)));
  }
  // The responder runs outside the first try block. If it stood inside, a throw from it would be
  // taken for a failed command and lead to a second answer.
  try {
    call.respond(std::move(answer));
  } catch (...) {
    // The host's responder failed; the call has had its one answer attempt.
  }
}

}  // namespace

std::span<const std::string_view> command_names() {
  // Built once, on the first call, in table order. The static array and the string literals behind
  // its views last until the program ends, so the returned span stays valid.
  static const auto names = [] {
    std::array<std::string_view, 56> out{};
    for (std::size_t i = 0; i < kCommands.size(); ++i) out[i] = kCommands[i].name;
    return out;
  }();
  return names;
}

// Returns false for a name that is not in the table, with the call left as it was and unanswered,
// so the caller can still use it. True means the command has run or has been handed to the runner,
// not that it succeeded.
bool invoke_handler(States& states, TaskRunner& runner, Call& call) {
  const CommandSpec* entry = nullptr;
  for (const auto& c : kCommands) {
    if (c.name == call.name) {
      entry = &c;
      break;
    }
  }
  if (entry == nullptr) return false;
  // The inline commands finish before this function returns. So when app_quit_listen has been
  // handled here, quit_listening() already gives the new value, with no wait for a free worker.
  if (entry->inline_run) {
    run_command(*entry, states, call);
    return true;
  }
  // The call is moved to the heap because the task may outlive the caller's object, and
  // std::function needs a closure that can be copied, which a shared_ptr allows whatever Call
  // itself permits. The states are captured by reference and must outlive the runner's last task.
  auto moved = std::make_shared<Call>(std::move(call));
  runner.spawn([entry, &states, moved] { run_command(*entry, states, *moved); });
  return true;
}

bool quit_listening() { return g_quit_listening.load(); }
void set_quit_listening(bool listening) { g_quit_listening.store(listening); }

}  // namespace marrowleaf::desktop
