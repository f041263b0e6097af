// The application configuration: one constant record compiled into the program (identity, the
// one window, the page's security policy, plug-in settings, the permission table, the icon),
// built once at start by generate_context together with the embedded interface files.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell_core/ui_files.h"

namespace marrowleaf::shell {

struct Identity {
  std::string product_name = "Marrowleaf";
  std::string identifier = "app.marrowleaf.desktop";
  std::string version = "0.2.0";
  std::string executable = "marrowleaf-desktop";
  std::string source_package = "vellar-desktop";
  std::vector<std::string> authors;
};

struct WindowConfig {
  std::string label = "main";
  std::string url = "index.html";
  std::string title = "Marrowleaf";
  int width = 1200, height = 800;
  int min_width = 960, min_height = 640;
  bool maximized = true;
  bool accept_first_mouse = true;
};

// Directive and sources, in directive order.
using Csp = std::vector<std::pair<std::string, std::vector<std::string>>>;

// Origins of the command channel: the window's own scheme and the HTTP origin standing in for it.
inline constexpr std::string_view kCommandScheme = "mlf-ipc://localhost";
inline constexpr std::string_view kCommandHttp = "http://mlf-ipc.localhost";
inline constexpr std::string_view kPageOrigin = "mlf-app://localhost";

// The page operations granted besides the commands.
inline constexpr std::array<std::string_view, 9> kPageOperations = {
    "app.version",   "dialog.open",       "dialog.save",  "event.listen",    "event.unlisten",
    "menu.create",   "menu.set_app_menu", "opener.reveal", "resource.release"};

struct Permissions {
  std::string window = "main";  // the window pattern every entry is granted to
  std::vector<std::string> commands;    // ascending
  std::vector<std::string> operations;  // ascending
};

struct UpdaterSettings {
  std::vector<std::string> endpoints;
  std::string pubkey;
  bool require_signed_version = true;
};

inline constexpr int kIconSize = 32;
using Icon = std::array<std::uint8_t, kIconSize * kIconSize * 4>;

struct AppContext {
  Identity identity;
  WindowConfig window;
  Csp csp;
  UpdaterSettings updater;
  std::string report_endpoint;
  Permissions permissions;
  const UiFiles* files = nullptr;
  Icon icon{};
};

AppContext generate_context(const UiFiles& files);

// The HTTPS origin of an address ("https://host[:port]"), or empty for anything else.
std::string https_origin(std::string_view url);

// Whether a call of that name (a command, or an operation of kPageOperations) from that window
// and page may run; nothing runs otherwise.
bool permitted(const AppContext& context, std::string_view name, std::string_view window, bool own_page);

// The configuration as one JSON object (identity, window, csp, plugins, permissions).
std::string config_json(const AppContext& context);

// The default window icon: RGBA rows from the top.
Icon window_icon();

}  // namespace marrowleaf::shell
