// The allow-lists of the e-book's SVG pictures: the elements and attributes a static picture
// (shapes, text, paint servers, clipping, masks, filters and simple animation) needs. Names
// compare exactly, as SVG names are case-sensitive; anything not listed is left out.
#pragma once

#include <string_view>

namespace marrowleaf::epub {

enum class SvgAttribute {
  Unknown,    // left out
  Text,       // plain text (ids, classes, languages, labels): written as it is
  Value,      // drawing values and presentation properties: judged as a style value
  Reference,  // href: judged by the element it stands on
  Style,      // the style attribute: reduced to plain declarations
  Target,     // attributeName: must name an attribute an animation may change
};

bool is_svg_element(std::string_view local);
bool is_svg_animation(std::string_view local);
SvgAttribute svg_attribute(std::string_view name);
// A presentation property, as an attribute or in a style declaration (lower case).
bool is_presentation_property(std::string_view name);
// An attribute an animation may change: a drawing value, never a reference, style or text.
bool is_animatable(std::string_view name);

}  // namespace marrowleaf::epub
