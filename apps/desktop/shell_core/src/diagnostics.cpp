// Diagnostics and report data. Locks are taken one at a time for diagnostics_get; the report
// holds the workspace lock throughout and takes the diagnostics and then the log lock inside.
#include "shell_core/diagnostics.h"

#include "bridge/codecs/answers_write.h"
#include "import/report_copy.h"
#include "model/json_text.h"
#include "shell_core/app.h"

namespace marrowleaf::shell {

namespace {

constexpr std::string_view kOs = "linux";
constexpr std::string_view kArch = "x86_64";

// Copies the shared pointer under the lock. The caller can then read the record without the lock,
// even when a newer one takes its place meanwhile.
std::shared_ptr<const typeset::RenderLog> take_record(desktop::Diagnostics& diagnostics) {
  std::lock_guard lock(diagnostics.mutex);
  return diagnostics.render_log;
}

// The shell's own log keeps a tail; a log of another kind (a test's) has none to give.
std::vector<std::string> tail_of(desktop::Log& log) {
  if (auto* own = dynamic_cast<Log*>(&log)) return read_log_tail(*own);
  return {};
}

desktop::Answer json(const std::string& text) { return desktop::Answer{desktop::Answer::Kind::Json, text, {}}; }

}  // namespace

std::string_view render_stage_name(typeset::RenderStage stage) {
  switch (stage) {
    case typeset::RenderStage::Theme: return "Theme";
    case typeset::RenderStage::Compile: return "Compile";
    case typeset::RenderStage::Pdf: return "Pdf";
    case typeset::RenderStage::Png: return "Png";
  }
  // Reached only by a value outside the enumeration.
  return "Compile";
}

// Text from the render log gets in only when there is a record and with_source is set; otherwise a
// record contributes no more than its stage.
std::string diagnostics_text(const typeset::RenderLog* record, bool with_source, bool book_open) {
  std::string text = "Marrowleaf diagnostics\n";
  text += "Version: " + std::string(kVersion) + "\n";
  text += "System: " + std::string(kOs) + " " + std::string(kArch) + "\n";
  text += book_open ? "Book open: yes\n" : "Book open: no\n";
  if (record == nullptr) {
    text += "Last failed render: none\n";
  } else if (with_source) {
    text += "Last failed render, with source (contains text from the book):\n";
    text += typeset::render_log_text(*record);
    text += "\n";
  } else {
    text += "Last failed render: ";
    text += render_stage_name(record->stage);
    text += "; the details and the source, which contain text from the book, are left out\n";
  }
  return text;
}

// The leading newline leaves a blank line after the diagnostics text, which itself ends in a
// newline.
std::string diagnostics_log_section(const std::vector<std::string>& tail) {
  std::string text = "\nLog (newest last):\n";
  if (tail.empty()) text += "(empty)\n";
  for (const auto& line : tail) {
    text += line;
    text += '\n';
  }
  return text;
}

std::string diagnostics_with_log(Log& log, const typeset::RenderLog* record, bool with_source, bool book_open) {
  return diagnostics_text(record, with_source, book_open) + diagnostics_log_section(read_log_tail(log));
}

// The record, the book's state and the log tail are gathered one after another, so they may belong
// to slightly different moments. has_render_log is true whenever a record exists, also when its
// source was left out, so the caller can tell that there is more to ask for.
desktop::Answer DiagnosticsState::get(desktop::Backend& backend, desktop::Log& log, bool source) {
  const auto record = take_record(*this);
  bool book_open = false;
  {
    std::lock_guard lock(backend.mutex);
    book_open = backend.workspace.project.has_value();
  }
  const std::string text = diagnostics_text(record.get(), source, book_open) + diagnostics_log_section(tail_of(log));
  model::json::StringSink sink(text.size() + 64);
  {
    model::json::Writer w(sink, false);
    w.begin_object();
    w.key("text");
    w.string(text);
    w.key("has_render_log");
    w.boolean(record != nullptr);
    w.end_object();
  }
  return json(sink.take());
}

// Holding the workspace lock to the end keeps the book's state and the scrambled copy from the
// same moment; the backend's other users wait meanwhile. Without `scrambled` the attachment is
// JSON null. A copy that fails ends the whole report with an error, so no report goes out without
// the attachment that was asked for.
desktop::Answer DiagnosticsState::report(desktop::Backend& backend, desktop::Log& log, bool scrambled) {
  std::lock_guard workspace_lock(backend.mutex);
  const bool book_open = backend.workspace.project.has_value();
  std::string attachment = "null";
  if (scrambled) {
    std::optional<std::string> path;
    if (backend.workspace.manuscript) path = backend.workspace.manuscript->path;
    auto copy = import::scramble_manuscript(path);
    if (!copy) {
      const auto& e = copy.error();
      // A read failure keeps its I/O detail for the caller; every other kind becomes one internal
      // error with a fixed text.
      const app::AppError error = e.kind == import::ManuscriptError::Kind::Read
                                      ? app::AppError(app::AppError::Read{e.io})
                                      : app::AppError::internal("the anonymised copy failed");
      return desktop::Answer{desktop::Answer::Kind::Error, {}, desktop::api_error_to_json(error)};
    }
    attachment = import::report_attachment_json(*copy);
  }
  const auto record = take_record(*this);
  // The source is left out whatever the caller chose, so the render log gives the report only the
  // name of the failed stage. The log tail is not appended here as in get, but goes into an array
  // of its own.
  const std::string text = diagnostics_text(record.get(), false, book_open);
  const auto tail = tail_of(log);

  model::json::StringSink sink(text.size() + attachment.size() + 256);
  {
    model::json::Writer w(sink, false);
    w.begin_object();
    w.key("version");
    w.string(kVersion);
    w.key("os");
    w.string(kOs);
    w.key("arch");
    w.string(kArch);
    w.key("diagnostics");
    w.string(text);
    w.key("log");
    w.begin_array();
    for (const auto& line : tail) w.string(line);
    w.end_array();
    w.end_object();
  }
  // The attachment is JSON text of its own, with its members in their order: it goes in last,
  // in place of the closing brace.
  std::string out = sink.take();
  // This relies on the text ending in the closing brace itself, with nothing after it. The object
  // already has members, so the comma is right: {"a":1} becomes {"a":1,"attachment":null}.
  out.pop_back();
  out += ",\"attachment\":";
  out += attachment;
  out += '}';
  return json(out);
}

}  // namespace marrowleaf::shell
