// The window "main", its web view and the two schemes the page uses: mlf-app for the page's
// files under the policy, mlf-ipc for the commands and page operations the table grants.
#include <libsoup/soup.h>

#include <cstdio>
#include <fstream>
#include <functional>

#include "model/json_text.h"
#include "shell.h"
#include "shell_core/channel.h"
#include "shell_core/page_script.h"

namespace marrowleaf::gtk {

namespace {

constexpr std::string_view kOwnPage = "mlf-app://localhost/";
constexpr std::string_view kChannel = "mlf-ipc://localhost/";

// Runs `f` on the main loop.
void on_main(std::function<void()> f) {
  // The callable moves to the heap because it may outlive this call. When the calling thread
  // already owns the main context, GLib runs it right here, before on_main returns; otherwise it
  // waits for the loop. The last lambda frees it in both cases.
  auto* boxed = new std::function<void()>(std::move(f));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        // Ends it after one run; G_SOURCE_CONTINUE would run it again.
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// Answers a request from memory and must run on the main thread. The request stays the caller's to
// release. g_bytes_new copies the body, so the string may go as soon as this returns.
void respond(WebKitURISchemeRequest* request, int status, std::string_view type, std::string body,
             const std::vector<std::pair<std::string, std::string>>& headers = {}) {
  auto* bytes = g_bytes_new(body.data(), body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(body.size()));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, std::string(type).c_str());
  SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : headers) soup_message_headers_append(h, name.c_str(), value.c_str());
  // The header list replaces what the response had, content type included; the page tells
  // byte answers from JSON by it.
  soup_message_headers_replace(h, "Content-Type", std::string(type).c_str());
  webkit_uri_scheme_response_set_http_headers(response, h);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

#if MLF_TEST_SWITCHES
// The test page script, appended to the page in test mode (altered when asked).
constexpr std::string_view kTestInline = "window.__MLF_TEST_INLINE__ = true;";
#endif

// Serves the page's files for mlf-app. A fresh nonce is drawn for each request and given to
// serve_page, and a reply without a policy goes out without the policy header.
void serve_app(WebKitURISchemeRequest* request, gpointer) {
  Shell& s = the_shell();
  const char* path = webkit_uri_scheme_request_get_path(request);
  const std::string nonce = shell::fresh_nonce();
  shell::PageReply reply = shell::serve_page(s.files, s.context.csp, path ? path : "/", nonce,
                                             shell::page_script(kChannel, s.context.report_endpoint));
  std::vector<std::pair<std::string, std::string>> headers;
  if (!reply.policy.empty()) {
#if MLF_TEST_SWITCHES
    if (s.test_report) {
      // Tests prove the hash rule with a script of their own, kept or altered.
      reply.policy = shell::page_policy(s.context.csp, [&] {
        // Starts from the common script hashes, adds those kept for this path, then the test
        // script's own. The nonce stays the one serve_page was given.
        std::vector<std::string> hashes = s.files.scripts;
        if (auto it = s.files.pages.find(reply.path); it != s.files.pages.end())
          hashes.insert(hashes.end(), it->second.begin(), it->second.end());
        hashes.push_back(shell::script_hash(kTestInline));
        return hashes;
      }(), nonce);
      // The listed hash is that of the unaltered text, so the one extra space of an altered script
      // makes its hash differ. probe_page reports as inline_ran whether the script ran.
      std::string script = "<script>" + std::string(kTestInline) + (s.test_alter ? " " : "") + "</script>";
      // The script goes in before the last closing body tag, or at the very end when the page has
      // none.
      std::size_t at = reply.body.rfind("</body>");
      reply.body.insert(at == std::string::npos ? reply.body.size() : at, script);
    }
#endif
    headers.emplace_back("Content-Security-Policy", reply.policy);
  }
  headers.emplace_back("Cache-Control", "no-store");
  std::string type = reply.media_type;
  // text/html becomes text/html; charset=utf-8, while image/png stays as it is.
  if (type.rfind("text/", 0) == 0) type += "; charset=utf-8";
  respond(request, reply.status, type, std::move(reply.body), headers);
}

// Reads the posted arguments in pieces of up to 16 KiB, blocking until the stream ends. A request
// without a body stream gives an empty string, not a failure; nullopt means a read error or a body
// over the limit.
std::optional<std::string> read_body(WebKitURISchemeRequest* request) {
  GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
  std::string body;
  if (!stream) return body;
  char buffer[16384];
  for (;;) {
    gssize n = g_input_stream_read(stream, buffer, sizeof buffer, nullptr, nullptr);
    if (n < 0) {
      g_object_unref(stream);
      return std::nullopt;
    }
    if (n == 0) break;
    body.append(buffer, static_cast<std::size_t>(n));
    // Tested after each piece, so the body grows at most one piece past the limit before it is
    // given up. A body of exactly the limit still passes.
    if (body.size() > shell::kMaxChannelBody) {
      g_object_unref(stream);
      return std::nullopt;
    }
  }
  g_object_unref(stream);
  return body;
}

// The page at mlf-app and the channel at mlf-ipc are different origins, so the page can read an
// answer only if it carries these headers. Refusals get them too, which lets the page see why a
// call failed.
std::vector<std::pair<std::string, std::string>> cors() {
  return {{"Access-Control-Allow-Origin", "mlf-app://localhost"}, {"Vary", "Origin"}};
}

// Handles one call of the page: a preflight is answered first, then the caller and the call are
// checked, and last the call goes to a page operation or a registered command. A refusal is
// answered at once; an accepted call may be answered after this has returned.
void serve_ipc(WebKitURISchemeRequest* request, gpointer) {
  Shell& s = the_shell();
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  const char* raw_path = webkit_uri_scheme_request_get_path(request);
  // A JSON content type makes the web view ask first with OPTIONS. That request carries no call,
  // so it gets the permitted method and header and leaves the close request count alone.
  if (method && std::string_view(method) == "OPTIONS") {
    auto headers = cors();
    headers.emplace_back("Access-Control-Allow-Methods", "POST");
    headers.emplace_back("Access-Control-Allow-Headers", "content-type");
    respond(request, 204, "text/plain", "", headers);
    return;
  }
  WebKitWebView* caller = webkit_uri_scheme_request_get_web_view(request);
  const char* page = caller ? webkit_web_view_get_uri(caller) : nullptr;
  const bool own_page = page && std::string_view(page).substr(0, kOwnPage.size()) == kOwnPage;
  // The window counts as main only when the calling view is the shell's own, whatever address it
  // shows.
  const std::string_view window = caller && caller == s.view ? std::string_view("main") : std::string_view();
  const std::string_view verb = method ? method : "";
  // Nothing of a refused call is read, not even its body.
  shell::ChannelCall call =
      shell::read_channel_call(s.context, verb, raw_path ? raw_path : "", {}, window, own_page);
  // The first pass judged the call without its body. The second one gets the real arguments and
  // may still refuse, so the status is tested again below.
  if (call.status == 200) {
    auto body = read_body(request);
    if (!body) {
      respond(request, 400, "application/json", "\"the arguments cannot be read\"", cors());
      return;
    }
    call = shell::read_channel_call(s.context, verb, raw_path ? raw_path : "", *body, window, own_page);
  }
  if (call.status != 200) {
    respond(request, call.status, call.status == 403 ? "text/plain; charset=utf-8" : "application/json", call.reply,
            cors());
    return;
  }
  // Any call shows the page is alive and handling what it was asked.
  s.close_requests = 0;
  // Kept apart because the arguments are moved on below, while the name is needed once more for
  // the error when no handler is found.
  const std::string name = call.name;
  model::json::Value args = std::move(call.args);
  // The answer may come after this handler has returned, so the request needs a reference of its
  // own. finish drops it and must therefore be called exactly once for an accepted call: without
  // it the page waits for ever, and a second call would use a request already released.
  g_object_ref(request);
  // May be called from another thread; on_main brings the reply back to the one WebKit works on.
  auto finish = [request](int status, std::string type, std::string text) {
    on_main([request, status, type = std::move(type), text = std::move(text)]() mutable {
      respond(request, status, type, std::move(text), cors());
      g_object_unref(request);
    });
  };
  // A dot in the name marks a page operation. Names such as window_close and project_status have
  // none and go to the command handlers.
  if (name.find('.') != std::string::npos) {
    run_operation(s, name, args, finish);
    return;
  }
  // The kind of answer decides status and content type: JSON and bytes give 200, an error gives
  // 400 with its JSON as the body. The callback holds a copy of finish, so finish can still be
  // used below.
  desktop::Call command{name, std::move(args), s.calling_window.get(), [finish](desktop::Answer answer) {
                       switch (answer.kind) {
                         case desktop::Answer::Kind::Json:
                           finish(200, "application/json", std::move(answer.text));
                           break;
                         case desktop::Answer::Kind::Bytes:
                           finish(200, "application/octet-stream", std::move(answer.text));
                           break;
                         case desktop::Answer::Kind::Error:
                           finish(400, "application/json", model::json::to_compact(answer.error));
                           break;
                       }
                     }};
  // False means that no handler was found for the name, so the request has to be finished here.
  if (!desktop::invoke_handler(s.states, *s.runner, command)) {
    finish(400, "application/json", model::json::to_compact(model::json::Value("Command " + name + " not found")));
  }
}

#if MLF_TEST_SWITCHES
// Appends, so the lines of several probes stay in one report. The report path must be set;
// on_load_changed starts a probe only when it is.
void write_test_report(Shell& s, const std::string& line) {
  std::ofstream out(*s.test_report, std::ios::app);
  out << line << "\n";
}

// Test mode: what the page answers, once it has loaded.
void probe_page(Shell& s) {
  // WebKit runs this text as the body of an async function, which is why it may use await and
  // return. A rejection not caught inside, as from project_status, fails the whole call and is
  // written as probe_error; window_close and the missing file turn theirs into values.
  constexpr const char* body = R"JS(
    const refused = await window.__MLF__.invoke('window_close', {}).then(() => 'ran', (e) => String(e));
    return JSON.stringify({
      project_status: await window.__MLF__.invoke('project_status', {}),
      inline_ran: window.__MLF_TEST_INLINE__ === true,
      host: typeof window.__MARROWLEAF_HOST__,
      title: document.title,
      // The built interface mounts into .root; the fallback page carries its status line.
      interface: document.getElementById('status') ? 'fallback'
        : (document.querySelector('.root')?.childElementCount ?? 0) > 0 ? 'web' : 'none',
      version: await window.__MLF__.app.version(),
      refused,
      // A file that is not there is not shown, and the page hears that it is not there.
      reveal_missing: await window.__MLF__.opener.reveal('/nonexistent/book.pdf').then(() => 'shown', (e) => e?.code ?? 'failed'),
    });
  )JS";
  webkit_web_view_call_async_javascript_function(
      s.view, body, -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* object, GAsyncResult* result, gpointer) {
        Shell& s = the_shell();
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(object), result, &error);
        if (!value) {
          write_test_report(s, std::string("{\"probe_error\":") + shell::script_string(error ? error->message : "?") + "}");
          if (error) g_error_free(error);
        } else {
          char* text = jsc_value_to_string(value);
          write_test_report(s, text ? text : "null");
          g_free(text);
          g_object_unref(value);
        }
        if (s.test_quit) {
          webkit_web_view_evaluate_javascript(s.view, "window.__MLF__.invoke('app_quit', {})", -1, nullptr, nullptr,
                                              nullptr, nullptr, nullptr);
        }
        if (s.test_close == "crashed") {
          webkit_web_view_terminate_web_process(s.view);
          // Half a second leaves time for web-process-terminated to arrive and set
          // web_process_ended, with which on_delete lets the window go at once.
          g_timeout_add(500, [](gpointer) -> gboolean {
            Shell& s = the_shell();
            if (s.window) gtk_window_close(GTK_WINDOW(s.window));
            return G_SOURCE_REMOVE;
          }, nullptr);
        } else if (s.test_close == "hung") {
          // The page takes the close request over, then stops answering anything.
          webkit_web_view_evaluate_javascript(
              s.view,
              "window.__MLF__.listen('close-requested', () => {}).then(() => setTimeout(() => { for (;;) {} }, 200))",
              -1, nullptr, nullptr, nullptr, nullptr, nullptr);
          // The page loops for ever from about 200 ms on. The close at 1000 ms is handed to it and
          // stays unanswered, the one at 1500 ms finds that request still open and starts the
          // two-second probe, so the window closes at about 3500 ms.
          for (guint delay : {1000u, 1500u}) {
            g_timeout_add(delay, [](gpointer) -> gboolean {
              Shell& s = the_shell();
              if (s.window) gtk_window_close(GTK_WINDOW(s.window));
              return G_SOURCE_REMOVE;
            }, nullptr);
          }
        }
      },
      nullptr);
}
#endif

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  Shell& s = the_shell();
  if (event == WEBKIT_LOAD_STARTED) {
    shell::on_page_load(shell::PageLoad::Started);
    // A new document has none of the old one's listeners. Entries left over would make on_delete
    // hand a close request to a page that does not listen for it.
    s.listeners.clear();
    s.close_requests = 0;
  } else if (event == WEBKIT_LOAD_FINISHED) {
    shell::on_page_load(shell::PageLoad::Finished);
#if MLF_TEST_SWITCHES
    if (s.test_report) {
      // The page's scripts may fill .root only after the load has finished, so the probe waits 400
      // ms before it counts the children.
      g_timeout_add(400, [](gpointer) -> gboolean {
        probe_page(the_shell());
        return G_SOURCE_REMOVE;
      }, nullptr);
    }
#endif
  }
}

std::string_view termination_reason(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED: return "crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT: return "exceeded the memory limit";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API: return "terminated";
  }
  // Reached by a reason that has no case above.
  return "unknown";
}

void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer) {
  // Only the reason is recorded. The window stays open until the next close request, when
  // on_delete logs it and no longer asks the page.
  the_shell().web_process_ended = std::string(termination_reason(reason));
}

// Destroys the window without a delete-event, so on_delete is not asked again. It does nothing
// once the window is gone, because the destroy handler set in create_main_window clears the
// pointer.
void close_now(Shell& s) {
  if (s.window) gtk_widget_destroy(s.window);
}

// The page answers the close request itself; a gone or silent page no longer holds the window.
gboolean on_delete(GtkWidget*, GdkEvent*, gpointer) {
  // FALSE lets GTK destroy the window, TRUE keeps it open. The first close request goes to the
  // page; a second one with no call from the page in between starts a probe, and further ones are
  // swallowed while it runs. An accepted call resets the count in serve_ipc, so the next close
  // request is again a first one.
  Shell& s = the_shell();
  auto warn = [&](const std::string& m) {
    if (s.app.log) s.app.log->write(shell::LogLevel::Warn, m);
  };
  if (s.web_process_ended) {
    warn("web process ended: " + *s.web_process_ended);
    return FALSE;
  }
  // With no listener there is nobody to answer, so the window closes as usual.
  if (!page_listens(s, "close-requested")) return FALSE;
  if (s.close_requests == 0) {
    ++s.close_requests;
    s.host.emit("close-requested", "null");
    return TRUE;
  }
  if (s.probing) return TRUE;
  s.probing = true;
  // A page that still runs answers this at once; one that hangs does not.
  auto* answered = new bool(false);
  // The flag lives on the heap because this script's callback and the timer below both use it
  // after the function has returned.
  webkit_web_view_evaluate_javascript(
      s.view, "1", -1, nullptr, nullptr, nullptr,
      [](GObject* object, GAsyncResult* result, gpointer data) {
        JSCValue* v = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(object), result, nullptr);
        if (v) g_object_unref(v);
        *static_cast<bool*>(data) = true;
      },
      answered);
  // The flag is read only when the two seconds are over, even if the answer came at once. An
  // answered probe sends the event again but leaves the count at 1, so another close request
  // without a call in between probes anew.
  g_timeout_add(2000, [](gpointer data) -> gboolean {
    Shell& s = the_shell();
    bool* answered = static_cast<bool*>(data);
    s.probing = false;
    if (*answered) {
      s.host.emit("close-requested", "null");
    } else {
      if (s.app.log) s.app.log->write(shell::LogLevel::Warn, "close request not answered; closing the window");
      close_now(s);
    }
    // The evaluation's callback may still come; the flag stays for it.
    if (*answered) delete answered;
    return G_SOURCE_REMOVE;
  }, answered);
  return TRUE;
}

// Files dropped onto the window go to the page as the event "drag-drop" with their paths and
// the pointer position in physical pixels; the web view never navigates to them.
gboolean on_drag_drop(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time, gpointer) {
  // This only asks for the list; the data comes with drag-data-received, where on_drag_data goes
  // on. Stopping the emission keeps the web view's own drop handling from running, and TRUE tells
  // GTK that the drop is taken.
  GdkAtom uris = gdk_atom_intern_static_string("text/uri-list");
  gtk_drag_get_data(widget, context, uris, time);
  g_signal_stop_emission_by_name(widget, "drag-drop");
  return TRUE;
}

void on_drag_data(GtkWidget* widget, GdkDragContext* context, gint x, gint y, GtkSelectionData* data, guint,
                  guint time, gpointer) {
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  gchar** uris = gtk_selection_data_get_uris(data);
  model::json::Array paths;
  for (gchar** u = uris; u && *u; ++u) {
    // A URI that is no local file gives null and is left out. So is a path that is not valid
    // UTF-8, as the payload is JSON. g_free accepts the null.
    gchar* path = g_filename_from_uri(*u, nullptr, nullptr);
    if (path && g_utf8_validate(path, -1, nullptr)) paths.emplace_back(std::string(path));
    g_free(path);
  }
  g_strfreev(uris);
  // The source is told in either case that the drag is over. Success is claimed only with at least
  // one usable path, and FALSE means the source need not delete its data. This comes before the
  // paths are moved into the payload.
  gtk_drag_finish(context, !paths.empty(), FALSE, time);
  if (paths.empty()) return;
  // GTK gives the position in logical pixels: x = 100 at a scale factor of 2 goes out as 200.
  const int scale = gtk_widget_get_scale_factor(widget);
  model::json::Value payload = model::json::Object{
      {"type", "drop"},
      {"paths", std::move(paths)},
      {"position", model::json::Object{{"x", x * scale}, {"y", y * scale}}}};
  the_shell().host.emit("drag-drop", model::json::to_compact(payload));
}

GdkPixbuf* icon_pixbuf(const shell::Icon& icon) {
  // Expects rows of RGBA pixels, four bytes each and kIconSize to a row, without padding. The
  // pixbuf keeps its own reference to the copied bytes, and the caller owns the pixbuf returned.
  auto* bytes = g_bytes_new(icon.data(), icon.size());
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, shell::kIconSize, shell::kIconSize,
                                                shell::kIconSize * 4);
  g_bytes_unref(bytes);
  return pixbuf;
}

}  // namespace

bool page_listens(const Shell& s, std::string_view event) {
  // The map is keyed by listener id, so the event has to be searched for by name; one match is
  // enough.
  for (const auto& [id, name] : s.listeners)
    if (name == event) return true;
  return false;
}

void register_schemes(Shell& s) {
  // Must run before create_main_window, whose view uses this default context and loads an mlf-app
  // address at once.
  WebKitWebContext* context = webkit_web_context_get_default();
#if MLF_TEST_SWITCHES
  if (s.automation) {
    // The driver's session is given the one window's view; nothing else can be opened.
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session,
                                                                   gpointer) {
                       WebKitApplicationInfo* info = webkit_application_info_new();
                       webkit_application_info_set_name(info, "marrowleaf-desktop");
                       webkit_application_info_set_version(info, 0, 2, 0);
                       webkit_automation_session_set_application_info(session, info);
                       webkit_application_info_unref(info);
                       g_signal_connect(session, "create-web-view", G_CALLBACK(+[](WebKitAutomationSession*, gpointer)
                                                                                   -> WebKitWebView* {
                                          return the_shell().view;
                                        }),
                                        nullptr);
                     }),
                     nullptr);
  }
#endif
  webkit_web_context_register_uri_scheme(context, "mlf-app", serve_app, nullptr, nullptr);
  webkit_web_context_register_uri_scheme(context, "mlf-ipc", serve_ipc, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Marking both schemes secure keeps the page's calls to mlf-ipc from counting as mixed content.
  // The channel must also accept cross-origin requests, since the page's own origin is mlf-app.
  webkit_security_manager_register_uri_scheme_as_secure(security, "mlf-app");
  webkit_security_manager_register_uri_scheme_as_secure(security, "mlf-ipc");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "mlf-ipc");
}

void create_main_window(Shell& s) {
  const auto& w = s.context.window;
  s.window = gtk_application_window_new(s.application);
  gtk_window_set_title(GTK_WINDOW(s.window), w.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(s.window), w.width, w.height);
  // Only the two minimum fields are filled in, and GDK_HINT_MIN_SIZE makes GTK use no others.
  GdkGeometry limits{};
  limits.min_width = w.min_width;
  limits.min_height = w.min_height;
  gtk_window_set_geometry_hints(GTK_WINDOW(s.window), nullptr, &limits, GDK_HINT_MIN_SIZE);
  GdkPixbuf* icon = icon_pixbuf(s.context.icon);
  gtk_window_set_icon(GTK_WINDOW(s.window), icon);
  g_object_unref(icon);
  if (w.maximized) gtk_window_maximize(GTK_WINDOW(s.window));

  s.box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_container_add(GTK_CONTAINER(s.window), s.box);
  // Built with g_object_new because the automation property can be set only at construction.
  s.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "is-controlled-by-automation", s.automation, nullptr));
  // The driver ends its session by closing the view.
  if (s.automation) g_signal_connect(s.view, "close", G_CALLBACK(+[](WebKitWebView*, gpointer) { close_now(the_shell()); }), nullptr);
  WebKitSettings* settings = webkit_web_view_get_settings(s.view);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  // Packed from the end of the vertical box, so a widget later packed from the start lies above
  // it. The view takes the remaining height.
  gtk_box_pack_end(GTK_BOX(s.box), GTK_WIDGET(s.view), TRUE, TRUE, 0);
  // Connected before the load below, so that the first page's start is seen too.
  g_signal_connect(s.view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  g_signal_connect(s.view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), nullptr);
  g_signal_connect(s.window, "delete-event", G_CALLBACK(on_delete), nullptr);
  g_signal_connect(s.view, "drag-drop", G_CALLBACK(on_drag_drop), nullptr);
  g_signal_connect(s.view, "drag-data-received", G_CALLBACK(on_drag_data), nullptr);
  g_signal_connect(s.window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) {
                     Shell& s = the_shell();
                     // Work queued for the main loop may still run after this; it finds a null
                     // pointer and does nothing. Other threads learn of the end through
                     // view_alive, since the pointers belong to the main thread.
                     s.view_alive = false;
                     s.window = nullptr;
                     s.view = nullptr;
                     s.menubar = nullptr;
                   }),
                   nullptr);
  s.view_alive = true;
  webkit_web_view_load_uri(s.view, (std::string(kOwnPage) + w.url).c_str());
  gtk_widget_show_all(s.window);
  gtk_window_present(GTK_WINDOW(s.window));
}

bool GtkHost::emit(std::string_view event, std::string_view payload_json) {
  Shell& s = the_shell();
  // Without a running loop or a live view the script would reach no page. True means that it was
  // handed over, not that the page has run it.
  if (!s.loop_running.load() || !s.view_alive.load()) return false;
  std::string script = shell::event_delivery(event, payload_json);
  on_main([script = std::move(script)] {
    Shell& s = the_shell();
    // Tested again, because the window may have been destroyed between the check in emit and this
    // moment.
    if (s.view) webkit_web_view_evaluate_javascript(s.view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  });
  return true;
}

bool GtkHost::find_window(std::string_view label) {
  // Reads only the atomic flag and no widget pointer, so other threads may ask. unminimize and
  // focus rest on it and test the window once more on the main loop.
  return label == shell::kMainWindow && the_shell().view_alive.load();
}

bool GtkHost::unminimize(std::string_view label) {
  if (!find_window(label)) return false;
  on_main([] {
    Shell& s = the_shell();
    if (s.window) gtk_window_deiconify(GTK_WINDOW(s.window));
  });
  return true;
}

bool GtkHost::focus(std::string_view label) {
  if (!find_window(label)) return false;
  on_main([] {
    Shell& s = the_shell();
    if (s.window) gtk_window_present(GTK_WINDOW(s.window));
  });
  return true;
}

bool GtkHost::destroy(std::string_view label) {
  // Needs the loop but no live view, as close_now copes with a window that is already gone.
  if (label != shell::kMainWindow || !the_shell().loop_running.load()) return false;
  on_main([] { close_now(the_shell()); });
  return true;
}

void GtkHost::restart() {
  on_main([] {
    Shell& s = the_shell();
    char* argv[] = {const_cast<char*>("/proc/self/exe"), nullptr};
    // The link names the running program, so its path need not be known. The new process gets none
    // of this one's arguments, such as --automation, and is started before this window closes.
    g_spawn_async(nullptr, argv, nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, nullptr);
    close_now(s);
  });
}

}  // namespace marrowleaf::gtk
