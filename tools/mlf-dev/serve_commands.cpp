// mlf-dev serve: the loopback test host of the web interface. It serves the built interface
// under the window's security policy with a host script, answers the page's commands, streams
// events, and gives tests routes to emit events, answer dialogs and read what the page did.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "call_host.h"
#include "command.h"
#include "model/json.h"
#include "model/json_text.h"
#include "serve_host_script.h"
#include "serve_http.h"
#include "shell_core/config.h"
#include "shell_core/opening.h"
#include "shell_core/page.h"

using namespace marrowleaf;
using namespace marrowleaf::dev;
namespace json = marrowleaf::model::json;

namespace {

volatile std::sig_atomic_t g_stop = 0;
void on_signal(int) { g_stop = 1; }

// The commands the page may call; every other name is refused before anything runs.
const std::set<std::string, std::less<>> kAllowed = {
    "app_check_update", "app_download_update", "app_install_update", "app_quit", "app_quit_answer",
    "app_quit_listen", "app_take_opens", "asset_image", "asset_info", "autosave_discard",
    "autosave_recover", "book_apply", "book_get", "cover_get", "cover_image", "cover_remove",
    "cover_set", "design_presets", "diagnostics_get", "export_epub", "export_pdf", "image_insert",
    "image_replace", "import_manuscript", "list_entry_rename", "list_picture_add", "log_failure",
    "metadata_check", "metadata_get", "outline_get", "param_image_set", "preflight", "prefs_get",
    "prefs_set", "preview_page", "preview_render", "preview_summary", "project_close",
    "project_new", "project_open", "project_save", "project_save_as", "project_status",
    "recent_clear", "recent_list", "recovery_discard", "recovery_list", "recovery_open", "redo",
    "report_prepare", "sample_open", "section_get", "settings_get", "settings_set", "theme_list",
    "undo"};

struct Answer {
  bool ok = false;
  json::Value value;          // the JSON answer, or the error object
  std::string bytes;          // raw answers
  bool raw = false;
};

Answer error_answer(std::string_view code, std::string_view message) {
  Answer a;
  a.value = json::Object{{"code", std::string(code)}, {"message", std::string(message)}};
  return a;
}

Answer json_answer(json::Value value) {
  Answer a;
  a.ok = true;
  a.value = std::move(value);
  return a;
}

struct Connection {
  Connection(int socket, bool command_port, std::int64_t now_ms, std::int64_t timeout_ms)
      : fd(socket), commands(command_port), reader(command_port ? http::kMaxBody : 0, now_ms, timeout_ms),
        moved_ms(now_ms) {}
  int fd = -1;
  bool commands = false;  // accepted on the command port
  bool events = false;    // an open event stream
  bool closing = false;   // close once `out` is written
  http::RequestReader reader;  // pages take no body
  std::int64_t moved_ms = 0;   // when bytes last came in or went out
  std::string out;
};

struct Host {
  std::string web_dir;
  std::string page_origin;     // "http://127.0.0.1:P"
  std::string command_origin;  // "http://127.0.0.1:Q"
  std::map<std::string, std::string, std::less<>> failures;
  std::vector<std::string> queue;
  std::deque<json::Value> dialog_answers;
  json::Array dialogs;
  json::Array calls;
  json::Value menu = json::Array{};
  bool quit = false;
  bool quit_listening = false;
  std::FILE* trace = nullptr;
  std::string report_endpoint;  // the interface's report address for this run, or empty
  bool no_reports = false;      // as a build without a report address: the page is told so
  std::string report_origin;    // its origin, which the policy lets the page connect to
  std::string reveal_log;       // where "show in the file manager" writes its path, or empty
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  std::vector<std::unique_ptr<Connection>> connections;
  int page_port = 0;
  int command_port = 0;
  std::int64_t timeout_ms = http::kTimeoutMs;
  // Time the loop spent running requests, which does not count against the others' limits.
  std::int64_t busy_ms = 0;
  std::int64_t accept_paused_until_ms = 0;  // out of descriptors: accepting waits a moment
  shell::PageFiles files;
  std::optional<std::string> state_dir;  // the bridge's data directory (none: nothing kept)
};

std::int64_t steady_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The clock of the connections' time limits: it stands still while a request runs.
std::int64_t limit_clock_ms(const Host& host) { return steady_ms() - host.busy_ms; }

long long elapsed_ms(const Host& host) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               host.start)
      .count();
}

void trace_line(Host& host, std::string_view key, const json::Value& name, std::string_view key2,
                const json::Value& value) {
  if (!host.trace) return;
  std::string line = "{\"t\":" + std::to_string(elapsed_ms(host)) + ",\"" + std::string(key) +
                     "\":" + json::to_compact(name) + ",\"" + std::string(key2) +
                     "\":" + json::to_compact(value) + "}\n";
  std::fputs(line.c_str(), host.trace);
  std::fflush(host.trace);
}

// `payload_text`: the payload's JSON text as sent, its member order kept.
void emit_text(Host& host, const std::string& event, const json::Value& payload, const std::string& payload_text) {
  trace_line(host, "event", event, "payload", payload);
  std::string data = "data: {\"event\":" + json::to_compact(event) + ",\"payload\":" + payload_text + "}\n\n";
  for (auto& c : host.connections) {
    if (c->events) c->out += data;
  }
}

void emit(Host& host, const std::string& event, const json::Value& payload) {
  emit_text(host, event, payload, json::to_compact(payload));
}

// The bridge's "job" events, posted from the job thread and sent from the loop.
struct PostedEvents {
  std::mutex mutex;
  std::vector<std::string> payloads;

  desktop::EventSink sink() {
    return [this](std::string_view, std::string payload) {
      std::lock_guard lock(mutex);
      payloads.push_back(std::move(payload));
    };
  }
};

PostedEvents& posted_events() {
  static PostedEvents events;
  return events;
}

void send_posted_events(Host& host) {
  std::vector<std::string> payloads;
  {
    std::lock_guard lock(posted_events().mutex);
    payloads.swap(posted_events().payloads);
  }
  for (const auto& text : payloads) {
    auto parsed = json::parse(text);
    if (parsed) emit_text(host, "job", *parsed, text);
  }
}

// The shell's own commands live in the host; the rest belong to the command bridge.
Answer run_command(Host& host, const std::string& name, const json::Value& args) {
  if (auto it = host.failures.find(name); it != host.failures.end()) {
    return error_answer(it->second, "injected");
  }
  if (name == "app_take_opens") {
    json::Array paths;
    for (auto& p : host.queue) paths.emplace_back(p);
    host.queue.clear();
    return json_answer(std::move(paths));
  }
  if (name == "app_quit") {
    host.quit = true;
    return json_answer(nullptr);
  }
  if (name == "app_quit_listen" || name == "app_quit_answer") {
    const json::Value* flag = args.find(name == "app_quit_listen" ? "listening" : "proceed");
    if (!flag || !flag->is_bool()) return error_answer("internal", "invalid args: a boolean is missing");
    if (name == "app_quit_listen") host.quit_listening = flag->as_bool();
    return json_answer(nullptr);
  }
  // One bridge for the whole run, built on the first command that reaches it.
  // The events' list first, so that it outlives the bridge, whose last jobs still post.
  static PostedEvents& events = posted_events();
  static BridgeHost bridge(host.state_dir, events.sink());
  if (!bridge.ready()) return error_answer("internal", bridge.failure());
  auto answer = bridge.call(name, args, std::chrono::seconds(120));
  if (!answer) return error_answer("internal", answer.error());
  Answer out;
  out.ok = answer->kind != desktop::Answer::Kind::Error;
  if (answer->kind == desktop::Answer::Kind::Json) {
    auto parsed = json::parse(answer->text);
    if (!parsed) return error_answer("internal", "JSON error: " + parsed.error().text());
    out.value = std::move(parsed).value();
  } else if (answer->kind == desktop::Answer::Kind::Bytes) {
    out.raw = true;
    out.bytes = std::move(answer->text);
  } else {
    out.value = std::move(answer->error);
  }
  return out;
}

Answer call(Host& host, const std::string& name, const json::Value& args) {
  trace_line(host, "command", name, "args", args);
  Answer answer = run_command(host, name, args);
  trace_line(host, "answer", name, "ok", answer.ok);
  return answer;
}

std::string cors(const Host& host) {
  return "Access-Control-Allow-Origin: " + host.page_origin + "\r\nVary: Origin\r\n";
}

std::string text_reply(const Host& host, int status, std::string_view text) {
  return http::response(status, "text/plain; charset=utf-8", text, cors(host));
}

std::string json_reply(const Host& host, int status, const json::Value& value) {
  return http::response(status, "application/json", json::to_compact(value), cors(host));
}

std::string answer_reply(const Host& host, const Answer& answer) {
  if (answer.ok && answer.raw) {
    return http::response(200, "application/octet-stream", answer.bytes, cors(host));
  }
  return json_reply(host, answer.ok ? 200 : 400, answer.value);
}

// The body as a JSON value; an empty body reads as `fallback`.
std::optional<json::Value> body_json(const std::string& body, json::Value fallback) {
  if (body.empty()) return fallback;
  auto parsed = json::parse(body);
  if (!parsed) return std::nullopt;
  return std::move(parsed).value();
}

json::Value dialog_record(const json::Value& options) {
  json::Object record;
  const json::Value* kind = options.find("kind");
  record["kind"] = kind && kind->is_string() ? *kind : json::Value("open");
  json::Array filters;
  json::Array extensions;
  if (const json::Value* f = options.find("filters"); f && f->is_array()) {
    for (const auto& filter : f->as_array()) {
      filters.push_back(filter);
      if (const json::Value* e = filter.find("extensions"); e && e->is_array()) {
        for (const auto& ext : e->as_array()) extensions.push_back(ext);
      }
    }
  }
  record["filters"] = std::move(filters);
  record["extensions"] = std::move(extensions);
  const json::Value* path = options.find("default_path");
  record["default_path"] = path && path->is_string() ? *path : json::Value(nullptr);
  return record;
}

// Menu entries as the page gave them, in the one shape tests read.
json::Value menu_tree(const json::Value& items, int depth = 0) {
  json::Array out;
  if (!items.is_array() || depth > 8) return out;
  for (const auto& item : items.as_array()) {
    json::Object entry;
    const json::Value* id = item.find("id");
    const json::Value* text = item.find("text");
    const json::Value* accel = item.find("accelerator");
    const json::Value* enabled = item.find("enabled");
    entry["id"] = id && id->is_string() ? *id : json::Value(nullptr);
    entry["text"] = text && text->is_string() ? *text : json::Value("");
    entry["accelerator"] = accel && accel->is_string() ? *accel : json::Value(nullptr);
    entry["enabled"] = enabled && enabled->is_bool() ? enabled->as_bool() : true;
    const json::Value* sub = item.find("items");
    entry["items"] = sub ? menu_tree(*sub, depth + 1) : json::Value(json::Array{});
    out.emplace_back(std::move(entry));
  }
  return out;
}

// As the window's opener does: a path that is not there fails as not found; `--fail
// reveal=CODE` makes a file that is there fail as the desktop does when it shows nothing.
std::string reveal(Host& host, const json::Value& body) {
  const json::Value* path = body.find("path");
  if (!path || !path->is_string()) return text_reply(host, 400, "a path is needed");
  const std::string& p = path->as_string();
  const auto failure = [&](std::string code, std::string message) {
    json::Object error;
    error.emplace("code", std::move(code));
    error.emplace("message", std::move(message));
    return json_reply(host, 400, json::Value(std::move(error)));
  };
  struct stat st {};
  if (p.empty() || ::stat(p.c_str(), &st) != 0) return failure("not-found", "the file cannot be looked at: no such file");
  if (auto it = host.failures.find("reveal"); it != host.failures.end()) {
    return failure(it->second, "injected: the folder could not be shown");
  }
  if (!host.reveal_log.empty()) {
    std::FILE* log = std::fopen(host.reveal_log.c_str(), "a");
    if (!log) return text_reply(host, 500, "the reveal log cannot be written");
    std::fputs((p + "\n").c_str(), log);
    std::fclose(log);
  }
  return json_reply(host, 200, nullptr);
}

// The origin of a loopback http(s) address ("http://127.0.0.1:8080"), or nothing for any
// other address: the page may connect only to this machine, and the text goes into the policy.
std::optional<std::string> loopback_origin(std::string_view url) {
  std::size_t scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return std::nullopt;
  std::string_view scheme = url.substr(0, scheme_end);
  if (scheme != "http" && scheme != "https") return std::nullopt;
  for (char c : url) {
    if (static_cast<unsigned char>(c) <= 0x20 || c == ';' || c == ',' || c == '\'' || c == '"' ||
        c == '<' || c == '>' || c == '\\' || static_cast<unsigned char>(c) >= 0x7f) {
      return std::nullopt;
    }
  }
  std::string_view rest = url.substr(scheme_end + 3);
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (authority.find('@') != std::string_view::npos) return std::nullopt;
  std::string_view host = authority;
  std::string_view port;
  if (authority.starts_with('[')) {
    std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = authority.substr(0, close + 1);
    port = authority.substr(close + 1);
  } else if (std::size_t colon = authority.find(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon);
  }
  if (host != "127.0.0.1" && host != "localhost" && host != "[::1]") return std::nullopt;
  if (!port.empty()) {
    if (port.size() < 2 || port.size() > 6 || port[0] != ':') return std::nullopt;
    for (char c : port.substr(1)) {
      if (c < '0' || c > '9') return std::nullopt;
    }
  }
  return std::string(scheme) + "://" + std::string(authority);
}

std::string handle_commands(Host& host, Connection& c, const http::Request& r) {
  if (r.method == "OPTIONS") {
    return http::response(204, "", "",
                          cors(host) + "Access-Control-Allow-Methods: GET, POST\r\n"
                                       "Access-Control-Allow-Headers: content-type\r\n"
                                       "Access-Control-Max-Age: 600\r\n");
  }
  auto origin = r.headers.find("origin");
  bool foreign = origin != r.headers.end() && origin->second != host.page_origin;
  const std::string& path = r.path;

  if (path.rfind("/invoke/", 0) == 0) {
    std::string name = path.substr(8);
    if (foreign || r.method != "POST" || !kAllowed.count(name)) {
      return text_reply(host, 403, "`" + name + "` is not allowed");
    }
    auto args = body_json(r.body, json::Object{});
    if (!args || !args->is_object()) {
      return json_reply(host, 400, error_answer("internal", "the arguments are not a JSON object").value);
    }
    host.calls.emplace_back(json::Object{{"command", name}, {"args", *args}});
    return answer_reply(host, call(host, name, *args));
  }
  if (foreign) return text_reply(host, 403, "not allowed");

  if (path == "/events" && r.method == "GET") {
    // A stream holds its connection past every time limit, so only the page (whose requests
    // carry its origin) may open one: anything else on the machine could fill the pool.
    if (origin == r.headers.end()) return text_reply(host, 403, "an event stream is for the page only");
    // Any program on the machine can send the page's origin: a few streams at most, so that the
    // pool always has room for requests.
    const auto streams = std::count_if(host.connections.begin(), host.connections.end(),
                                       [](const auto& other) { return other->fd >= 0 && other->events; });
    if (static_cast<std::size_t>(streams) >= http::kMaxEventStreams) {
      return text_reply(host, 503, "too many event streams");
    }
    c.events = true;
    return "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-store\r\n"
           "X-Content-Type-Options: nosniff\r\n" +
           cors(host) + "\r\n: open\n\n";
  }

  auto body = body_json(r.body, json::Object{});
  if (!body) return text_reply(host, 400, "the body is not JSON");

  if (r.method == "POST" && path == "/host/dialog") {
    host.dialogs.push_back(dialog_record(*body));
    json::Value chosen = nullptr;
    if (!host.dialog_answers.empty()) {
      chosen = std::move(host.dialog_answers.front());
      host.dialog_answers.pop_front();
    }
    return json_reply(host, 200, chosen);
  }
  if (r.method == "POST" && path == "/host/menu") {
    host.menu = menu_tree(*body);
    return json_reply(host, 200, nullptr);
  }
  if (r.method == "POST" && path == "/host/reveal") return reveal(host, *body);

  if (r.method == "POST" && path == "/test/emit") {
    const json::Value* event = body->find("event");
    if (!event || !event->is_string()) return text_reply(host, 400, "an event name is needed");
    const json::Value* payload = body->find("payload");
    emit(host, event->as_string(), payload ? *payload : json::Value(nullptr));
    return json_reply(host, 200, nullptr);
  }
  if (r.method == "POST" && path == "/test/dialog") {
    if (const json::Value* answers = body->find("answers"); answers && answers->is_array()) {
      for (const auto& a : answers->as_array()) host.dialog_answers.push_back(a);
    } else if (const json::Value* p = body->find("path")) {
      host.dialog_answers.push_back(*p);
    } else {
      return text_reply(host, 400, "\"answers\" or \"path\" is needed");
    }
    return json_reply(host, 200, nullptr);
  }
  if (r.method == "GET" && path == "/test/dialogs") return json_reply(host, 200, host.dialogs);
  if (r.method == "GET" && path == "/test/calls") return json_reply(host, 200, host.calls);
  if (r.method == "GET" && path == "/test/menu") return json_reply(host, 200, host.menu);
  if (r.method == "POST" && path == "/test/menu") {
    const json::Value* id = body->find("id");
    if (!id || !id->is_string()) return text_reply(host, 400, "an item id is needed");
    emit(host, "menu-select", json::Object{{"id", *id}});
    return json_reply(host, 200, nullptr);
  }
  if (r.method == "GET" && path == "/test/state") {
    return json_reply(host, 200,
                      json::Object{{"quit", host.quit}, {"quit_listening", host.quit_listening}});
  }
  if (r.method == "POST" && path == "/test/call") {
    const json::Value* command = body->find("command");
    const json::Value* args = body->find("args");
    if (!command || !command->is_string()) return text_reply(host, 400, "a command name is needed");
    json::Value a = args ? *args : json::Value(json::Object{});
    Answer answer = call(host, command->as_string(), a);
    json::Object line{{"command", *command}, {"ok", answer.ok}};
    line[answer.ok ? "answer" : "error"] = answer.value;
    return json_reply(host, 200, line);
  }
  return text_reply(host, 404, "no such route");
}

// The page through the window's own page server and policy, with the command origin as the
// only place to connect to and the host script in place of the window's.
std::string handle_page(Host& host, const http::Request& r) {
  if (r.method != "GET" && r.method != "HEAD") return http::response(405, "text/plain", "GET only");
  static const shell::Csp csp = shell::generate_context(shell::UiFiles{}).csp;
  std::vector<std::string> connect = {host.command_origin};
  if (!host.report_origin.empty()) connect.push_back(host.report_origin);
  std::string script = host_script(host.command_origin + "/");
  if (!host.report_endpoint.empty()) {
    // Checked as a loopback address of plain characters: safe inside a JS string.
    script += "window.__MARROWLEAF_HOST__.report_endpoint = \"" + host.report_endpoint + "\";";
  } else if (host.no_reports) {
    script += "window.__MARROWLEAF_HOST__.report_endpoint = null;";
  }
  const std::string nonce = shell::fresh_nonce();
  shell::PageReply page = shell::serve_page(host.files, csp, r.path, nonce, script, &connect);
  if (page.status != 200) return http::response(page.status, "text/plain", page.body);
  std::string type = page.media_type;
  if (type.rfind("text/", 0) == 0) type += "; charset=utf-8";
  std::string extra;
  if (!page.policy.empty()) extra = "Content-Security-Policy: " + page.policy + "\r\n";
  std::string reply = http::response(200, type, page.body, extra);
  if (r.method == "HEAD") reply.resize(reply.size() - page.body.size());
  return reply;
}

int listen_on(int port, int& actual) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 64) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::close(fd);
    return -1;
  }
  actual = ntohs(addr.sin_port);
  return fd;
}

void accept_all(Host& host, int listener, bool commands) {
  while (host.connections.size() < http::kMaxConnections) {
    int fd = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      // The listener stays readable while the process has no descriptor left: polling it
      // again at once would spin.
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        host.accept_paused_until_ms = steady_ms() + 100;
      }
      return;
    }
    host.connections.push_back(std::make_unique<Connection>(fd, commands, limit_clock_ms(host), host.timeout_ms));
  }
}

// Request bytes all connections hold or have been promised by their heads.
std::size_t buffered_requests(const Host& host) {
  std::size_t total = 0;
  for (const auto& c : host.connections) {
    total += c->reader.buffered() + (c->reader.declared_body() > 0 ? c->reader.room() : 0);
  }
  return total;
}

void read_from(Host& host, Connection& c) {
  char buffer[16384];
  bool ended = false;
  const std::int64_t now = limit_clock_ms(host);
  for (;;) {
    // Never more than the request may take; a stream's further bytes are read and dropped.
    std::size_t want = c.events ? sizeof buffer : std::min(sizeof buffer, c.reader.room());
    if (want == 0) break;
    ssize_t n = ::recv(c.fd, buffer, want, 0);
    if (n > 0) {
      c.moved_ms = now;
      if (!c.events) c.reader.feed(std::string_view(buffer, static_cast<std::size_t>(n)), now);
      continue;
    }
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) ended = true;
    break;
  }
  if (c.events) {
    // A stream's client sends nothing more; its end closes the stream.
    if (ended) {
      c.events = false;
      c.out.clear();
      c.closing = true;
    }
    return;
  }
  if (c.closing) return;
  const http::Parsed& parsed = c.reader.result();
  if (std::holds_alternative<http::Incomplete>(parsed)) {
    if (ended) {
      c.closing = true;
    } else if (c.reader.declared_body() > 0 && buffered_requests(host) > http::kMaxBuffered) {
      c.out += http::response(503, "text/plain", "too many requests at once");
      c.closing = true;
    }
    return;
  }
  if (auto* bad = std::get_if<http::Bad>(&parsed)) {
    c.out += http::response(bad->status, "text/plain", bad->reason);
  } else {
    const auto& request = std::get<http::Request>(parsed);
    auto host_header = request.headers.find("host");
    if (host_header == request.headers.end() ||
        !http::is_own_host(host_header->second, c.commands ? host.command_port : host.page_port)) {
      c.out += http::response(421, "text/plain", "this host answers only for 127.0.0.1, localhost and [::1]");
    } else {
      c.out += c.commands ? handle_commands(host, c, request) : handle_page(host, request);
    }
  }
  if (!c.events) c.closing = true;
}

void drop(Connection& c) {
  ::close(c.fd);
  c.fd = -1;
}

// Requests that stopped short are answered, and connections that stopped taking what they
// were sent are dropped, when they have not moved for the time limit.
void enforce_limits(Host& host) {
  const std::int64_t now = limit_clock_ms(host);
  for (auto& c : host.connections) {
    if (c->fd < 0) continue;
    if (c->events) {
      if (c->out.size() > http::kMaxEventBacklog) drop(*c);
      continue;
    }
    if (!c->closing && c->reader.expired(now)) {
      c->out += http::response(408, "text/plain", "the request did not arrive in time");
      c->closing = true;
      c->moved_ms = now;
    } else if (!c->out.empty() && now - c->moved_ms >= host.timeout_ms) {
      drop(*c);
    }
  }
}

bool write_to(Connection& c, std::int64_t now) {
  while (!c.out.empty()) {
    ssize_t n = ::send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL);
    if (n > 0) {
      c.out.erase(0, static_cast<std::size_t>(n));
      c.moved_ms = now;
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    return false;
  }
  return true;
}

std::optional<std::vector<json::Value>> read_dialogs(const std::string& file) {
  auto text = read_file(file);
  if (!text) return std::nullopt;
  auto parsed = json::parse(*text);
  if (!parsed || !parsed->is_array()) {
    std::cerr << file << ": a JSON list of paths or nulls is needed\n";
    return std::nullopt;
  }
  return parsed->as_array();
}

int serve(const Args& args) {
  ArgReader reader(args);
  auto port_text = reader.option("port");
  auto state = reader.option("state");
  auto web = reader.option("web");
  auto queue = reader.options("queue");
  auto dialogs = reader.option("dialogs");
  auto failures = reader.options("fail");
  auto trace = reader.option("trace");
  auto report_endpoint = reader.option("report-endpoint");
  auto reveal_log = reader.option("reveal-log");
  auto timeout = reader.option("timeout-ms");
  auto projects = reader.positional();
  if (reader.bad() || !projects) return usage_error("serve");

  Host host;
  host.web_dir = web ? *web : std::string(MLF_DEV_WEB_DIR);
  while (!host.web_dir.empty() && host.web_dir.back() == '/') host.web_dir.pop_back();
  host.files = shell::folder_page_files(host.web_dir);
  for (const auto& f : failures) {
    auto eq = f.find('=');
    if (eq == std::string::npos || eq == 0 || eq + 1 == f.size()) return usage_error("serve");
    host.failures[f.substr(0, eq)] = f.substr(eq + 1);
  }
  host.queue = queue;
  for (const auto& p : *projects) {
    if (auto path = shell::project_path(p, "")) host.queue.push_back(*path);
  }
  if (dialogs) {
    auto answers = read_dialogs(*dialogs);
    if (!answers) return kFailed;
    for (auto& a : *answers) host.dialog_answers.push_back(std::move(a));
  }
  if (trace) {
    host.trace = std::fopen(trace->c_str(), "w");
    if (!host.trace) return fail("cannot write " + *trace + ": " + std::strerror(errno));
  }
  host.state_dir = state;
  if (report_endpoint && *report_endpoint == "none") {
    host.no_reports = true;
  } else if (report_endpoint) {
    auto origin = loopback_origin(*report_endpoint);
    if (!origin) return fail("--report-endpoint takes an http(s) address on this machine only");
    host.report_endpoint = *report_endpoint;
    host.report_origin = *origin;
  }
  if (reveal_log) host.reveal_log = *reveal_log;
  if (timeout) {
    try {
      host.timeout_ms = std::stoll(*timeout);
    } catch (...) {
      return usage_error("serve");
    }
    if (host.timeout_ms <= 0) return usage_error("serve");
  }

  int port = 0;
  if (port_text) {
    try {
      port = std::stoi(*port_text);
    } catch (...) {
      return usage_error("serve");
    }
    if (port < 0 || port > 65535) return usage_error("serve");
  }
  int page_port = 0;
  int command_port = 0;
  int pages = listen_on(port, page_port);
  if (pages < 0) return fail("cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + std::strerror(errno));
  int commands = listen_on(0, command_port);
  if (commands < 0) return fail(std::string("cannot listen for commands: ") + std::strerror(errno));
  host.page_port = page_port;
  host.command_port = command_port;
  host.page_origin = "http://127.0.0.1:" + std::to_string(page_port);
  host.command_origin = "http://127.0.0.1:" + std::to_string(command_port);

  struct sigaction action {};
  action.sa_handler = on_signal;
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGINT, &action, nullptr);

  std::cout << "{\"url\":\"" << host.page_origin << "/\",\"commands\":\"" << host.command_origin << "/\"}"
            << std::endl;

  while (!g_stop) {
    // At the cap, and for a moment when descriptors ran out, new connections wait in the queue.
    bool accepting = host.connections.size() < http::kMaxConnections && steady_ms() >= host.accept_paused_until_ms;
    std::vector<pollfd> fds = {{accepting ? pages : -1, POLLIN, 0}, {accepting ? commands : -1, POLLIN, 0}};
    for (auto& c : host.connections) {
      short events = c->events || c->reader.room() > 0 ? POLLIN : 0;
      if (!c->out.empty()) events |= POLLOUT;
      fds.push_back({c->fd, events, 0});
    }
    int ready = ::poll(fds.data(), fds.size(), 50);
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    const std::int64_t busy_from = steady_ms();
    send_posted_events(host);
    std::size_t polled = fds.size() - 2;
    for (std::size_t i = 0; i < polled && i < host.connections.size(); ++i) {
      Connection& c = *host.connections[i];
      short revents = fds[i + 2].revents;
      if (revents & (POLLIN | POLLHUP | POLLERR)) read_from(host, c);
    }
    // A command that took long must not make the others' requests late.
    if (std::int64_t busy = steady_ms() - busy_from; busy > 100) host.busy_ms += busy;
    if (fds[0].revents & POLLIN) accept_all(host, pages, false);
    if (fds[1].revents & POLLIN) accept_all(host, commands, true);
    enforce_limits(host);
    const std::int64_t now = limit_clock_ms(host);
    for (auto& c : host.connections) {
      if (c->fd < 0) continue;
      bool alive = write_to(*c, now);
      if (!alive || (c->closing && c->out.empty())) {
        ::close(c->fd);
        c->fd = -1;
      }
    }
    std::erase_if(host.connections, [](const auto& c) { return c->fd < 0; });
  }
  for (auto& c : host.connections) ::close(c->fd);
  ::close(pages);
  ::close(commands);
  if (host.trace) std::fclose(host.trace);
  // As the window does, the process ends with the bridge's states alive: a job still running
  // on its thread must not meet the statics being destroyed under it.
  std::fflush(nullptr);
  std::_Exit(kOk);
}

MLF_DEV_COMMAND("serve",
                "[--port P] [--state DIR] [--web DIR] [--queue PATH]... [--dialogs FILE] "
                "[--fail NAME=CODE]... [--trace FILE] [--report-endpoint URL|none] [--reveal-log FILE] "
                "[--timeout-ms MS] [PROJECT...]",
                "loopback test host of the web interface (pages, commands, events, test routes)",
                serve);

}  // namespace
