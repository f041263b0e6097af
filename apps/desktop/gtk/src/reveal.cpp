/*
 * Walks a chain of asynchronous GIO steps: look at the file, get the session bus, ask for
 * ShowItems, and open the parent folder when the bus or that call fails. One heap object travels
 * along as the callbacks' user data, and each step either hands it to the next call or ends the
 * chain through finish, which frees it. A step must therefore leave the object alone after passing
 * it on, and a path that missed finish would leave the caller without an answer.
 */
#include "reveal.h"

#include <utility>

namespace marrowleaf::gtk {

namespace {

struct Reveal {
  GFile* file = nullptr;
  GAppLaunchContext* launch = nullptr;
  int bus_timeout_ms = 0;
  RevealDone done;

  ~Reveal() {
    if (file) g_object_unref(file);
    if (launch) g_object_unref(launch);
  }
};

// Consumes the error: the text is copied before g_error_free, so the caller must be done with the
// error by then.
std::string message_of(GError* error, const char* fallback) {
  std::string text = error && error->message ? error->message : fallback;
  if (error) g_error_free(error);
  return text;
}

// Moves the callback out before the delete, so it runs when the chain's state is already gone and
// may itself start another reveal.
void finish(Reveal* r, std::optional<RevealFailure> failure) {
  RevealDone done = std::move(r->done);
  delete r;
  done(std::move(failure));
}

void not_shown(Reveal* r, std::string why) { finish(r, RevealFailure{RevealFailure::Kind::NotShown, std::move(why)}); }

void on_folder_opened(GObject*, GAsyncResult* result, gpointer data) {
  auto* r = static_cast<Reveal*>(data);
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri_finish(result, &error)) return finish(r, std::nullopt);
  not_shown(r, "the folder could not be opened: " + message_of(error, "no application opens it"));
}

void open_folder(Reveal* r) {
  GFile* parent = g_file_get_parent(r->file);
  // A root such as / has no parent.
  if (!parent) return not_shown(r, "the file has no folder");
  char* uri = g_file_get_uri(parent);
  g_object_unref(parent);
  g_app_info_launch_default_for_uri_async(uri, r->launch, nullptr, on_folder_opened, r);
  g_free(uri);
}

void on_shown(GObject* bus, GAsyncResult* result, gpointer data) {
  auto* r = static_cast<Reveal*>(data);
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, nullptr);
  // A missing service, a refusal and a timeout all lead to the folder, so the error is not asked
  // for.
  if (!reply) return open_folder(r);
  g_variant_unref(reply);
  finish(r, std::nullopt);
}

void on_bus(GObject*, GAsyncResult* result, gpointer data) {
  auto* r = static_cast<Reveal*>(data);
  GDBusConnection* bus = g_bus_get_finish(result, nullptr);
  if (!bus) return open_folder(r);
  char* uri = g_file_get_uri(r->file);
  GVariantBuilder uris;
  g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
  g_variant_builder_add(&uris, "s", uri);
  g_free(uri);
  // g_variant_new takes over the builder's contents, so nothing is left to clear. With a timeout
  // of 3000, three seconds without an answer end the call.
  g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                         "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(ass)", &uris, ""), nullptr,
                         G_DBUS_CALL_FLAGS_NONE, r->bus_timeout_ms, nullptr, on_shown, r);
  g_object_unref(bus);  // the call keeps its own reference until it ends
}

void on_file_info(GObject* file, GAsyncResult* result, gpointer data) {
  auto* r = static_cast<Reveal*>(data);
  GError* error = nullptr;
  GFileInfo* info = g_file_query_info_finish(G_FILE(file), result, &error);
  if (!info) {
    // A path through something that is no folder leads to no file either.
    const auto kind = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND) ||
                              g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_DIRECTORY)
                          ? RevealFailure::Kind::FileMissing
                      : g_error_matches(error, G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED) ? RevealFailure::Kind::FileRefused
                                                                                         : RevealFailure::Kind::FileUnreadable;
    // The kind had to be settled first, because message_of frees the error it is read from.
    return finish(r, RevealFailure{kind, "the file cannot be looked at: " + message_of(error, "unknown error")});
  }
  g_object_unref(info);
  g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_bus, r);
}

}  // namespace

const char* reveal_failure_code(RevealFailure::Kind kind) {
  switch (kind) {
    case RevealFailure::Kind::FileMissing: return "not-found";
    case RevealFailure::Kind::FileRefused: return "permission-denied";
    case RevealFailure::Kind::FileUnreadable: return "read-failed";
    case RevealFailure::Kind::NotShown: break;
  }
  // NotShown ends here, as would a value outside the enumeration.
  return "internal";
}

void reveal_file(const std::string& path, const RevealOptions& options, RevealDone done) {
  auto* r = new Reveal;
  r->file = g_file_new_for_path(path.c_str());
  r->launch = options.launch ? G_APP_LAUNCH_CONTEXT(g_object_ref(options.launch)) : nullptr;
  r->bus_timeout_ms = options.bus_timeout_ms;
  r->done = std::move(done);
  // Only success matters: on_file_info drops the type unread, so a folder's path passes as well.
  g_file_query_info_async(r->file, G_FILE_ATTRIBUTE_STANDARD_TYPE, G_FILE_QUERY_INFO_NONE, G_PRIORITY_DEFAULT,
                          nullptr, on_file_info, r);
}

}  // namespace marrowleaf::gtk
