// The names the e-book's SVG pictures keep, as sorted tables searched by bisection.
#include "svg_names.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace marrowleaf::epub {

namespace {

// Decides which element and attribute names a picture may keep, by exact lookup in compile-time
// tables, and checks the values of ARIA attributes. Bisection gives right answers only on
// ascending tables, so each table is followed by a static_assert that stops the build when an
// entry is out of order or repeated. svg_attribute puts a name into its kind, and is_animatable
// narrows that answer. aria_value and is_aria_reference both start from the entry that
// aria_attribute finds. The tables never change, so the functions can be called in any order.
template <std::size_t N>
constexpr bool sorted(const std::string_view (&names)[N]) {
  for (std::size_t i = 1; i < N; ++i) {
    // Strictly less, so a repeated name fails as well as a misplaced one. The order is by
    // character code: digits come before capitals and capitals before small letters, which puts
    // "x2" before "xChannelSelector".
    if (!(names[i - 1] < names[i])) return false;
  }
  return true;
}

template <std::size_t N>
bool listed(const std::string_view (&names)[N], std::string_view name) {
  // N is deduced from the array, so a table can grow without a count to update. Only the whole
  // name matches: "Rect" is not found where "rect" is listed.
  return std::binary_search(names, names + N, name);
}

// Being listed means only that the element may stand. Some of these, such as "a", "image" and
// "use", take references, and those are judged apart from the name.
constexpr std::string_view kElements[]{
    "a", "animate", "animateMotion", "animateTransform", "circle", "clipPath", "defs", "desc", "ellipse",
    "feBlend", "feColorMatrix", "feComponentTransfer", "feComposite", "feConvolveMatrix", "feDiffuseLighting",
    "feDisplacementMap", "feDistantLight", "feDropShadow", "feFlood", "feFuncA", "feFuncB", "feFuncG",
    "feFuncR", "feGaussianBlur", "feImage", "feMerge", "feMergeNode", "feMorphology", "feOffset",
    "fePointLight", "feSpecularLighting", "feSpotLight", "feTile", "feTurbulence", "filter", "g", "image",
    "line", "linearGradient", "marker", "mask", "mpath", "path", "pattern", "polygon", "polyline",
    "radialGradient", "rect", "set", "stop", "style", "svg", "switch", "symbol", "text", "textPath", "title",
    "tspan", "use"};
static_assert(sorted(kElements));

// Presentation properties: attributes and style declarations alike.
constexpr std::string_view kPresentation[]{
    "alignment-baseline", "baseline-shift", "clip", "clip-path", "clip-rule", "color", "color-interpolation",
    "color-interpolation-filters", "color-rendering", "direction", "display", "dominant-baseline", "fill",
    "fill-opacity", "fill-rule", "filter", "flood-color", "flood-opacity", "font", "font-family",
    "font-feature-settings", "font-kerning", "font-size", "font-size-adjust", "font-stretch", "font-style",
    "font-variant", "font-weight", "image-rendering", "isolation", "letter-spacing", "lighting-color",
    "line-height", "marker", "marker-end", "marker-mid", "marker-start", "mask", "mask-type",
    "mix-blend-mode", "opacity", "overflow", "paint-order", "shape-rendering", "stop-color", "stop-opacity",
    "stroke", "stroke-dasharray", "stroke-dashoffset", "stroke-linecap", "stroke-linejoin",
    "stroke-miterlimit", "stroke-opacity", "stroke-width", "text-anchor", "text-decoration", "text-rendering",
    "transform", "transform-box", "transform-origin", "unicode-bidi", "vector-effect", "visibility",
    "white-space", "word-spacing", "writing-mode"};
static_assert(sorted(kPresentation));

// Geometry, paint servers, filters and animation timing: drawing values that are no property.
constexpr std::string_view kValues[]{
    "accumulate", "additive", "amplitude", "attributeType", "azimuth", "baseFrequency", "begin", "bias", "by",
    "calcMode", "clipPathUnits", "cx", "cy", "d", "diffuseConstant", "divisor", "dur", "dx", "dy", "edgeMode",
    "elevation", "end", "exponent", "fr", "from", "fx", "fy", "gradientTransform", "gradientUnits", "height",
    "in", "in2", "intercept", "k1", "k2", "k3", "k4", "kernelMatrix", "kernelUnitLength", "keyPoints",
    "keySplines", "keyTimes", "lengthAdjust", "limitingConeAngle", "markerHeight", "markerUnits",
    "markerWidth", "maskContentUnits", "maskUnits", "max", "method", "min", "mode", "numOctaves", "offset",
    "operator", "order", "orient", "origin", "path", "pathLength", "patternContentUnits", "patternTransform",
    "patternUnits", "points", "pointsAtX", "pointsAtY", "pointsAtZ", "preserveAlpha", "preserveAspectRatio",
    "primitiveUnits", "r", "radius", "refX", "refY", "repeatCount", "repeatDur", "restart", "result",
    "rotate", "rx", "ry", "scale", "seed", "side", "slope", "spacing", "specularConstant", "specularExponent",
    "spreadMethod", "startOffset", "stdDeviation", "stitchTiles", "surfaceScale", "tableValues", "targetX",
    "targetY", "textLength", "to", "type", "values", "version", "viewBox", "width", "x", "x1", "x2",
    "xChannelSelector", "y", "y1", "y2", "yChannelSelector"};
static_assert(sorted(kValues));

// The global ARIA states and properties, which every SVG element of an e-book may carry, with
// the words each allows (the others depend on a role the picture's elements do not have).
enum class AriaKind {
  Text,        // any text
  Word,        // one of the words
  Words,       // one or more of the words
  Relevant,    // "all", or one or more of the words, each once
  Reference,   // one id
  References,  // one or more ids
};
struct AriaAttribute {
  std::string_view name;
  AriaKind kind;
  // Left empty, it sets no limit: aria_value then accepts any word.
  std::string_view words;  // separated by spaces
};
constexpr AriaAttribute kAria[]{
    {"aria-atomic", AriaKind::Word, "true false"},
    {"aria-busy", AriaKind::Word, "true false"},
    {"aria-controls", AriaKind::References, ""},
    {"aria-current", AriaKind::Word, "page step location date time true false"},
    {"aria-describedby", AriaKind::References, ""},
    {"aria-details", AriaKind::Reference, ""},
    {"aria-disabled", AriaKind::Word, "true false"},
    {"aria-dropeffect", AriaKind::Words, "copy execute link move none popup"},
    {"aria-errormessage", AriaKind::Reference, ""},
    {"aria-flowto", AriaKind::References, ""},
    {"aria-grabbed", AriaKind::Word, "true false undefined"},
    {"aria-haspopup", AriaKind::Word, "true false menu listbox tree grid dialog"},
    {"aria-hidden", AriaKind::Word, "true false"},
    {"aria-invalid", AriaKind::Word, "true false grammar spelling"},
    {"aria-keyshortcuts", AriaKind::Text, ""},
    {"aria-label", AriaKind::Text, ""},
    {"aria-labelledby", AriaKind::References, ""},
    {"aria-live", AriaKind::Word, "off polite assertive"},
    {"aria-owns", AriaKind::References, ""},
    {"aria-relevant", AriaKind::Relevant, "additions removals text"},
    {"aria-roledescription", AriaKind::Text, ""},
};
// The entries are structs, so sorted() does not fit them; only the names are compared, since
// aria_attribute searches by name alone.
constexpr bool aria_sorted() {
  for (std::size_t i = 1; i < std::size(kAria); ++i) {
    if (!(kAria[i - 1].name < kAria[i].name)) return false;
  }
  return true;
}
static_assert(aria_sorted());

const AriaAttribute* aria_attribute(std::string_view name) {
  // lower_bound gives the first entry not less than the name, which need not be the name itself:
  // "aria-foo" lands on "aria-grabbed". Hence the equality test below, made only after the end is
  // ruled out. The pointer returned is into the constant table and stays valid.
  const auto* it = std::lower_bound(std::begin(kAria), std::end(kAria), name,
                                    [](const AriaAttribute& a, std::string_view n) { return a.name < n; });
  return it != std::end(kAria) && it->name == name ? it : nullptr;
}

// The words of a value (separated by spaces: the reader has made every white space one).
std::vector<std::string_view> words_of(std::string_view value) {
  // The words are views into the value, so they must not outlive the text passed in.
  std::vector<std::string_view> out;
  for (std::size_t at = 0; at < value.size();) {
    // After the last space find returns npos, which min turns into the end of the text.
    const std::size_t end = std::min(value.find(' ', at), value.size());
    // Neighbouring spaces give an empty piece, which is dropped. For "a  b" the pieces end at 1, 2
    // and 4, and the middle one, starting at 2, is skipped.
    if (end > at) out.push_back(value.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

bool allowed_word(std::string_view words, std::string_view word) {
  for (std::string_view w : words_of(words)) {
    if (w == word) return true;
  }
  return false;
}

// Names with a prefix are listed whole, so an unlisted one such as "xml:base" ends as Unknown.
constexpr std::string_view kText[]{
    "baseProfile", "class", "id", "lang", "role", "systemLanguage", "xlink:title", "xml:lang", "xml:space",
    "xmlns", "xmlns:xlink"};
static_assert(sorted(kText));

// Values an animation may not change although a picture may state them: the timing of the
// animation itself and the units that decide what other values mean.
constexpr std::string_view kNotAnimatable[]{
    "accumulate", "additive", "attributeType", "begin", "by", "calcMode", "dur", "end", "from", "keyTimes",
    "repeatCount", "to", "values"};
static_assert(sorted(kNotAnimatable));

}  // namespace

bool is_svg_element(std::string_view local) { return listed(kElements, local); }

// These four also stand in kElements, so an animation passes is_svg_element too. "mpath" does not
// count as one.
bool is_svg_animation(std::string_view local) {
  return local == "set" || local == "animate" || local == "animateMotion" || local == "animateTransform";
}

// The search is case-sensitive, so clean_declarations lowers a property's name before asking.
bool is_presentation_property(std::string_view name) {
  return listed(kPresentation, name);
}

// No name belongs to two kinds at present, so the order of the tests does not change the answer. A
// name added to a second table would take the kind tested first.
SvgAttribute svg_attribute(std::string_view name) {
  if (name == "href" || name == "xlink:href") return SvgAttribute::Reference;
  if (name == "style") return SvgAttribute::Style;
  if (name == "attributeName") return SvgAttribute::Target;
  if (listed(kText, name)) return SvgAttribute::Text;
  if (aria_attribute(name) != nullptr) return SvgAttribute::Aria;
  if (is_presentation_property(name) || listed(kValues, name)) {
    return SvgAttribute::Value;
  }
  return SvgAttribute::Unknown;
}

bool is_animatable(std::string_view name) {
  // "fill" is a Value and not excluded, so it passes; "dur" is a Value but excluded; "href" is a
  // Reference and fails the first test.
  return svg_attribute(name) == SvgAttribute::Value && !listed(kNotAnimatable, name);
}

std::optional<std::string> aria_value(std::string_view name, std::string_view value) {
  const AriaAttribute* aria = aria_attribute(name);
  if (aria == nullptr) return std::nullopt;
  // Free text returns before the split, so its spacing is kept and even an empty label is
  // accepted.
  if (aria->kind == AriaKind::Text) return std::string(value);
  const std::vector<std::string_view> words = words_of(value);
  // For the other kinds a value that is empty or only spaces is refused.
  if (words.empty()) return std::nullopt;
  const bool one = aria->kind == AriaKind::Word || aria->kind == AriaKind::Reference;
  // "true false" is refused for aria-hidden although each word alone is allowed.
  if (one && words.size() > 1) return std::nullopt;
  // "all" is not among the entry's words, so it passes only here, alone; "all text" goes on to the
  // loop and is refused.
  if (aria->kind == AriaKind::Relevant && words.size() == 1 && words[0] == "all") return std::string(words[0]);
  std::string out;
  for (std::size_t i = 0; i < words.size(); ++i) {
    // References have no word list, so any id passes; whether the picture has such an id is not
    // checked here.
    const bool listed_word = aria->words.empty() || allowed_word(aria->words, words[i]);
    // Looks only among the words before this one; finding none gives the end of that range. In
    // "text additions text" the third word is found at 0, not 2, so it is a repeat. Other kinds
    // may repeat a word.
    const bool repeated = aria->kind == AriaKind::Relevant && std::find(words.begin(), words.begin() + i, words[i]) !=
                                                                  words.begin() + i;
    // One bad word refuses the whole value; nothing is kept in part.
    if (!listed_word || repeated) return std::nullopt;
    // Joining the words anew leaves single spaces and none at the ends.
    if (!out.empty()) out += ' ';
    out += words[i];
  }
  return out;
}

bool is_aria_reference(std::string_view name) {
  const AriaAttribute* aria = aria_attribute(name);
  // The null test must come first, as an unknown name has no entry; it gives false like the other
  // kinds.
  return aria != nullptr && (aria->kind == AriaKind::Reference || aria->kind == AriaKind::References);
}

}  // namespace marrowleaf::epub
