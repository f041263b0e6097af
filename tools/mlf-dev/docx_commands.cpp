// Developer commands of the Word reader: the XML tokenizer's events of a file, and the story
// records and heading marks of a Word document.
#include <iostream>

#include "base/xml.h"
#include "command.h"
#include "import/docx_debug.h"
#include "model/json_text.h"

namespace marrowleaf::dev {

namespace {

using base::xml::EventKind;

// Shows what the Word reader works from: the XML tokenizer's events for a file, or the story
// records and heading marks of a document. The event command drives the tokenizer itself and
// writes one JSON object per event, while the two document commands pass the file's bytes to the
// import code and print the JSON text it returns. All of them load the whole file first and print
// only when the result is complete.
const char* event_name(EventKind k) {
  switch (k) {
    case EventKind::StartTag: return "start";
    case EventKind::EmptyTag: return "empty";
    case EventKind::EndTag: return "end";
    case EventKind::Text: return "text";
    case EventKind::Reference: return "reference";
    case EventKind::CData: return "cdata";
    case EventKind::Comment: return "comment";
    case EventKind::Declaration: return "declaration";
    case EventKind::Instruction: return "instruction";
    case EventKind::Doctype: return "doctype";
    case EventKind::EndOfInput: return "end-of-input";
    case EventKind::Error: return "error";
  }
  // Reached only by a value outside the enumeration; as the switch has no default, a compiler can
  // warn when a new kind is not handled.
  return "";
}

int xml_events_command(const Args& args) {
  ArgReader reader(args);
  auto positional = reader.positional();
  if (!positional || positional->size() != 1) return usage_error("xml-events");
  auto bytes = read_file((*positional)[0]);
  if (!bytes) return kFailed;
  model::json::StringSink sink;
  {
    model::json::Writer w(sink, true);
    w.begin_array();
    base::xml::Tokenizer tokens(*bytes);
    // The loop ends after an Error or EndOfInput event, which is itself written, so the last
    // object tells whether the input was read to its end. An error at offset 17 closes the list
    // with "event":"error", "offset":17 and a message.
    while (true) {
      base::xml::Event e = tokens.next();
      w.begin_object();
      w.key("event");
      w.string(event_name(e.kind));
      w.key("offset");
      w.number(static_cast<std::uint64_t>(e.offset));
      switch (e.kind) {
        case EventKind::StartTag:
        case EventKind::EmptyTag:
          w.key("name");
          w.string(e.name);
          w.key("attributes");
          w.begin_array();
          // Pairs keep the order and any repeated names: a="1" b="2" becomes
          // [["a","1"],["b","2"]].
          for (const base::xml::Attribute& a : base::xml::read_attributes(e.attributes)) {
            w.begin_array();
            w.string(a.name);
            w.string(a.value);
            w.end_array();
          }
          w.end_array();
          break;
        case EventKind::EndTag:
          w.key("name");
          w.string(e.name);
          break;
        case EventKind::Text:
          w.key("text");
          // Text is normalized before it is written, so it can differ from the characters in the
          // file; the comment, CDATA and declaration cases write e.text as it comes.
          w.string(base::xml::normalized_text(e.text));
          break;
        case EventKind::Reference:
          w.key("name");
          w.string(e.name);
          break;
        case EventKind::Instruction:
          w.key("name");
          w.string(e.name);
          w.key("text");
          w.string(e.text);
          break;
        case EventKind::CData:
        case EventKind::Comment:
        case EventKind::Declaration:
        case EventKind::Doctype:
          w.key("text");
          w.string(e.text);
          break;
        case EventKind::Error:
          w.key("message");
          w.string(e.message);
          break;
        case EventKind::EndOfInput: break;
      }
      w.end_object();
      // This test stands outside the switch because a break inside it would leave only the switch,
      // not the loop.
      if (e.kind == EventKind::Error || e.kind == EventKind::EndOfInput) break;
    }
    w.end_array();
  }
  std::cout << sink.str() << "\n";
  // A tokenizer error is part of the output, so malformed XML still gives status 0; a script has
  // to look at the last event.
  return kOk;
}

int docx_story_command(const Args& args) {
  ArgReader reader(args);
  // The flag has to be taken out before positional(), which rejects any leftover word that starts
  // with "--".
  bool inlines = reader.flag("inlines");
  auto positional = reader.positional();
  if (!positional || positional->size() != 1) return usage_error("docx-story");
  auto bytes = read_file((*positional)[0]);
  if (!bytes) return kFailed;
  auto text = import::docx_story_json(*bytes, inlines);
  if (!text) return fail(text.error());
  std::cout << text.value() << "\n";
  return kOk;
}

// Takes no flags, so --inlines, which docx-story accepts, is bad usage here.
int docx_marks_command(const Args& args) {
  ArgReader reader(args);
  auto positional = reader.positional();
  if (!positional || positional->size() != 1) return usage_error("docx-marks");
  auto bytes = read_file((*positional)[0]);
  if (!bytes) return kFailed;
  auto text = import::docx_marks_json(*bytes);
  if (!text) return fail(text.error());
  std::cout << text.value() << "\n";
  return kOk;
}

MLF_DEV_COMMAND("xml-events", "FILE", "the XML tokenizer's events of a file as JSON", xml_events_command);
MLF_DEV_COMMAND("docx-story", "FILE [--inlines]", "the story records a Word document is read into, as JSON",
                docx_story_command);
MLF_DEV_COMMAND("docx-marks", "FILE", "the paragraph records and heading marks of a Word document, as JSON",
                docx_marks_command);

}  // namespace

}  // namespace marrowleaf::dev
