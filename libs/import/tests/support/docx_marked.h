// A Word manuscript with one marker word in every place where a manuscript can keep its
// author's text beside the text itself: part names, relationships, properties, styles,
// numbering, settings, comments, headers, content controls, fields, form fields, drawings, VML
// and OLE shapes, custom XML, tracked changes, XML comments, processing instructions, CDATA,
// unknown elements, namespaces and attributes, and the values of known ones.
#pragma once

#include <string>
#include <string_view>

namespace marrowleaf::import::docxtest {

// The marker is a lower-case word of letters; the manuscript also writes it capitalised and in
// capitals. It reads as a book of a title page, two chapters, pictures, a table and notes.
std::string marked_docx(std::string_view marker);

}  // namespace marrowleaf::import::docxtest
