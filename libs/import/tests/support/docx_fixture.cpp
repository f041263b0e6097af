// The Word document builder of the import tests.
#include "support/docx_fixture.h"

#include "base/zip.h"

namespace marrowleaf::import::docxtest {

namespace {

// Turns a DocxSpec into the bytes of a Word package, held in memory from start to end. The small
// functions at the bottom return XML fragments as strings; a caller joins them into the fields of
// the spec, make_docx() builds a list of named entries from it, and zip_of() packs that list in
// order. Text is joined as given, with no escaping, so whatever is passed in must already be valid
// XML content. No state is kept between calls.
constexpr const char* kW = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr const char* kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr const char* kPkg = "http://schemas.openxmlformats.org/package/2006/relationships";

std::string rels_part(const std::vector<Rel>& rels) {
  std::string out = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"") + kPkg + "\">";
  for (const Rel& r : rels) {
    // TargetMode is written for external targets alone. Without it a target counts as internal and
    // is resolved as a part name relative to the part that owns the relationships.
    out += "<Relationship Id=\"" + r.id + "\" Type=\"" + r.type + "\" Target=\"" + r.target + "\"" +
           (r.external ? " TargetMode=\"External\"" : "") + "/>";
  }
  return out + "</Relationships>";
}

// Declares the w and r prefixes on the root, so fragments can use names such as w:p and r:id
// without declaring them again.
std::string wrap(const char* element, const std::string& content) {
  return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:") + element + " xmlns:w=\"" + kW +
         "\" xmlns:r=\"" + kRel + "\">" + content + "</w:" + element + ">";
}

}  // namespace

std::string zip_of(const std::vector<std::pair<std::string, std::string>>& entries) {
  base::zip::StringOutput out;
  base::zip::Writer writer(out);
  for (const auto& [name, data] : entries) {
    (void)writer.add(name, data, base::zip::Method::Deflate);
  }
  (void)writer.finish();
  // The bytes are taken after finish(), because a ZIP archive ends with its central directory.
  return out.bytes;
}

std::string make_docx(const DocxSpec& doc_parts) {
  std::vector<std::pair<std::string, std::string>> entries;
  entries.emplace_back("[Content_Types].xml",
                       "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                       "content-types\"/>");
  std::vector<Rel> package;
  package.push_back({"rId1", std::string(kRel) + "/officeDocument", doc_parts.document_name});
  // The same condition guards the entry further down, so the relationship and the core part appear
  // together.
  if (doc_parts.core) {
    package.push_back({"rId2", "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties",
                       "docProps/core.xml"});
  }
  if (doc_parts.package_rels) entries.emplace_back("_rels/.rels", rels_part(package));
  std::string document = doc_parts.document ? *doc_parts.document : wrap("document", "<w:body>" + doc_parts.body + "</w:body>");
  entries.emplace_back(doc_parts.document_name, document);
  // A copy, since the spec is const and part() below adds its own relationships to the list.
  std::vector<Rel> rels = doc_parts.rels;
  auto part = [&](const std::optional<std::string>& content, const char* element, const char* type,
                  const char* name) {
    // A missing value skips both the entry and its relationship, while an empty string still gives
    // a part with an empty root element.
    if (!content) return;
    // The id is built from the type, for example rIdPstyles, and stays unique because each call
    // below passes a different type.
    rels.push_back({std::string("rIdP") + type, std::string(kRel) + "/" + type, name});
    entries.emplace_back(std::string("word/") + name, wrap(element, *content));
  };
  part(doc_parts.styles, "styles", "styles", "styles.xml");
  part(doc_parts.numbering, "numbering", "numbering", "numbering.xml");
  part(doc_parts.footnotes, "footnotes", "footnotes", "footnotes.xml");
  if (doc_parts.footnotes && !doc_parts.note_rels.empty()) entries.emplace_back("word/_rels/footnotes.xml.rels", rels_part(doc_parts.note_rels));
  part(doc_parts.endnotes, "endnotes", "endnotes", "endnotes.xml");
  // Splits the name at its last slash: word/document.xml gives word/ and document.xml, so the
  // relationships go to word/_rels/document.xml.rels. With no slash, npos + 1 wraps to 0, leaving
  // the folder empty and the file name whole.
  std::string folder = doc_parts.document_name.substr(0, doc_parts.document_name.rfind('/') + 1);
  std::string file = doc_parts.document_name.substr(doc_parts.document_name.rfind('/') + 1);
  // Has to follow the part() calls, which are still adding to rels until then.
  entries.emplace_back(folder + "_rels/" + file + ".rels", rels_part(rels));
  if (doc_parts.core) {
    entries.emplace_back("docProps/core.xml",
                         "<?xml version=\"1.0\"?><cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/"
                         "package/2006/metadata/core-properties\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">" +
                             *doc_parts.core + "</cp:coreProperties>");
  }
  for (const auto& [name, data] : doc_parts.parts) entries.emplace_back(name, data);
  return zip_of(entries);
}

std::string p(const std::string& content, const std::string& ppr) {
  return "<w:p>" + (ppr.empty() ? "" : "<w:pPr>" + ppr + "</w:pPr>") + content + "</w:p>";
}

// The preserve attribute keeps spaces at the ends of a run, which matters where a sentence is
// split over several runs.
std::string r(const std::string& text, const std::string& rpr) {
  return "<w:r>" + (rpr.empty() ? "" : "<w:rPr>" + rpr + "</w:rPr>") + "<w:t xml:space=\"preserve\">" + text +
         "</w:t></w:r>";
}

std::string para(const std::string& text, const std::string& ppr) { return p(r(text), ppr); }

std::string style(const std::string& id) { return "<w:pStyle w:val=\"" + id + "\"/>"; }

std::string drawing(const std::string& rel_id, long long cx, long long cy, const std::string& wrap_element,
                    const std::string& position) {
  std::string extent = "<wp:extent cx=\"" + std::to_string(cx) + "\" cy=\"" + std::to_string(cy) + "\"/>";
  std::string graphic = "<a:graphic><a:graphicData><pic:pic><pic:blipFill><a:blip r:embed=\"" + rel_id +
                        "\"/></pic:blipFill></pic:pic></a:graphicData></a:graphic>";
  // Either a wrap element or a position makes the picture floating. The schema's order for an
  // anchor is position, extent, wrap, then docPr, and the string below keeps to it.
  std::string holder = wrap_element.empty() && position.empty() ? "wp:inline" : "wp:anchor";
  return "<w:r><w:drawing><" + holder + ">" + position + extent + wrap_element +
         "<wp:docPr id=\"1\" name=\"P\" descr=\"alt text\"/>" + graphic + "</" + holder + "></w:drawing></w:r>";
}

std::string style_def(const std::string& id, const std::string& name, const std::string& based_on,
                      const std::string& ppr, const std::string& rpr, const std::string& type) {
  return "<w:style w:type=\"" + type + "\" w:styleId=\"" + id + "\"><w:name w:val=\"" + name + "\"/>" +
         (based_on.empty() ? "" : "<w:basedOn w:val=\"" + based_on + "\"/>") +
         (ppr.empty() ? "" : "<w:pPr>" + ppr + "</w:pPr>") + (rpr.empty() ? "" : "<w:rPr>" + rpr + "</w:rPr>") +
         "</w:style>";
}

}  // namespace marrowleaf::import::docxtest
