// The page operations that the permission table grants besides the commands: the version,
// the file dialogs, event subscriptions, the native menu and showing a file in the file manager.
#include <filesystem>

#include "model/json_text.h"
#include "reveal.h"
#include "shell.h"
#include "shell_core/page_script.h"

namespace marrowleaf::gtk {

namespace {

namespace json = model::json;

// Gives null for a value that is not an object as well as for a missing key, so callers can chain
// lookups on unchecked input. The pointer leads into v and is good only while v lives.
const json::Value* member(const json::Value& v, std::string_view key) { return v.is_object() ? v.find(key) : nullptr; }

// A missing key, a value that is not text and an empty text all come out as "", so callers cannot
// tell them apart.
std::string text_of(const json::Value& v, std::string_view key) {
  const json::Value* m = member(v, key);
  return m && m->is_string() ? m->as_string() : std::string();
}

std::optional<std::int64_t> id_of(const json::Value& v) {
  const json::Value* m = member(v, "id");
  // The shift binds tighter than the comparison, so the limit is 1073741824, itself still
  // accepted. Negative numbers and text give no id.
  if (!m || !m->is_unsigned() || m->as_unsigned() > 1u << 30) return std::nullopt;
  return static_cast<std::int64_t>(m->as_unsigned());
}

void answer_json(const Finish& finish, const json::Value& value) {
  finish(200, "application/json", json::to_compact(value));
}

// The body is a bare JSON string, unlike the object with a code and a message that a failed reveal
// sends.
void bad_args(const Finish& finish, std::string_view what) {
  finish(400, "application/json", json::to_compact(json::Value("invalid args: " + std::string(what))));
}

// Returns as soon as the dialog is on screen; the response handler answers the page later, with
// the chosen path or null.
void show_dialog(Shell& s, const json::Value& options, bool save, const Finish& finish) {
  std::string kind = text_of(options, "kind");
  const bool folder = kind == "folder";
  // Save takes precedence: the folder kind matters only for an open dialog.
  GtkFileChooserAction action = save ? GTK_FILE_CHOOSER_ACTION_SAVE
                                     : folder ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
  std::string title = text_of(options, "title");
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(title.empty() ? nullptr : title.c_str(),
                                                             s.window ? GTK_WINDOW(s.window) : nullptr, action,
                                                             nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  if (const json::Value* filters = member(options, "filters"); filters && filters->is_array()) {
    for (const auto& f : filters->as_array()) {
      GtkFileFilter* filter = gtk_file_filter_new();
      gtk_file_filter_set_name(filter, text_of(f, "name").c_str());
      if (const json::Value* exts = member(f, "extensions"); exts && exts->is_array()) {
        for (const auto& e : exts->as_array()) {
          // The page gives bare extensions, so pdf becomes the pattern *.pdf.
          if (e.is_string()) gtk_file_filter_add_pattern(filter, ("*." + e.as_string()).c_str());
        }
      }
      // The chooser takes over the filter's floating reference, so it is not released here.
      gtk_file_chooser_add_filter(chooser, filter);
    }
  }
  const std::string default_path = text_of(options, "default_path");
  if (!default_path.empty()) {
    const std::filesystem::path p(default_path);
    std::error_code ec;
    // An existing folder is opened itself. In other cases the path is split: /books/Draft.pdf
    // shows /books, and a save dialog also suggests Draft.pdf. With the error code, a path that
    // cannot be examined counts as no folder instead of throwing.
    if (!save && std::filesystem::is_directory(p, ec)) {
      gtk_file_chooser_set_current_folder(chooser, default_path.c_str());
    } else {
      if (p.has_parent_path()) gtk_file_chooser_set_current_folder(chooser, p.parent_path().c_str());
      if (save) gtk_file_chooser_set_current_name(chooser, shell::cut_suggested_name(p.filename().string()).c_str());
    }
  }
  // The dialog outlives this call, so the answer function is copied to the heap; the response
  // handler deletes it.
  auto* held = new Finish(finish);
  // The plus turns the lambda into a plain function pointer, which G_CALLBACK needs; it can
  // therefore capture nothing and gets its data through the last argument.
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkNativeDialog* d, gint response, gpointer data) {
                     auto* finish = static_cast<Finish*>(data);
                     json::Value chosen = nullptr;
                     // Cancelling or closing the dialog is not an error: chosen stays null and the
                     // page gets that.
                     if (response == GTK_RESPONSE_ACCEPT) {
                       char* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(d));
                       if (path) chosen = std::string(path);
                       g_free(path);
                     }
                     answer_json(*finish, chosen);
                     delete finish;
                     // Drops the reference from gtk_file_chooser_native_new, which this code owns
                     // because no parent widget does.
                     g_object_unref(d);
                   }),
                   held);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

// "CmdOrCtrl+Shift+O" in the toolkit's accelerator form.
std::string accelerator(std::string text) {
  // Each part before a plus sign becomes a modifier in angle brackets and the last part is the
  // key, so CmdOrCtrl+Shift+O gives <Control><Shift>O. Other names are passed on in brackets as
  // they are, and the match is case-sensitive.
  std::string out;
  std::size_t start = 0;
  while (true) {
    std::size_t plus = text.find('+', start);
    std::string part = text.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
    if (plus == std::string::npos) {
      out += part;
      break;
    }
    if (part == "CmdOrCtrl" || part == "Ctrl" || part == "Control" || part == "CommandOrControl") out += "<Control>";
    else if (part == "Shift") out += "<Shift>";
    else if (part == "Alt") out += "<Alt>";
    else out += "<" + part + ">";
    start = plus + 1;
  }
  return out;
}

// The page writes labels with "&" marking a mnemonic and "&&" for an ampersand; GTK's plain
// labels show every character, so only the ampersands stay.
std::string menu_label(std::string_view text) {
  // Save &As becomes Save As, and Fish && Chips becomes Fish & Chips. A single ampersand at the
  // very end is dropped.
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') {
      out += text[i];
    } else if (i + 1 < text.size() && text[i + 1] == '&') {
      out += '&';
      // Steps over the second ampersand, which would otherwise be read as the start of another
      // mark.
      ++i;
    }
  }
  return out;
}

void add_items(Shell& s, GtkMenuShell* shell, const json::Value& items, GtkAccelGroup* accel, int depth) {
  // The limit bounds the recursion on input from the page: depths 0 to 8 are filled, and a submenu
  // below that stays empty.
  if (!items.is_array() || depth > 8) return;
  for (const auto& item : items.as_array()) {
    const json::Value* sub = member(item, "items");
    const std::string text = menu_label(text_of(item, "text"));
    const json::Value* id = member(item, "id");
    GtkWidget* widget;
    // An empty list does not make a submenu; such an item is treated by its id and text like any
    // other.
    if (sub && sub->is_array() && !sub->as_array().empty()) {
      widget = gtk_menu_item_new_with_label(text.c_str());
      GtkWidget* menu = gtk_menu_new();
      gtk_menu_set_accel_group(GTK_MENU(menu), accel);
      add_items(s, GTK_MENU_SHELL(menu), *sub, accel, depth + 1);
      gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), menu);
    } else if (!id || !id->is_string()) {
      // Without an id there is nothing to report when it is chosen, so the item is a separator, or
      // a greyed label if it has text.
      widget = text.empty() ? gtk_separator_menu_item_new() : gtk_menu_item_new_with_label(text.c_str());
      if (!text.empty()) gtk_widget_set_sensitive(widget, FALSE);
    } else {
      widget = gtk_menu_item_new_with_label(text.c_str());
      const json::Value* enabled = member(item, "enabled");
      // Only an explicit false disables the item; a missing or odd value leaves it enabled.
      if (enabled && enabled->is_bool() && !enabled->as_bool()) gtk_widget_set_sensitive(widget, FALSE);
      const std::string keys = text_of(item, "accelerator");
      guint key = 0;
      GdkModifierType mods{};
      if (!keys.empty()) gtk_accelerator_parse(accelerator(keys).c_str(), &key, &mods);
      // The parser leaves key at 0 for text it does not understand; the item then simply has no
      // shortcut.
      if (key != 0) gtk_widget_add_accelerator(widget, "activate", accel, key, mods, GTK_ACCEL_VISIBLE);
      // The widget owns this copy of the id and frees it when it goes, so the item does not depend
      // on the JSON it was built from.
      g_object_set_data_full(G_OBJECT(widget), "mlf-id", g_strdup(id->as_string().c_str()), g_free);
      g_signal_connect(widget, "activate", G_CALLBACK(+[](GtkMenuItem* w, gpointer) {
                         const char* chosen = static_cast<const char*>(g_object_get_data(G_OBJECT(w), "mlf-id"));
                         // The id is text from the page, so script_string quotes it before it
                         // becomes part of the payload.
                         the_shell().host.emit("menu-select", "{\"id\":" + shell::script_string(chosen ? chosen : "") + "}");
                       }),
                       nullptr);
    }
    gtk_menu_shell_append(shell, widget);
  }
}

void set_app_menu(Shell& s, const json::Value& items) {
  if (!s.window) return;
  if (s.menubar) gtk_widget_destroy(s.menubar);
  GtkAccelGroup* accel = gtk_accel_group_new();
  gtk_window_add_accel_group(GTK_WINDOW(s.window), accel);
  s.menubar = gtk_menu_bar_new();
  add_items(s, GTK_MENU_SHELL(s.menubar), items, accel, 0);
  // The window and the menus hold their own references to the group, so only the creator's is
  // dropped.
  g_object_unref(accel);
  gtk_box_pack_start(GTK_BOX(s.box), s.menubar, FALSE, FALSE, 0);
  // New GTK widgets start hidden, the nested items included.
  gtk_widget_show_all(s.menubar);
}

// Answers once the file manager has shown the file, or with an error object that tells a file
// that is gone from a desktop that showed nothing. The interface thread goes on meanwhile.
void reveal(Shell& s, const std::string& path, const Finish& finish) {
  RevealOptions options;
  GdkDisplay* display = s.window ? gtk_widget_get_display(s.window) : gdk_display_get_default();
  GdkAppLaunchContext* launch = display ? gdk_display_get_app_launch_context(display) : nullptr;
  if (launch) gdk_app_launch_context_set_timestamp(launch, GDK_CURRENT_TIME);
  options.launch = launch ? G_APP_LAUNCH_CONTEXT(launch) : nullptr;
  // The callback takes its own copy of finish, since the answer may come after this function has
  // returned.
  reveal_file(path, options, [finish](std::optional<RevealFailure> failure) {
    if (!failure) return answer_json(finish, nullptr);
    json::Object error;
    error.emplace("code", reveal_failure_code(failure->kind));
    error.emplace("message", std::move(failure->message));
    finish(400, "application/json", json::to_compact(json::Value(std::move(error))));
  });
  // The display hands out a launch context that the caller owns; this releases that reference
  // after reveal_file has returned.
  if (launch) g_object_unref(launch);
}

}  // namespace

// Each branch either answers through finish or hands it to the dialog or reveal code, which
// answers later. Returning right after that keeps a request from being answered twice.
void run_operation(Shell& s, const std::string& name, const json::Value& args, Finish finish) {
  if (name == "app.version") return answer_json(finish, s.context.identity.version);
  if (name == "dialog.open" || name == "dialog.save") return show_dialog(s, args, name == "dialog.save", finish);
  if (name == "event.listen" || name == "event.unlisten") {
    auto id = id_of(args);
    const std::string event = text_of(args, "event");
    if (!id || event.empty()) return bad_args(finish, "an event name and id are needed");
    // The page chooses the id, so listening again with the same id replaces the earlier event
    // name.
    if (name == "event.listen") s.listeners[*id] = event;
    else s.listeners.erase(*id);
    return answer_json(finish, nullptr);
  }
  if (name == "menu.create") {
    const json::Value* items = member(args, "items");
    if (!items || !items->is_array()) return bad_args(finish, "a list of items is needed");
    const std::int64_t id = s.next_resource++;
    // Only the JSON is stored; widgets are built when menu.set_app_menu names this id.
    s.menus[id] = *items;
    return answer_json(finish, id);
  }
  if (name == "menu.set_app_menu") {
    auto id = id_of(args);
    // A missing or invalid id is mapped to end(), so it gets the same answer as an unknown menu.
    auto it = id ? s.menus.find(*id) : s.menus.end();
    if (it == s.menus.end()) return bad_args(finish, "no such menu");
    set_app_menu(s, it->second);
    return answer_json(finish, nullptr);
  }
  if (name == "resource.release") {
    // Releasing an unknown id still succeeds. Only the stored description is erased; a menu bar
    // already built from it stays in the window.
    if (auto id = id_of(args)) s.menus.erase(*id);
    return answer_json(finish, nullptr);
  }
  if (name == "opener.reveal") {
    const std::string path = text_of(args, "path");
    // The empty check has to come first, because front() on an empty string is undefined.
    if (path.empty() || path.front() != '/') return bad_args(finish, "an absolute path is needed");
    return reveal(s, path, finish);
  }
  // A name that matched nothing above is refused, so a new operation needs its own branch before
  // this line.
  finish(403, "text/plain; charset=utf-8", "`" + name + "` is not allowed");
}

}  // namespace marrowleaf::gtk
