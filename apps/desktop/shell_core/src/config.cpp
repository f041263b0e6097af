/*
 * Builds the shell's configuration from the build settings and the compiled-in interface files,
 * decides from it whether a page's call may run, and writes it out as JSON. generate_context has
 * to leave both permission lists sorted, because permitted looks names up by binary search. The
 * window icon is computed from geometric shapes, not loaded from a file.
 */
#include "shell_core/config.h"

#include <algorithm>
#include <cmath>

#include "bridge/dispatch.h"
#include "model/json_text.h"
#include "shell_core/build_settings.h"

namespace marrowleaf::shell {

// Keeps scheme, host and port and drops path, query and fragment. The result is empty for another
// scheme, for an empty host and for one with an "@", where the text in front would be user data
// and not the host. The scheme must be in lower case.
std::string https_origin(std::string_view url) {
  constexpr std::string_view scheme = "https://";
  if (url.substr(0, scheme.size()) != scheme) return {};
  std::string_view rest = url.substr(scheme.size());
  std::size_t end = rest.find_first_of("/?#");
  std::string_view host = rest.substr(0, end);
  if (host.empty() || host.find('@') != std::string_view::npos) return {};
  return std::string(scheme) + std::string(host);
}

AppContext generate_context(const UiFiles& files) {
  AppContext c;
  std::vector<std::string> connect = {std::string(kCommandScheme), std::string(kCommandHttp)};
  c.report_endpoint = build_settings::kReportEndpoint;
  // The page may connect to the report endpoint only when its origin is listed here; an endpoint
  // that yields no https origin leaves the policy unchanged.
  if (auto origin = https_origin(c.report_endpoint); !origin.empty()) connect.push_back(origin);
  c.csp = {
      {"base-uri", {"'none'"}},
      {"connect-src", connect},
      {"default-src", {"'self'"}},
      {"font-src", {"'self'"}},
      {"form-action", {"'none'"}},
      {"frame-ancestors", {"'none'"}},
      {"img-src", {"'self'", "data:"}},
      {"object-src", {"'none'"}},
      {"script-src", {"'self'"}},
      {"style-src", {"'self'"}},
  };
  // An unset endpoint adds no entry, so the list stays empty instead of holding an empty string.
  if (!build_settings::kUpdateEndpoint.empty()) c.updater.endpoints.emplace_back(build_settings::kUpdateEndpoint);
  c.updater.pubkey = build_settings::kUpdatePubkey;
  for (auto name : desktop::command_names()) c.permissions.commands.emplace_back(name);
  // Both lists must be in ascending order for the binary search in permitted; an unsorted list
  // would make it miss names that are there.
  std::sort(c.permissions.commands.begin(), c.permissions.commands.end());
  for (auto op : kPageOperations) c.permissions.operations.emplace_back(op);
  std::sort(c.permissions.operations.begin(), c.permissions.operations.end());
  // Only the address is kept, so `files` must outlive the context.
  c.files = &files;
  c.icon = window_icon();
  return c;
}

// All three must hold: the name is listed as a command or an operation, the window is the one
// named in the permissions, and the caller says the page is the shell's own.
bool permitted(const AppContext& context, std::string_view name, std::string_view window, bool own_page) {
  const auto& p = context.permissions;
  const bool listed = std::binary_search(p.commands.begin(), p.commands.end(), name) ||
                      std::binary_search(p.operations.begin(), p.operations.end(), name);
  return listed && window == p.window && own_page;
}

std::string config_json(const AppContext& c) {
  // The writer lives in an inner block so that it is gone before the text is taken out of the
  // sink.
  model::json::StringSink sink(2048);
  {
    model::json::Writer w(sink, false);
    auto strings = [&](const std::vector<std::string>& list) {
      w.begin_array();
      for (const auto& s : list) w.string(s);
      w.end_array();
    };
    w.begin_object();
    w.key("identity");
    w.begin_object();
    w.key("product_name"); w.string(c.identity.product_name);
    w.key("identifier"); w.string(c.identity.identifier);
    w.key("version"); w.string(c.identity.version);
    w.key("executable"); w.string(c.identity.executable);
    w.key("source_package"); w.string(c.identity.source_package);
    w.key("authors"); strings(c.identity.authors);
    w.end_object();
    w.key("window");
    w.begin_object();
    w.key("label"); w.string(c.window.label);
    w.key("url"); w.string(c.window.url);
    w.key("title"); w.string(c.window.title);
    w.key("width"); w.number(c.window.width);
    w.key("height"); w.number(c.window.height);
    w.key("minWidth"); w.number(c.window.min_width);
    w.key("minHeight"); w.number(c.window.min_height);
    w.key("maximized"); w.boolean(c.window.maximized);
    w.key("acceptFirstMouse"); w.boolean(c.window.accept_first_mouse);
    w.end_object();
    w.key("csp");
    w.begin_object();
    for (const auto& [directive, sources] : c.csp) {
      w.key(directive);
      strings(sources);
    }
    w.end_object();
    w.key("plugins");
    w.begin_object();
    w.key("updater");
    w.begin_object();
    w.key("endpoints"); strings(c.updater.endpoints);
    w.key("pubkey"); w.string(c.updater.pubkey);
    w.key("requireSignedVersion"); w.boolean(c.updater.require_signed_version);
    w.end_object();
    w.end_object();
    w.key("permissions");
    w.begin_object();
    w.key("window"); w.string(c.permissions.window);
    w.key("commands"); strings(c.permissions.commands);
    w.key("operations"); strings(c.permissions.operations);
    w.end_object();
    w.end_object();
  }
  return sink.take();
}

namespace {

// Coverage of a pixel by a shape, sampled 4 × 4 inside it.
template <typename Inside>
double coverage(int x, int y, Inside inside) {
  // The samples lie at 1/8, 3/8, 5/8 and 7/8 of the pixel in each direction. A shape that holds 8
  // of the 16 points gives 0.5, which smooths its edge.
  int hits = 0;
  for (int sy = 0; sy < 4; ++sy)
    for (int sx = 0; sx < 4; ++sx) hits += inside(x + (sx + 0.5) / 4.0, y + (sy + 0.5) / 4.0) ? 1 : 0;
  return hits / 16.0;
}

bool in_rounded_square(double x, double y) {
  constexpr double r = 6, lo = 0, hi = 32;
  // The nearest point of the inner square from 6 to 26 serves as the centre of the corner's
  // circle. For (1, 1) that is (6, 6), and 25 + 25 = 50 exceeds 36, so the point is outside; (2,
  // 2) gives 32 and is inside.
  double cx = std::clamp(x, lo + r, hi - r), cy = std::clamp(y, lo + r, hi - r);
  return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}

// The slug bar along the bottom and a serif capital M above it.
bool in_mark(double x, double y) {
  if (y >= 24 && y < 26.5 && x >= 7 && x < 25) return true;  // slug
  if (y < 7 || y >= 22) return false;
  if (y >= 20.5 && ((x >= 7 && x < 12) || (x >= 20 && x < 25))) return true;  // feet serifs
  if (y < 8.5 && ((x >= 7 && x < 11) || (x >= 21 && x < 25))) return true;     // top serifs
  if ((x >= 8.5 && x < 10.5) || (x >= 21.5 && x < 23.5)) return true;         // stems
  // `t` runs from 0 at y = 7 to 1 at y = 22, which moves the left centre line from 9.5 to 16 and
  // the right one from 22.5 to 16.
  const double t = (y - 7) / 15.0;  // the two diagonals meet at the middle
  const double left = 9.5 + t * 6.5, right = 22.5 - t * 6.5;
  if (y < 20 && (std::abs(x - left) < 1.3 || std::abs(x - right) < 1.0)) return true;
  return false;
}

}  // namespace

Icon window_icon() {
  Icon icon{};
  constexpr std::uint8_t ground[3] = {0x7a, 0x2e, 0x22};  // deep red-brown
  constexpr std::uint8_t cream[3] = {0xf3, 0xe9, 0xd2};
  for (int y = 0; y < kIconSize; ++y) {
    for (int x = 0; x < kIconSize; ++x) {
      const double a = coverage(x, y, in_rounded_square);
      const double m = coverage(x, y, in_mark);
      std::uint8_t* px = &icon[static_cast<std::size_t>((y * kIconSize + x) * 4)];
      // Mixes the two colours by the mark's share of the pixel: with m = 0.5 the red value is 122
      // * 0.5 + 243 * 0.5 = 182.5, rounded to 183. The square's coverage goes into the alpha byte
      // alone, so colours at the rounded corners are not darkened.
      for (int k = 0; k < 3; ++k) px[k] = static_cast<std::uint8_t>(std::lround(ground[k] * (1 - m) + cream[k] * m));
      px[3] = static_cast<std::uint8_t>(std::lround(a * 255));
    }
  }
  return icon;
}

}  // namespace marrowleaf::shell
