// Word documents built in memory for the import tests: a package with the parts a test names,
// written with the system's own ZIP writer, and short forms for paragraphs and runs.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace marrowleaf::import::docxtest {

struct Rel {
  std::string id, type, target;
  bool external = false;
};

struct DocxSpec {
  std::string body;                        // the content of w:body
  std::optional<std::string> document;     // the whole document part instead of `body`
  std::optional<std::string> styles;       // the content of w:styles
  std::optional<std::string> numbering;    // the content of w:numbering
  std::optional<std::string> footnotes;    // the content of w:footnotes
  std::optional<std::string> endnotes;     // the content of w:endnotes
  std::optional<std::string> core;         // the content of cp:coreProperties
  std::vector<Rel> rels;                   // more relationships of the document part
  std::vector<Rel> note_rels;              // relationships of the footnotes part
  std::map<std::string, std::string> parts;  // more parts by name (pictures)
  bool package_rels = true;                // write _rels/.rels
  std::string document_name = "word/document.xml";
};

std::string make_docx(const DocxSpec& doc_parts);
// An archive of exactly these entries, in order.
std::string zip_of(const std::vector<std::pair<std::string, std::string>>& entries);

// <w:p> with optional paragraph properties.
std::string p(const std::string& content, const std::string& ppr = "");
// A run of text with optional run properties.
std::string r(const std::string& text, const std::string& rpr = "");
// A paragraph of one plain run.
std::string para(const std::string& text, const std::string& ppr = "");
// A paragraph style id, a heading of a level, centred paragraph properties.
std::string style(const std::string& id);
// An inline picture drawing of the relationship id with its extent.
std::string drawing(const std::string& rel_id, long long cx = 914400, long long cy = 914400,
                    const std::string& wrap = "", const std::string& position = "");
// A paragraph style definition for the styles part.
std::string style_def(const std::string& id, const std::string& name, const std::string& based_on = "",
                      const std::string& ppr = "", const std::string& rpr = "", const std::string& type = "paragraph");

}  // namespace marrowleaf::import::docxtest
