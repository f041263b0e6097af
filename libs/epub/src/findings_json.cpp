// The e-book findings as JSON.
#include "epub/findings_json.h"

#include "model/json_text.h"

namespace marrowleaf::epub {

// Writes one array value, so the caller can place it inside a larger JSON document. The location
// appears only for findings tied to a section; the finding's own fields stand between the code and
// the message.
void write_epub_findings(model::json::Writer& w, const std::vector<EpubFinding>& findings) {
  w.begin_array();
  for (const EpubFinding& f : findings) {
    w.begin_object();
    w.key("severity");
    // Indexed by the numeric value of the severity, so the names must follow the order of that
    // enum.
    static constexpr const char* kSeverities[] = {"info", "warning", "error"};
    w.string(kSeverities[static_cast<int>(epub_finding_severity(f))]);
    if (const auto section = epub_finding_section(f)) {
      w.key("location");
      w.begin_object();
      w.key("kind");
      w.string("section");
      w.key("index");
      w.number(std::uint64_t{*section});
      w.end_object();
    }
    w.key("code");
    w.string(epub_finding_code(f));
    for (const auto& [name, value] : epub_finding_fields(f)) {
      w.key(name);
      // A field holds either a string or an unsigned number; std::get would throw for another
      // type.
      if (const auto* s = std::get_if<std::string>(&value)) w.string(*s);
      else w.number(std::get<std::uint64_t>(value));
    }
    w.key("message");
    w.string(epub_finding_message(f));
    w.end_object();
  }
  w.end_array();
}

std::string epub_findings_json(const std::vector<EpubFinding>& findings) {
  model::json::StringSink sink;
  {
    // The inner scope ends the writer's life before the sink's text is taken.
    model::json::Writer w(sink, false);
    write_epub_findings(w, findings);
  }
  return sink.take();
}

}  // namespace marrowleaf::epub
