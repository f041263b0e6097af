// The script the shell puts first into the page: window.__MLF__, the page's one way to the
// native side (commands by POST to the command scheme, events, dialogs, menu, opener), and the
// interface's host object over it.
#pragma once

#include <string>
#include <string_view>

namespace marrowleaf::shell {

// The script's text, without its tags, for commands posted to `channel` ("mlf-ipc://localhost/"),
// telling the interface the report endpoint when one is set.
std::string page_script(std::string_view channel, std::string_view report_endpoint = {});

// The JavaScript that hands an event to the page's listeners.
std::string event_delivery(std::string_view event, std::string_view payload_json);

// The name a save dialog suggests: at most 200 bytes, cut at a character boundary, keeping a
// final ".ext" of up to 16 bytes whole.
std::string cut_suggested_name(std::string_view name);

// A JSON string literal of the text, safe inside a script element.
std::string script_string(std::string_view text);

}  // namespace marrowleaf::shell
