// The reading documents of the e-book: cover, title and copyright pages and one document per
// section, each a complete XHTML text.
#pragma once

#include <string>
#include <string_view>

#include "epub/pictures.h"
#include "epub/records.h"

namespace marrowleaf::epub {

std::string write_xhtml_document(const EpubDocument& document, const DocumentContext& context,
                                 PictureRegistry& pictures, StyleRegistry& styles);

// Records one section class in the registry.
void note_section_class(StyleRegistry& styles, std::string_view name);

}  // namespace marrowleaf::epub
