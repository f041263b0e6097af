// Showing a file in the file manager, against a session bus of the test's own where a stand-in
// file manager answers, refuses or stays silent; no application opens folders here, so every
// way that ends at the folder fails.
#include "reveal.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace marrowleaf::gtk {
namespace {

namespace fs = std::filesystem;

constexpr const char* kName = "org.freedesktop.FileManager1";

enum class Manager { None, Answers, Refuses, Silent };

// The stand-in file manager: owns the name on a connection of its own and records what it was
// asked to show.
struct StandIn {
  Manager mode;
  GDBusConnection* connection = nullptr;
  guint object = 0;
  std::vector<std::string> shown;
  std::vector<GDBusMethodInvocation*> held;  // silent: never answered while the reveal waits

  explicit StandIn(Manager m) : mode(m) {
    if (mode == Manager::None) return;
    const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
    connection = g_dbus_connection_new_for_address_sync(
        address, GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                      G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    EXPECT_NE(connection, nullptr);
    static const char* xml =
        "<node><interface name='org.freedesktop.FileManager1'><method name='ShowItems'>"
        "<arg type='as' direction='in'/><arg type='s' direction='in'/></method></interface></node>";
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(xml, nullptr);
    static const GDBusInterfaceVTable vtable = {
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
           GDBusMethodInvocation* invocation, gpointer data) {
          auto* self = static_cast<StandIn*>(data);
          GVariantIter* uris = nullptr;
          const gchar* startup = nullptr;
          g_variant_get(parameters, "(as&s)", &uris, &startup);
          const gchar* uri = nullptr;
          while (g_variant_iter_loop(uris, "&s", &uri)) self->shown.emplace_back(uri);
          g_variant_iter_free(uris);
          switch (self->mode) {
            case Manager::Answers: g_dbus_method_invocation_return_value(invocation, nullptr); break;
            case Manager::Refuses:
              g_dbus_method_invocation_return_dbus_error(invocation, "org.example.Refused", "no");
              break;
            default: self->held.push_back(invocation); break;
          }
        },
        nullptr, nullptr, {}};
    object = g_dbus_connection_register_object(connection, "/org/freedesktop/FileManager1", node->interfaces[0],
                                               &vtable, this, nullptr, nullptr);
    g_dbus_node_info_unref(node);
    GVariant* reply = g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "RequestName", g_variant_new("(su)", kName, 4u),
                                                  G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    EXPECT_NE(reply, nullptr);
    guint32 result = 0;
    if (reply) {
      g_variant_get(reply, "(u)", &result);
      g_variant_unref(reply);
    }
    EXPECT_EQ(result, 1u) << "the stand-in does not own the name";
  }

  ~StandIn() {
    if (!connection) return;
    for (GDBusMethodInvocation* i : held) g_dbus_method_invocation_return_value(i, nullptr);
    GVariant* reply = g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "ReleaseName", g_variant_new("(s)", kName),
                                                  nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (reply) g_variant_unref(reply);
    g_dbus_connection_unregister_object(connection, object);
    g_dbus_connection_close_sync(connection, nullptr, nullptr);
    g_object_unref(connection);
  }
};

class Reveal : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // No desktop's folder application and no session bus of the machine's: the test's own.
    static const std::string empty = [] {
      char pattern[] = "/tmp/mlf-reveal-XXXXXX";
      const char* made = g_mkdtemp(pattern);
      return std::string(made ? made : "/nonexistent");
    }();
    for (const char* name : {"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"})
      g_setenv(name, empty.c_str(), TRUE);
    g_unsetenv("GTK_USE_PORTAL");
    gchar* daemon = g_find_program_in_path("dbus-daemon");
    bus_up_ = daemon != nullptr;
    g_free(daemon);
    if (bus_up_) {
      static GTestDBus* bus = [] {
        GTestDBus* b = g_test_dbus_new(G_TEST_DBUS_NONE);
        g_test_dbus_up(b);
        return b;
      }();
      (void)bus;
    }
    dir_ = empty;
  }

  static void TearDownTestSuite() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  struct Outcome {
    bool answered = false;                 // `done` ran
    std::optional<RevealFailure> failure;  // why the file was not shown
    bool loop_ran_first = false;           // the main loop ran something else before the answer
  };

  static Outcome run(const std::string& path, int timeout_ms) {
    Outcome out;
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    // Ahead of every other source: an answer that is truly asynchronous cannot come before it,
    // however fast the file check finishes on its thread.
    const guint idle = g_idle_add_full(
        G_PRIORITY_HIGH,
        [](gpointer data) -> gboolean {
          auto* o = static_cast<Outcome*>(data);
          if (!o->answered) o->loop_ran_first = true;
          return G_SOURCE_REMOVE;
        },
        &out, nullptr);
    reveal_file(path, RevealOptions{timeout_ms, nullptr}, [&](std::optional<RevealFailure> failure) {
      out.answered = true;
      out.failure = std::move(failure);
      g_main_loop_quit(loop);
    });
    if (!out.answered) g_main_loop_run(loop);
    if (!out.loop_ran_first) g_source_remove(idle);
    g_main_loop_unref(loop);
    return out;
  }

  static std::string dir_;
  static bool bus_up_;
};

std::string Reveal::dir_;
bool Reveal::bus_up_ = false;

TEST_F(Reveal, AnswersWhatHappened) {
  if (!bus_up_) GTEST_SKIP() << "no dbus-daemon for a session bus of the test's own";
  const std::string file = dir_ + "/book.pdf";
  std::ofstream(file) << "%PDF";
  char* file_uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
  const std::string locked = dir_ + "/locked";
  fs::create_directory(locked);
  std::ofstream(locked + "/book.pdf") << "%PDF";
  fs::permissions(locked, fs::perms::none);
  // Whoever may read any folder (the superuser) sees the locked file as any other.
  std::error_code probe;
  const bool lockable = !fs::exists(locked + "/book.pdf", probe) && probe;
  using Kind = RevealFailure::Kind;
  struct Case {
    const char* what;
    Manager manager;
    std::string path;
    std::optional<Kind> failure;     // none: shown
    const char* code;                // what the page reads
    std::vector<std::string> asked;  // what the file manager was asked to show
  };
  std::vector<Case> cases = {
      {"shown by the file manager", Manager::Answers, file, std::nullopt, nullptr, {file_uri}},
      {"a file that is not there", Manager::Answers, dir_ + "/gone.pdf", Kind::FileMissing, "not-found", {}},
      {"a path through a file", Manager::Answers, file + "/book.pdf", Kind::FileMissing, "not-found", {}},
      {"no file manager, no folder application", Manager::None, file, Kind::NotShown, "internal", {}},
      {"the file manager refuses", Manager::Refuses, file, Kind::NotShown, "internal", {file_uri}},
      {"the file manager stays silent", Manager::Silent, file, Kind::NotShown, "internal", {file_uri}},
  };
  if (lockable) {
    cases.push_back({"a folder that may not be looked into", Manager::Answers, locked + "/book.pdf", Kind::FileRefused,
                     "permission-denied", {}});
  }
  for (const Case& c : cases) {
    StandIn manager(c.manager);
    const Outcome out = run(c.path, c.manager == Manager::Silent ? 300 : 3000);
    ASSERT_TRUE(out.answered) << c.what;
    ASSERT_EQ(out.failure.has_value(), c.failure.has_value()) << c.what << ": " << (out.failure ? out.failure->message : "");
    if (c.failure) {
      EXPECT_EQ(out.failure->kind, *c.failure) << c.what << ": " << out.failure->message;
      EXPECT_STREQ(reveal_failure_code(out.failure->kind), c.code) << c.what;
      EXPECT_FALSE(out.failure->message.empty()) << c.what;
    }
    EXPECT_EQ(manager.shown, c.asked) << c.what;
    // The answer always comes later: whoever asked goes on meanwhile.
    EXPECT_TRUE(out.loop_ran_first) << c.what;
  }
  fs::permissions(locked, fs::perms::owner_all);
  g_free(file_uri);
}

}  // namespace
}  // namespace marrowleaf::gtk
