// The names the e-book's SVG pictures keep, as sorted tables searched by bisection.
#include "svg_names.h"

#include <algorithm>

namespace marrowleaf::epub {

namespace {

template <std::size_t N>
constexpr bool sorted(const std::string_view (&names)[N]) {
  for (std::size_t i = 1; i < N; ++i) {
    if (!(names[i - 1] < names[i])) return false;
  }
  return true;
}

template <std::size_t N>
bool listed(const std::string_view (&names)[N], std::string_view name) {
  return std::binary_search(names, names + N, name);
}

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

bool is_svg_animation(std::string_view local) {
  return local == "set" || local == "animate" || local == "animateMotion" || local == "animateTransform";
}

bool is_presentation_property(std::string_view name) {
  return listed(kPresentation, name);
}

SvgAttribute svg_attribute(std::string_view name) {
  if (name == "href" || name == "xlink:href") return SvgAttribute::Reference;
  if (name == "style") return SvgAttribute::Style;
  if (name == "attributeName") return SvgAttribute::Target;
  if (listed(kText, name) || (name.starts_with("aria-") && name.size() > 5)) return SvgAttribute::Text;
  if (is_presentation_property(name) || listed(kValues, name)) {
    return SvgAttribute::Value;
  }
  return SvgAttribute::Unknown;
}

bool is_animatable(std::string_view name) {
  return svg_attribute(name) == SvgAttribute::Value && !listed(kNotAnimatable, name);
}

}  // namespace marrowleaf::epub
