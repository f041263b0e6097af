// marrowleaf-desktop: reads the command line into the open queue, builds the configuration on
// a thread of its own, and runs the one window until it is gone; the exit handler then flushes
// the autosave and writes the last line, and the process ends with its states still alive.
#include <glib-unix.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "embed/ui.h"
#include "shell.h"
#include "shell_core/opening.h"
#include "shell_core/update.h"

namespace marrowleaf::gtk {

Shell& the_shell() {
  // Never destroyed: the job and autosave threads run until the process ends.
  static Shell* shell = new Shell();
  return *shell;
}

namespace {

constexpr std::size_t kContextStack = 8388608;

shell::PlatformLevel platform_level(GLogLevelFlags level) {
  if (level & G_LOG_LEVEL_ERROR) return shell::PlatformLevel::Error;
  if (level & G_LOG_LEVEL_CRITICAL) return shell::PlatformLevel::Critical;
  if (level & G_LOG_LEVEL_WARNING) return shell::PlatformLevel::Warning;
  if (level & G_LOG_LEVEL_MESSAGE) return shell::PlatformLevel::Message;
  if (level & G_LOG_LEVEL_INFO) return shell::PlatformLevel::Info;
  return shell::PlatformLevel::Debug;
}

// The toolkit's own warnings reach the log too (the window's components only).
GLogWriterOutput log_writer(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer) {
  std::string_view domain, message;
  for (gsize i = 0; i < count; ++i) {
    if (std::strcmp(fields[i].key, "GLIB_DOMAIN") == 0 && fields[i].length < 0)
      domain = static_cast<const char*>(fields[i].value);
    if (std::strcmp(fields[i].key, "MESSAGE") == 0 && fields[i].length < 0)
      message = static_cast<const char*>(fields[i].value);
  }
  if (auto log = shell::panic_log()) shell::write_platform_record(*log, platform_level(level), domain, message);
  return g_log_writer_default(level, fields, count, nullptr);
}

std::string current_directory() {
  std::vector<char> buffer(4096);
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE || buffer.size() > (1u << 20)) return {};
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

// The configuration on a thread with an 8 MiB stack.
shell::AppContext build_context() {
  struct Job {
    shell::AppContext context;
    bool failed = false;
  } job;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kContextStack);
  pthread_t thread;
  int error = pthread_create(
      &thread, &attr,
      [](void* data) -> void* {
        auto* job = static_cast<Job*>(data);
        try {
          job->context = shell::generate_context(shell::embedded_ui());
        } catch (...) {
          job->failed = true;
        }
        return nullptr;
      },
      &job);
  pthread_attr_destroy(&attr);
  if (error != 0) {
    std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", std::strerror(error));
    std::exit(101);
  }
  pthread_join(thread, nullptr);
  if (job.failed) {
    std::fprintf(stderr, "the generated application context failed during its creation\n");
    std::exit(101);
  }
  return std::move(job.context);
}

void on_startup(GApplication*, gpointer) {
  Shell& s = the_shell();
  // The update state needs the configuration's updater settings and the host's restart.
  if (!s.app.updates) s.app.updates = shell::make_update_state(s.context, s.host);
  auto done = shell::setup(s.app);
  if (!done) MLF_PANIC(done.error());
  s.states = s.app.states();
  s.runner = std::make_unique<desktop::ThreadTaskRunner>(4);
  s.calling_window = std::make_unique<shell::HostWindow>(s.host);
  s.loop_running = true;
  register_schemes(s);
}

int on_command_line(GApplication*, GApplicationCommandLine* command_line, gpointer) {
  Shell& s = the_shell();
  if (!g_application_command_line_get_is_remote(command_line)) {
    if (!s.window) create_main_window(s);
    return 0;
  }
  int argc = 0;
  char** argv = g_application_command_line_get_arguments(command_line, &argc);
  std::vector<std::string> args(argv, argv + argc);
  g_strfreev(argv);
  const char* cwd = g_application_command_line_get_cwd(command_line);
  shell::on_second_instance(s.app, args, cwd ? cwd : "");
  return 0;
}

// A stop asked by the system ends the window as its last window would.
gboolean on_stop_signal(gpointer) {
  Shell& s = the_shell();
  if (s.window) gtk_widget_destroy(s.window);
  else g_application_quit(G_APPLICATION(s.application));
  return G_SOURCE_CONTINUE;
}

}  // namespace

int run(int argc, char** argv) {
  Shell& s = the_shell();
  const std::string cwd = current_directory();
  std::vector<std::string> args(argv, argv + argc);
#if MLF_TEST_SWITCHES
  // A WebDriver starts its own instance and drives it; it never hands over to a running one.
  // Only a test build takes the switch; elsewhere it is an argument like any other.
  s.automation = std::find(args.begin() + 1, args.end(), "--automation") != args.end();
#endif
  s.application = gtk_application_new("app.marrowleaf.desktop",
                                      s.automation ? GApplicationFlags(G_APPLICATION_HANDLES_COMMAND_LINE |
                                                                       G_APPLICATION_NON_UNIQUE)
                                                   : G_APPLICATION_HANDLES_COMMAND_LINE);
  s.app.queue = std::make_unique<desktop::OpenQueue>();
  shell::push_opens(*s.app.queue, shell::opened_paths(args, cwd));
#if MLF_TEST_SWITCHES
  if (const char* report = std::getenv("MLF_SHELL_TEST_REPORT"); report && *report) {
    s.test_report = report;
    s.test_alter = std::getenv("MLF_SHELL_TEST_ALTER") != nullptr;
    s.test_quit = std::getenv("MLF_SHELL_TEST_QUIT") != nullptr;
    if (const char* close = std::getenv("MLF_SHELL_TEST_CLOSE")) s.test_close = close;
  }
#endif
  g_log_set_writer_func(log_writer, nullptr, nullptr);
  g_signal_connect(s.application, "startup", G_CALLBACK(on_startup), nullptr);
  g_signal_connect(s.application, "command-line", G_CALLBACK(on_command_line), nullptr);
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) g_unix_signal_add(sig, on_stop_signal, nullptr);
  s.context = build_context();
  s.files = shell::embedded_page_files(*s.context.files);
  const int status = g_application_run(G_APPLICATION(s.application), argc, argv);
  s.loop_running = false;
  if (s.app.log) shell::on_exit(s.app);
  // The states stay alive: the job and autosave threads are neither stopped nor joined.
  std::fflush(nullptr);
  std::_Exit(status);
}

}  // namespace marrowleaf::gtk

int main(int argc, char** argv) { return marrowleaf::gtk::run(argc, argv); }
