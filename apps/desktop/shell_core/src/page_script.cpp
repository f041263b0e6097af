#include "shell_core/page_script.h"

namespace marrowleaf::shell {

namespace {

// Commands answer 200 with JSON or raw bytes, 400 with the native error value and 403 with
// the shell's refusal text. The body goes as text, so that no preflight request is needed.
constexpr std::string_view kScript = R"JS((() => {
  const IPC = @CHANNEL@;
  const handlers = new Map();
  let next = 1;
  async function post(name, body) {
    const answer = await fetch(IPC + encodeURIComponent(name), { method: 'POST', body: JSON.stringify(body ?? {}) });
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
  }
  async function listen(event, handler) {
    const id = next++;
    handlers.set(id, { event, handler });
    try { await post('event.listen', { event, id }); } catch (e) { handlers.delete(id); throw e; }
    return id;
  }
  async function unlisten(event, id) {
    handlers.delete(id);
    await post('event.unlisten', { event, id });
  }
  Object.defineProperty(window, '__MLF_EMIT__', {
    value: (event, payload) => {
      for (const entry of [...handlers.values()]) {
        if (entry.event === event) { try { entry.handler(payload); } catch (e) { console.error(e); } }
      }
    },
  });
  const mlf = Object.freeze({
    invoke: (command, args) => post(command, args),
    listen,
    unlisten,
    app: Object.freeze({ version: () => post('app.version', {}) }),
    dialog: Object.freeze({ open: (o) => post('dialog.open', o ?? {}), save: (o) => post('dialog.save', o ?? {}) }),
    event: Object.freeze({ listen, unlisten }),
    menu: Object.freeze({
      create: (items) => post('menu.create', { items }),
      set_app_menu: (id) => post('menu.set_app_menu', { id }),
    }),
    opener: Object.freeze({ reveal: (path) => post('opener.reveal', { path }) }),
    resource: Object.freeze({ release: (id) => post('resource.release', { id }) }),
  });
  Object.defineProperty(window, '__MLF__', { value: mlf });
  let menu_select = null;
  let menu_listening = null;
  let menu_id = null;
  Object.defineProperty(window, '__MARROWLEAF_HOST__', {
    value: Object.freeze({
      report_endpoint: @REPORT@,
      invoke: (command, args) => mlf.invoke(command, args),
      async listen(event, handler) {
        const id = await mlf.listen(event, handler);
        return () => { mlf.unlisten(event, id).catch(() => {}); };
      },
      dialog: (options) => (options?.kind === 'save' ? mlf.dialog.save(options) : mlf.dialog.open(options)),
      async set_menu(items, on_select) {
        menu_select = on_select;
        menu_listening ??= mlf.listen('menu-select', (p) => { if (menu_select) menu_select(String(p?.id)); });
        await menu_listening;
        const id = await mlf.menu.create(items);
        await mlf.menu.set_app_menu(id);
        if (menu_id !== null) await mlf.resource.release(menu_id);
        menu_id = id;
      },
      reveal: async (path) => { await mlf.opener.reveal(path); },
      version: () => mlf.app.version(),
    }),
  });
})();
)JS";

}  // namespace

std::string script_string(std::string_view text) {
  static const char digits[] = "0123456789abcdef";
  std::string out = "\"";
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20 || c == '<' || c == '>' || c == '&') {
      out += "\\u00";
      out += digits[u >> 4];
      out += digits[u & 15];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string page_script(std::string_view channel, std::string_view report_endpoint) {
  std::string script(kScript);
  constexpr std::string_view mark = "@CHANNEL@";
  script.replace(script.find(mark), mark.size(), script_string(channel));
  // The problem report goes where the build's setting says (the policy allows that origin);
  // a build without one tells the page so, and the page then offers no report to send.
  constexpr std::string_view report = "@REPORT@";
  script.replace(script.find(report), report.size(),
                 report_endpoint.empty() ? std::string("null") : script_string(report_endpoint));
  return script;
}

std::string event_delivery(std::string_view event, std::string_view payload_json) {
  return "window.__MLF_EMIT__ && window.__MLF_EMIT__(" + script_string(event) + ", " + std::string(payload_json) + ");";
}

std::string cut_suggested_name(std::string_view name) {
  constexpr std::size_t kLimit = 200;
  if (name.size() <= kLimit) return std::string(name);
  std::string_view ext;
  if (std::size_t dot = name.rfind('.'); dot != std::string_view::npos && dot > 0 && name.size() - dot <= 16) {
    ext = name.substr(dot);
  }
  std::string_view stem = name.substr(0, name.size() - ext.size());
  std::size_t keep = kLimit - ext.size();
  if (keep > stem.size()) keep = stem.size();
  // Back to the start of a character: never inside a UTF-8 sequence.
  while (keep > 0 && keep < stem.size() && (static_cast<unsigned char>(stem[keep]) & 0xC0) == 0x80) --keep;
  return std::string(stem.substr(0, keep)) + std::string(ext);
}

}  // namespace marrowleaf::shell
