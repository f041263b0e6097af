/*
 * Builds the script that gives a page its host interface, with the command origin filled in when
 * the script is asked for. host_script copies the template and swaps its one placeholder for a
 * quoted literal made by script_string. In the page, commands go out as POST requests whose status
 * decides between returning a value and throwing, while events come back through one shared
 * EventSource that the first listen or set_menu opens. Both wait for that stream to open before
 * they go on, so a menu is posted only once its choices can arrive.
 */
#include "serve_host_script.h"

namespace marrowleaf::dev {

namespace {

// Commands answer 200 with JSON or raw bytes, 400 with the native error object, 403 with the
// host's own text (which the interface reads as an internal failure). Events come as one
// server-sent stream of {"event", "payload"}; menu choices arrive on it as "menu-select".
constexpr std::string_view kScript = R"JS((() => {
  const C = @COMMANDS@;
  const handlers = new Map();
  let stream = null;
  let menu_select = null;
  function open_stream() {
    if (!stream) {
      stream = new Promise((resolve) => {
        const source = new EventSource(C + 'events');
        source.onopen = () => resolve(source);
        source.onmessage = (message) => {
          let event;
          try { event = JSON.parse(message.data); } catch { return; }
          if (event.event === 'menu-select') { if (menu_select) menu_select(String(event.payload?.id)); return; }
          for (const handler of handlers.get(event.event) ?? []) handler(event.payload);
        };
      });
    }
    return stream;
  }
  async function post(path, body) {
    return fetch(C + path, { method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify(body ?? {}) });
  }
  window.__MARROWLEAF_HOST__ = {
    async invoke(command, args) {
      const answer = await post('invoke/' + encodeURIComponent(command), args);
      if (answer.status === 200) {
        const type = answer.headers.get('content-type') ?? '';
        return type.startsWith('application/octet-stream') ? answer.arrayBuffer() : answer.json();
      }
      const text = await answer.text();
      if (answer.status === 400) {
        let error;
        try { error = JSON.parse(text); } catch { throw text; }
        throw error;
      }
      throw text;
    },
    async listen(event, handler) {
      await open_stream();
      const list = handlers.get(event) ?? [];
      list.push(handler);
      handlers.set(event, list);
      return () => handlers.set(event, (handlers.get(event) ?? []).filter((h) => h !== handler));
    },
    async dialog(options) { return (await post('host/dialog', options)).json(); },
    async set_menu(items, on_select) { menu_select = on_select; await open_stream(); await post('host/menu', items); },
    async reveal(path) {
      const answer = await post('host/reveal', { path });
      if (answer.status === 200) return;
      const text = await answer.text();
      let error;
      try { error = JSON.parse(text); } catch { throw text; }
      throw error;
    },
    async version() { return '0.2.0'; },
  };
})();
)JS";

// Makes a JavaScript string literal, quotes included, that can also stand inside an inline script
// element. Bytes from 0x80 up pass unchanged, so UTF-8 text stays as it is.
std::string script_string(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    if (static_cast<unsigned char>(c) < 0x20 || c == '<') {
      char hex[8];
      static const char digits[] = "0123456789abcdef";
      hex[0] = '\\'; hex[1] = 'u'; hex[2] = '0'; hex[3] = '0';
      hex[4] = digits[(static_cast<unsigned char>(c) >> 4) & 15];
      hex[5] = digits[static_cast<unsigned char>(c) & 15];
      // The six characters have no terminating NUL, so the length is given.
      out.append(hex, 6);
      continue;
    }
    out += c;
  }
  return out + "\"";
}

}  // namespace

std::string host_script(std::string_view commands) {
  std::string script(kScript);
  std::string_view mark = "@COMMANDS@";
  // The template must keep the mark: without it find gives npos and replace throws. The literal
  // brings its own quotes, so the template has none around the mark.
  script.replace(script.find(mark), mark.size(), script_string(commands));
  return script;
}

}  // namespace marrowleaf::dev
