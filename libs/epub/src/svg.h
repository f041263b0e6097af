// The SVG pictures of the e-book: the author's SVG rewritten without what reading systems and
// stores refuse or should never run (scripts, event handlers, declarations and entities,
// foreign content, references outside the picture), or refused when it cannot be made so.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace marrowleaf::epub {

enum class SvgRefusal {
  NotUtf8,      // the e-book's SVG must be UTF-8
  Damaged,      // the XML does not read
  NotSvg,       // the outermost element is not svg, or there are several
  Entities,     // an entity the picture's own declarations do not give as plain text, or too much of it
};

// The phrase the e-book finding gives for a refusal ("it is not UTF-8" and the like).
std::string_view svg_refusal_text(SvgRefusal refusal);

// The SVG as the e-book carries it. Kept: elements, attributes, text, CDATA sections and
// references to the picture's own parts ("#id"), raster pictures as data URLs, and links of the
// schemes the e-book's text links. Left out: the XML and DOCTYPE declarations (entities the
// internal subset gives as plain text are written out in place), processing instructions,
// comments, script, foreignObject and handler elements and the embedding elements of other
// vocabularies (iframe, object, video, form and the like) with their content, style elements
// that load anything, animations of references, event attributes (on…), xml:base, and every
// reference (href, src and the like) or url() that points outside the picture.
Result<std::string, SvgRefusal> ebook_svg(std::string_view bytes);

}  // namespace marrowleaf::epub
