// Style text of the e-book's SVG pictures reduced to plain declarations: CSS escapes undone before
// anything is judged, no at-rules, no comments, no url() but to a part of the picture, and no
// function beyond the colour, length and transform functions a static picture draws with.
#pragma once

#include <string>
#include <string_view>

namespace marrowleaf::epub {

// Whether a value (escapes already undone, or none allowed) may stand as written: no backslash,
// strings closed, parentheses balanced, only allowed functions, url() only to "#…". In a
// declaration (`declaration` true) it may not hold ";", "{", "}", "[", "]", "<", ">" or "@"
// either.
bool safe_style_value(std::string_view value, bool declaration);

// A style attribute's declarations, kept where the property is one a picture draws with and the
// value is safe, written as "name: value" joined by "; " (empty when none is left).
std::string clean_declarations(std::string_view css);

// A style sheet as plain rules "selector { declarations }", one a line; at-rules, nested
// blocks and rules whose selector is not plain are left out.
std::string clean_style_sheet(std::string_view css);

}  // namespace marrowleaf::epub
