// The allow-lists of the e-book's SVG pictures: the elements and attributes a static picture
// (shapes, text, paint servers, clipping, masks, filters and simple animation) needs, and the ARIA
// attributes valid on any of them. Names compare exactly, as SVG names are case-sensitive;
// anything not listed is left out.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace marrowleaf::epub {

enum class SvgAttribute {
  Unknown,    // left out
  Text,       // plain text (ids, classes, languages, labels): written as it is
  Value,      // drawing values and presentation properties: judged as a style value
  Reference,  // href: judged by the element it stands on
  Style,      // the style attribute: reduced to plain declarations
  Target,     // attributeName: must name an attribute an animation may change
  Aria,       // an ARIA state or property: judged by aria_value
};

bool is_svg_element(std::string_view local);
bool is_svg_animation(std::string_view local);
SvgAttribute svg_attribute(std::string_view name);
// A presentation property, as an attribute or in a style declaration (lower case).
bool is_presentation_property(std::string_view name);
// An attribute an animation may change: a drawing value, never a reference, style or text.
bool is_animatable(std::string_view name);

// The value an ARIA attribute (one of those every SVG element of an e-book may carry) keeps, as
// the validator takes it: a label as it is; a state or a list of tokens only of the words it
// allows, white space collapsed; references to ids one word each. None when the value is not one
// the attribute allows.
std::optional<std::string> aria_value(std::string_view name, std::string_view value);
// Whether the ARIA attribute's words name ids of the picture.
bool is_aria_reference(std::string_view name);

}  // namespace marrowleaf::epub
