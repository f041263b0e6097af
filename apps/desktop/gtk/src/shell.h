// The window program's one state: the application, its registered states, the configuration,
// the window and its web view, the page's listeners and the native menu. Lives on the main
// thread; other threads reach it only through GtkHost, which hands every request to the loop.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "model/json.h"
#include "shell_core/app.h"
#include "shell_core/build_settings.h"
#include "shell_core/config.h"
#include "shell_core/page.h"

namespace marrowleaf::gtk {

class GtkHost final : public shell::ShellHost {
 public:
  bool emit(std::string_view event, std::string_view payload_json) override;
  bool find_window(std::string_view label) override;
  bool unminimize(std::string_view label) override;
  bool focus(std::string_view label) override;
  bool destroy(std::string_view label) override;
  void restart() override;
};

struct Shell {
  GtkApplication* application = nullptr;
  GtkHost host;
  shell::App app{host};
  shell::AppContext context;
  shell::PageFiles files;
  std::unique_ptr<desktop::ThreadTaskRunner> runner;
  std::unique_ptr<shell::HostWindow> calling_window;
  desktop::States states;

  GtkWidget* window = nullptr;  // "main"
  GtkWidget* box = nullptr;
  GtkWidget* menubar = nullptr;
  WebKitWebView* view = nullptr;
  std::atomic<bool> loop_running{false};
  std::atomic<bool> view_alive{false};  // for threads other than the main one

  // The page's listeners, by id, and what they listen to.
  std::map<std::int64_t, std::string> listeners;
  // Close requests handed to the page and not yet followed by any call of it.
  int close_requests = 0;
  bool probing = false;
  std::optional<std::string> web_process_ended;  // the reason, once the page's process is gone

  // Menus the page made, by resource id.
  std::map<std::int64_t, model::json::Value> menus;
  std::int64_t next_resource = 1;

  // Started by a WebDriver (`--automation`, test builds only): the web view answers the
  // driver's session.
  bool automation = false;

  // Test mode (test builds only): where to write what the page answered, and whether its test
  // script is altered.
  std::optional<std::string> test_report;
  bool test_alter = false;
  bool test_quit = false;
  std::string test_close;  // "crashed" or "hung": a close request to a page in that state
};

Shell& the_shell();

// window.cpp
void register_schemes(Shell& s);
void create_main_window(Shell& s);
bool page_listens(const Shell& s, std::string_view event);

// plugins.cpp: a page operation; answers through `finish` (status, content type, body).
using Finish = std::function<void(int status, std::string content_type, std::string body)>;
void run_operation(Shell& s, const std::string& name, const model::json::Value& args, Finish finish);

}  // namespace marrowleaf::gtk
