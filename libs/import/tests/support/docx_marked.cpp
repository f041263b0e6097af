// The marked Word manuscript of the anonymised-copy tests.
#include "support/docx_marked.h"

#include <utility>
#include <vector>

#include "support/docx_fixture.h"
#include "support/markdown_support.h"

namespace marrowleaf::import::docxtest {

namespace marked_parts {

// Builds a whole Word package in memory with one marker word planted in its text, markup, part
// names, relationships, properties and raw bytes. The contents are templates holding the tokens
// "{m}", "{M}" and "{U}": parts() lists each entry's name and data, using document() for the main
// story and word_part() and relationships() to wrap much of the other XML. marked_docx() then runs
// fill() over names and data alike and hands the pairs to zip_of(). Since the replacement comes
// last, a relationship's target and the entry it points to change together. Apart from these
// constants nothing is shared between calls.
const std::string kW = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
// Serves twice: as the namespace bound to the r: prefix, and, with a slash added in parts(), as
// the stem of the standard relationship types such as ".../relationships/styles".
const std::string kR = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
// Also used in two ways: as the default namespace of the .rels files and as the stem of the
// package-level types, core properties and thumbnail.
const std::string kPackage = "http://schemas.openxmlformats.org/package/2006/relationships";

// The template with "{m}", "{M}" and "{U}" as the marker in lower case, capitalised and in capitals.
std::string fill(std::string text, std::string_view marker) {
  // Both spellings come from ASCII arithmetic, so the marker must consist of lower-case letters a
  // to z. "zorn" gives "Zorn" and "ZORN"; a digit, hyphen or capital would be shifted to some
  // unrelated character and could break the XML around it.
  std::string capital(marker), upper(marker);
  // The test keeps an empty marker from writing to a first character that isn't there; with an
  // empty marker the tokens are simply cut out of the text.
  if (!capital.empty()) capital[0] = static_cast<char>(capital[0] - 'a' + 'A');
  for (char& c : upper) c = static_cast<char>(c - 'a' + 'A');
  // The passes run one after another over the same text. As a marker of plain letters has no
  // braces, a value put in by one pass cannot form a token for the next. Other braces, such as
  // those around a GUID, stay as they are, and "{{m}}" becomes "{zorn}" because only its inner
  // three characters match.
  for (auto [token, value] : {std::pair{"{m}", std::string(marker)}, std::pair{"{M}", capital}, std::pair{"{U}", upper}}) {
    // The search goes on behind the inserted value, not at its start, so inserted text is not
    // scanned again within the pass. The text is a std::string searched by length, so zero bytes
    // in picture data don't end the search early.
    for (std::size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + value.size())) {
      // The 3 is the length of each token, braces included; a token of another length would need
      // this number changed too.
      text.replace(at, 3, value);
    }
  }
  return text;
}

// Must stand below kW and kR: namespace-scope strings in one source file are initialised in the
// order of their definitions, and this one reads both. The last declaration binds the marker
// itself as a prefix, which the elements and attributes written as "{m}:..." rely on. A marker
// equal to a prefix already in the list, such as "w" or "pic", would declare the same prefix twice
// and make the XML malformed.
const std::string kNamespaces =
    " xmlns:w=\"" + kW + "\" xmlns:r=\"" + kR +
    "\" xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\""
    " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\""
    " xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\""
    " xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:office\""
    " xmlns:m=\"http://schemas.openxmlformats.org/officeDocument/2006/math\""
    " xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\""
    " xmlns:w14=\"http://schemas.microsoft.com/office/word/2010/wordml\""
    " xmlns:w15=\"http://schemas.microsoft.com/office/word/2012/wordml\""
    " xmlns:wps=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\""
    " xmlns:{m}=\"urn:{m}:names\"";

// The main story: every kind of place in the body, around a book of a title page and two chapters.
std::string document() {
  // Names and ids here have partners elsewhere: footnote 2, endnote 1, comment 5, list 1, the
  // style ids and the rId values must match what parts() writes. The bookmark "{M}_mark" is
  // repeated in the links and fields that lead to it. The marker also stands where numbers,
  // colours or fixed words belong, as in w:sz or wp:posOffset, so a reader that converts strictly
  // would fail there. Four backslashes in the source leave two in the field code: with "zorn" the
  // picture path reads C:\\Zorn\\zorn.png. The sectPr inside the "Chapter Two" paragraph ends the
  // first section; the one closing the body describes the last.
  const std::string body =
      // A title page, in the title style the styles part names with the marker in its id.
      "<w:p w:rsidR=\"00A1B2C3\" w14:paraId=\"1A2B3C4D\"><w:pPr><w:pStyle w:val=\"{M}Title\"/><w:jc w:val=\"{m}\"/>"
      "<w:rPr><w:rFonts w:ascii=\"{M} Sans\"/></w:rPr></w:pPr><w:r><w:t>The {M} Harbour</w:t></w:r></w:p>"
      "<w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr><w:r><w:t>by Anna {M}</w:t></w:r></w:p>"
      "<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>"
      // A chapter: a bookmark, links to it, and fields that name it or show the author's words.
      "<w:p><w:pPr><w:pStyle w:val=\"{M}Heading\"/></w:pPr><w:bookmarkStart w:id=\"0\" w:name=\"{M}_mark\"/>"
      "<w:r><w:t>Chapter One</w:t></w:r><w:bookmarkEnd w:id=\"0\"/></w:p>"
      "<w:p><w:pPr><w:pStyle w:val=\"{M}Body\"/></w:pPr>"
      "<w:r w:rsidRPr=\"00{U}\"><w:rPr><w:rStyle w:val=\"{M}Char\"/><w:lang w:val=\"{m}\" w:eastAsia=\"{m}\"/>"
      "<w:color w:val=\"{m}\"/><w:sz w:val=\"{m}\"/><w:highlight w:val=\"{m}\"/><w:shd w:val=\"{m}\" w:fill=\"{m}\"/>"
      "</w:rPr><w:t xml:space=\"preserve\">{M} walked down to the harbour, </w:t></w:r>"
      "<w:hyperlink w:anchor=\"{M}_mark\" w:tooltip=\"{M} tip\" w:docLocation=\"{m}\" w:tgtFrame=\"{m}\">"
      "<w:r><w:t>back</w:t></w:r></w:hyperlink>"
      "<w:hyperlink r:id=\"rId{M}Link\" w:history=\"1\"><w:r><w:t xml:space=\"preserve\"> and away</w:t></w:r></w:hyperlink>"
      "<w:r><w:fldChar w:fldCharType=\"begin\"><w:fldData>{M} data</w:fldData></w:fldChar></w:r>"
      "<w:r><w:instrText xml:space=\"preserve\"> REF {M}_mark \\h </w:instrText></w:r>"
      "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t>1</w:t></w:r><w:r><w:fldChar w:fldCharType=\"end\"/></w:r>"
      "<w:fldSimple w:instr=\" HYPERLINK \\l &quot;{M}_mark&quot; \"><w:r><w:t> there</w:t></w:r></w:fldSimple>"
      "<w:fldSimple w:instr=\" QUOTE &quot;{M} quoted&quot; \\* MERGEFORMAT \"><w:r><w:t> q</w:t></w:r></w:fldSimple>"
      "<w:fldSimple w:instr=\" AUTHOR {M} \"><w:r><w:t> a</w:t></w:r></w:fldSimple>"
      "<w:fldSimple w:instr=\" TITLE {M} \"><w:r><w:t> t</w:t></w:r></w:fldSimple>"
      "<w:fldSimple w:instr=\" INCLUDEPICTURE &quot;C:\\\\{M}\\\\{m}.png&quot; \\d \"><w:r><w:t> p</w:t></w:r></w:fldSimple>"
      "<w:fldSimple w:instr=\" MACROBUTTON {M}Macro {M} \"><w:r><w:t> m</w:t></w:r></w:fldSimple>"
      "<w:fldSimple w:instr=\" DOCPROPERTY {M} \"><w:r><w:t> d</w:t></w:r></w:fldSimple>"
      "<w:fldSimple w:instr=\" MERGEFIELD {M} \"><w:r><w:t> f</w:t></w:r></w:fldSimple>"
      "<w:fldSimple w:instr=\" HYPERLINK &quot;https://{m}.example/{m}&quot; \\o &quot;{M} tooltip&quot; \">"
      "<w:r><w:t xml:space=\"preserve\"> link.</w:t></w:r></w:fldSimple>"
      "<w:r><w:footnoteReference w:id=\"2\"/></w:r><w:r><w:endnoteReference w:id=\"1\"/></w:r></w:p>"
      // A form field with its names and texts.
      "<w:p><w:r><w:fldChar w:fldCharType=\"begin\"><w:ffData><w:name w:val=\"{M}Field\"/>"
      "<w:entryMacro w:val=\"{M}In\"/><w:exitMacro w:val=\"{M}Out\"/><w:helpText w:type=\"text\" w:val=\"{M} help\"/>"
      "<w:statusText w:type=\"text\" w:val=\"{M} status\"/><w:textInput><w:default w:val=\"{M} default\"/>"
      "<w:format w:val=\"{M}\"/></w:textInput><w:ddList><w:listEntry w:val=\"{M} entry\"/></w:ddList></w:ffData>"
      "</w:fldChar></w:r><w:r><w:instrText> FORMTEXT </w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/>"
      "</w:r><w:r><w:t>typed in the field</w:t></w:r><w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:p>"
      // Content controls: their names, bindings, list items, placeholders and building blocks.
      "<w:sdt><w:sdtPr><w:alias w:val=\"{M} alias\"/><w:tag w:val=\"{M} tag\"/><w:id w:val=\"7\"/>"
      "<w:dataBinding w:prefixMappings=\"xmlns:{m}='urn:{m}'\" w:xpath=\"/{m}:root[1]/{m}[1]\" "
      "w:storeItemID=\"{00000000-0000-0000-0000-000000000000}\"/><w:placeholder><w:docPart w:val=\"{M}Placeholder\"/>"
      "</w:placeholder><w:comboBox w:lastValue=\"{M}\"><w:listItem w:displayText=\"{M} shown\" w:value=\"{M} value\"/>"
      "</w:comboBox><w:dropDownList><w:listItem w:displayText=\"{M} item\" w:value=\"{m}\"/></w:dropDownList>"
      "<w:date w:fullDate=\"2024-01-01T00:00:00Z\"><w:dateFormat w:val=\"'{M}' d\"/></w:date>"
      "<w:docPartObj><w:docPartGallery w:val=\"{M} gallery\"/><w:docPartCategory w:val=\"{M}\"/></w:docPartObj>"
      "<w15:appearance w15:val=\"{m}\"/></w:sdtPr><w:sdtEndPr><w:rPr><w:rFonts w:ascii=\"{M}\"/></w:rPr></w:sdtEndPr>"
      "<w:sdtContent><w:p><w:r><w:t>Inside the control.</w:t></w:r></w:p></w:sdtContent></w:sdt>"
      // Smart tags, custom XML, permissions, comments and tracked changes.
      "<w:p><w:smartTag w:uri=\"urn:{m}\" w:element=\"{M}\"><w:smartTagPr><w:attr w:uri=\"urn:{m}\" w:name=\"{M}\" "
      "w:val=\"{M}\"/></w:smartTagPr><w:r><w:t>Tagged</w:t></w:r></w:smartTag>"
      "<w:customXml w:uri=\"urn:{m}\" w:element=\"{M}Element\"><w:customXmlPr><w:placeholder w:val=\"{M}\"/>"
      "<w:attr w:name=\"{M}Name\" w:val=\"{M}Value\"/></w:customXmlPr><w:r><w:t xml:space=\"preserve\"> words</w:t></w:r>"
      "</w:customXml><w:permStart w:id=\"3\" w:ed=\"{m}\"/><w:permEnd w:id=\"3\"/>"
      "<w:commentRangeStart w:id=\"5\"/><w:ins w:id=\"9\" w:author=\"{M} Smith\" w:date=\"2024-01-01T00:00:00Z\">"
      "<w:r><w:t xml:space=\"preserve\"> inserted</w:t></w:r></w:ins><w:del w:id=\"10\" w:author=\"{M}\">"
      "<w:r><w:delText>{M} deleted</w:delText></w:r></w:del><w:moveFromRangeStart w:id=\"11\" w:name=\"{M} move\" "
      "w:author=\"{M}\"/><w:customXmlInsRangeStart w:id=\"12\" w:author=\"{M}\"/><w:commentRangeEnd w:id=\"5\"/>"
      "<w:r><w:rPr><w:rPrChange w:id=\"13\" w:author=\"{M}\"><w:rPr><w:b/></w:rPr></w:rPrChange></w:rPr>"
      "<w:commentReference w:id=\"5\"/><w:t>.</w:t></w:r><w:proofErr w:type=\"spellStart\"/></w:p>"
      // Markup the import does not read: text outside runs, unknown elements and attributes,
      // a known element under a prefix of the author's, CDATA, a comment, an entity of no
      // known character, a processing instruction, a symbol's font.
      "<w:p {m}:note=\"{M}\">{M} loose<{m}:aside {m}:kind=\"{m}\">{M} aside</{m}:aside><![CDATA[{M} in CDATA]]>"
      "<!-- {M} was here --><?{m}-note {M} notes?><w:r><w:t>Tide &{m}; and </w:t><w:sym w:font=\"{M}\" "
      "w:char=\"F04A\"/></w:r><{m}:r><{m}:t>time</{m}:t></{m}:r><w:r><w:br w:type=\"{m}\"/></w:r></w:p>"
      // A picture under its author's name, with names, descriptions and a link tooltip.
      "<w:p><w:r><w:drawing><wp:inline distT=\"0\" wp14:anchorId=\"{U}\" xmlns:wp14=\"urn:wp14\"><wp:extent "
      "cx=\"914400\" cy=\"914400\"/><wp:docPr id=\"1\" name=\"{M} picture\" descr=\"{M} described\" title=\"{M} titled\">"
      "<a:hlinkClick r:id=\"rId{M}Link\" tooltip=\"{M} tip\"/></wp:docPr><a:graphic><a:graphicData uri=\"urn:{m}\">"
      "<pic:pic><pic:nvPicPr><pic:cNvPr id=\"1\" name=\"{M}.png\" descr=\"{M}\" title=\"{M}\"/></pic:nvPicPr>"
      "<pic:blipFill><a:blip r:embed=\"rId{M}Image\"><a:extLst><a:ext uri=\"{{m}}\"/></a:extLst></a:blip>"
      "</pic:blipFill></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p>"
      // A picture beside the text, its position given in words and numbers of the author's.
      "<w:p><w:r><w:drawing><wp:anchor><wp:positionH relativeFrom=\"{m}\"><wp:align>{m}</wp:align></wp:positionH>"
      "<wp:positionV relativeFrom=\"paragraph\"><wp:posOffset>{m}</wp:posOffset></wp:positionV>"
      "<wp:extent cx=\"1828800\" cy=\"914400\"/><wp:wrapSquare wrapText=\"{m}\"/><wp:docPr id=\"2\" name=\"{M}\"/>"
      "<a:graphic><a:graphicData><pic:pic><pic:blipFill><a:blip r:embed=\"rIdWordImage\"/></pic:blipFill></pic:pic>"
      "</a:graphicData></a:graphic></wp:anchor></w:drawing></w:r><w:r><w:t xml:space=\"preserve\"> Beside it.</w:t>"
      "</w:r></w:p>"
      // VML: a picture, a text path, an embedded object, a text box.
      "<w:p><w:r><w:pict><v:shape id=\"{M}_shape\" alt=\"{M} alt\" o:title=\"{M}\" style=\"{m}:1\" o:spid=\"_x{m}\">"
      "<v:imagedata r:id=\"rId{M}Image\" o:title=\"{M} picture title\"/></v:shape></w:pict></w:r></w:p>"
      "<w:p><w:r><w:pict><v:shape id=\"{M}_path\"><v:textpath string=\"{M} path\"/></v:shape></w:pict></w:r>"
      "<w:r><w:object w:dxaOrig=\"1\"><v:shape id=\"{M}_ole\" o:title=\"{M} object\"><v:imagedata r:id=\"rId{M}Image\" "
      "o:title=\"{M}\"/></v:shape><o:OLEObject Type=\"Embed\" ProgID=\"{M}.Document\" ShapeID=\"{M}_ole\" "
      "ObjectID=\"_{M}\" r:id=\"rId{M}Ole\"/></w:object></w:r>"
      "<w:r><mc:AlternateContent><mc:Choice Requires=\"wps\"><w:drawing><wp:anchor><wp:extent cx=\"1\" cy=\"1\"/>"
      "<wp:docPr id=\"3\" name=\"{M} box\"/><a:graphic><a:graphicData><wps:wsp><wps:txbx><w:txbxContent><w:p><w:r>"
      "<w:t>{M} in a box</w:t></w:r></w:p></w:txbxContent></wps:txbx></wps:wsp></a:graphicData></a:graphic>"
      "</wp:anchor></w:drawing></mc:Choice><mc:Fallback><w:pict><v:rect alt=\"{M}\"><v:textbox><w:txbxContent>"
      "<w:p><w:r><w:t>{M} in a box</w:t></w:r></w:p></w:txbxContent></v:textbox></v:rect></w:pict></mc:Fallback>"
      "</mc:AlternateContent></w:r><w:r><w:t xml:space=\"preserve\"> After the shapes.</w:t></w:r></w:p>"
      // A formula, a chunk in another format, a table with its caption and description.
      "<w:p><m:oMath><m:r><m:t>{M}</m:t></m:r></m:oMath><w:r><w:t xml:space=\"preserve\"> equals the sea.</w:t></w:r>"
      "</w:p><w:altChunk r:id=\"rId{M}Chunk\"/>"
      "<w:tbl><w:tblPr><w:tblStyle w:val=\"{M}Table\"/><w:tblCaption w:val=\"{M} caption\"/>"
      "<w:tblDescription w:val=\"{M} description\"/></w:tblPr><w:tblGrid><w:gridCol w:w=\"4000\"/><w:gridCol w:w=\"4000\"/>"
      "</w:tblGrid><w:tr><w:trPr><w:tblHeader/><w:cnfStyle w:val=\"{m}\"/></w:trPr><w:tc><w:tcPr><w:tcW w:w=\"4000\"/>"
      "</w:tcPr><w:p><w:r><w:t>Port</w:t></w:r></w:p></w:tc><w:tc><w:p><w:r><w:t>{M} cell</w:t></w:r></w:p></w:tc></w:tr>"
      "<w:tr><w:tc><w:tcPr><w:gridSpan w:val=\"2\"/></w:tcPr><w:p><w:r><w:t>Both</w:t></w:r></w:p></w:tc></w:tr></w:tbl>"
      // A second chapter, its section with the author's header and printer settings.
      "<w:p><w:pPr><w:pStyle w:val=\"{M}Heading\"/><w:sectPr><w:headerReference w:type=\"default\" r:id=\"rId{M}Header\"/>"
      "<w:pgSz w:w=\"12240\" w:h=\"15840\"/></w:sectPr></w:pPr><w:r><w:t>Chapter Two</w:t></w:r></w:p>"
      "<w:p><w:pPr><w:pStyle w:val=\"{M}Verse\"/></w:pPr><w:r><w:t>{M} sang of the tide,</w:t></w:r></w:p>"
      "<w:p><w:pPr><w:pStyle w:val=\"{M}Verse\"/></w:pPr><w:r><w:t>and the tide sang back.</w:t></w:r></w:p>"
      "<w:p><w:pPr><w:pStyle w:val=\"{M}Body\"/><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr></w:pPr>"
      "<w:r><w:t>A list of {m} things</w:t></w:r></w:p>"
      "<w:p><w:pPr><w:pStyle w:val=\"{M}Body\"/></w:pPr><w:r><w:t>The harbour slept, and {M} with it.</w:t></w:r></w:p>"
      "<w:sectPr w:rsidR=\"00{U}\"><w:headerReference w:type=\"default\" r:id=\"rId{M}Header\"/>"
      "<w:footerReference w:type=\"default\" r:id=\"rId{M}Footer\"/><w:pgSz w:w=\"12240\" w:h=\"15840\"/>"
      "<w:pgMar w:top=\"1440\" w:right=\"1440\" w:bottom=\"1440\" w:left=\"1440\" w:header=\"{m}\" w:gutter=\"0\"/>"
      "<w:cols w:space=\"720\"/><w:printerSettings r:id=\"rId{M}Printer\"/><w:docGrid w:linePitch=\"360\"/></w:sectPr>";
  // The order of the prolog matters: the XML declaration must be the very first thing, a
  // processing instruction may come before the DOCTYPE, and the comment may follow it. The DOCTYPE
  // declares no entities, so "&{m};" in the body stays undefined and a strict XML parser would
  // stop at it; reading this part takes a tolerant one. mc:Ignorable may list only prefixes that
  // are declared, which kNamespaces sees to for w14, w15 and the marker.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><?mso-application progid=\"{M}.Document\"?>"
         "<!DOCTYPE {m}><!-- {M} drafted this --><w:document" + kNamespaces +
         " mc:Ignorable=\"w14 w15 {m}\" {m}:owner=\"{M}\"><w:body>" + body + "</w:body></w:document>";
}

// Leave external off for a target inside the package: it is then resolved against the folder of
// the part that owns the .rels file. Pass true for web addresses and file paths outside it, which
// would otherwise be taken for part names.
std::string relationship(const std::string& id, const std::string& type, const std::string& target, bool external = false) {
  // The arguments go into the attributes unescaped, so they must not contain quotes, ampersands or
  // angle brackets. The link target with "?q={m}" gets by because a single query parameter needs
  // no ampersand.
  return "<Relationship Id=\"" + id + "\" Type=\"" + type + "\" Target=\"" + target + "\"" +
         (external ? " TargetMode=\"External\"" : "") + "/>";
}

// Wraps the joined output of relationship() calls into a complete .rels file. Ids need to be
// unique only within one such file, since each part looks its ids up in its own.
std::string relationships(const std::string& content) {
  // The marker sits in a comment as well, behind the XML declaration, which has to stay first.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><!-- {M} --><Relationships xmlns=\"" + kPackage + "\">" + content +
         "</Relationships>";
}

// The root is given without its prefix: "hdr" yields a w:hdr element carrying all the shared
// namespaces, so the content may use w15, v or the marker's prefix without declaring them again.
std::string word_part(const std::string& root, const std::string& content) {
  // Here the marker is the target of a processing instruction, a place where XML reserves the name
  // "xml" in any case; that word can't serve as a marker.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><?{m} {M}?><w:" + root + kNamespaces + ">" + content + "</w:" +
         root + ">";
}

// Returns pairs of entry name and data, both still with their tokens, in the order they go into
// the archive. A part is usually tied in at three places: its entry here, a relationship whose
// target leads to it, and an id or name used in another part's XML. Renaming one means changing
// the others.
std::vector<std::pair<std::string, std::string>> parts() {
  // With the slash in place, r + "styles" is a full relationship type. Types from other families
  // are spelled out or built from kPackage instead.
  const std::string r = kR + "/";
  std::vector<std::pair<std::string, std::string>> out;
  // Fixed name required by the package format, brackets included. The first Override names
  // /word/{m}.xml, which is added near the end of this function, so the two must keep the same
  // path.
  out.emplace_back("[Content_Types].xml",
                   "<?xml version=\"1.0\"?><!-- {M} --><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                   "content-types\"><Default Extension=\"{m}\" ContentType=\"application/{m}\"/>"
                   "<Default Extension=\"png\" ContentType=\"image/png\"/>"
                   "<Override PartName=\"/word/{m}.xml\" ContentType=\"application/vnd.{m}+xml\"/>"
                   "<Override PartName=\"/word/document.xml\" ContentType=\"application/vnd.openxmlformats-"
                   "officedocument.wordprocessingml.document.main+xml\"/></Types>");
  // The package's own relationships, with targets counted from the archive root. The first leads a
  // reader to word/document.xml; the last has a type made from the marker, one no reader can know,
  // and points to a plain text entry.
  out.emplace_back("_rels/.rels",
                   relationships(relationship("rId{M}1", r + "officeDocument", "word/document.xml") +
                                 relationship("rId{M}2", kPackage + "/metadata/core-properties", "docProps/core.xml") +
                                 relationship("rId{M}3", r + "extended-properties", "docProps/app.xml") +
                                 relationship("rId{M}4", r + "custom-properties", "docProps/custom.xml") +
                                 relationship("rId{M}5", kPackage + "/metadata/thumbnail", "docProps/{m}.jpeg") +
                                 relationship("rId{M}6", "urn:{m}", "extra/{m}.txt")));
  // Title and creator repeat the title page, "The {M} Harbour" and "Anna {M}", so the same words
  // occur both as metadata and as book text. Revision, language and creation date carry no marker.
  // The marker's prefix is declared on this root because kNamespaces isn't used here.
  out.emplace_back("docProps/core.xml",
                   "<?xml version=\"1.0\"?><cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/"
                   "metadata/core-properties\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://"
                   "purl.org/dc/terms/\" xmlns:{m}=\"urn:{m}\"><dc:title>The {M} Harbour</dc:title><dc:subject>{M}"
                   "</dc:subject><dc:creator>Anna {M}</dc:creator><cp:keywords>{M}</cp:keywords><dc:description>{M}"
                   "</dc:description><cp:lastModifiedBy>{M}</cp:lastModifiedBy><cp:revision>3</cp:revision>"
                   "<cp:category>{M}</cp:category><cp:contentStatus>{M}</cp:contentStatus><dc:identifier>{m}-1"
                   "</dc:identifier><cp:version>{M} 2</cp:version><dc:language>en-GB</dc:language>"
                   "<dcterms:created>2024-01-01T00:00:00Z</dcterms:created><{m}:extra>{M}</{m}:extra>"
                   "</cp:coreProperties>");
  // The vt prefix is declared on vt:vector itself, which is enough, as a declaration covers the
  // element that holds it and everything inside.
  out.emplace_back("docProps/app.xml",
                   "<?xml version=\"1.0\"?><Properties><Template>{M}.dotm</Template><Company>{M}</Company>"
                   "<Manager>{M}</Manager><HyperlinkBase>https://{m}.example/</HyperlinkBase><TitlesOfParts><vt:vector "
                   "xmlns:vt=\"vt\"><vt:lpstr>{M}</vt:lpstr></vt:vector></TitlesOfParts><Application>{M} Word"
                   "</Application></Properties>");
  // The braces of the fmtid are no token and come through fill() unchanged; only the property's
  // name and value are marked.
  out.emplace_back("docProps/custom.xml",
                   "<?xml version=\"1.0\"?><Properties xmlns:vt=\"vt\"><property fmtid=\"{D5CDD505-2E9C-101B-9397-"
                   "08002B2CF9AE}\" pid=\"2\" name=\"{M} property\"><vt:lpwstr>{M} value</vt:lpwstr></property></Properties>");
  // Marked in the name and again in bytes appended behind the picture data, where a change of file
  // name alone doesn't reach.
  out.emplace_back("docProps/{m}.jpeg", mdtest::jpeg_bytes() + "{M}");
  // This path must agree with the officeDocument relationship and the Override above.
  out.emplace_back("word/document.xml", document());
  // Belongs to word/document.xml by its path: the _rels folder beside the part, then the part's
  // name with .rels added. Targets are relative to word/, so "media/{m}.png" means
  // word/media/{m}.png and the custom XML needs "../". Header, Footer, Image, Link, Chunk, Ole and
  // Printer are ids that document() refers to; parts such as the styles and the notes are found by
  // type. rIdWordImage is the one id left without a marker, for a picture whose id and file name
  // are both neutral.
  out.emplace_back(
      "word/_rels/document.xml.rels",
      relationships(
          relationship("rId{M}Styles", r + "styles", "styles.xml") +
          relationship("rId{M}Numbering", r + "numbering", "numbering.xml") +
          relationship("rId{M}Notes", r + "footnotes", "footnotes.xml") +
          relationship("rId{M}End", r + "endnotes", "endnotes.xml") +
          relationship("rId{M}Settings", r + "settings", "settings.xml") +
          relationship("rId{M}Web", r + "webSettings", "webSettings.xml") +
          relationship("rId{M}Fonts", r + "fontTable", "fontTable.xml") +
          relationship("rId{M}Theme", r + "theme", "theme/theme1.xml") +
          relationship("rId{M}Comments", r + "comments", "comments.xml") +
          relationship("rId{M}People", "http://schemas.microsoft.com/office/2011/relationships/people", "people.xml") +
          relationship("rId{M}Header", r + "header", "{m}-header.xml") +
          relationship("rId{M}Footer", r + "footer", "footer1.xml") +
          relationship("rId{M}Glossary", r + "glossaryDocument", "glossary/document.xml") +
          relationship("rId{M}Custom", r + "customXml", "../customXml/item1.xml") +
          relationship("rId{M}Image", r + "image", "media/{m}.png") +
          relationship("rIdWordImage", r + "image", "media/image2.png") +
          relationship("rId{M}Link", r + "hyperlink", "https://{m}.example/{M}?q={m}", true) +
          relationship("rId{M}Template", r + "attachedTemplate", "file:///C:/{M}/{M}.dotm", true) +
          relationship("rId{M}Chunk", r + "aFChunk", "{m}.htm") +
          relationship("rId{M}Ole", r + "oleObject", "embeddings/{m}.bin") +
          relationship("rId{M}Printer", r + "printerSettings", "printerSettings/{m}.bin") +
          relationship("rId{M}Macros", "http://schemas.microsoft.com/office/2006/relationships/vbaProject",
                       "vbaProject.bin")));
  // Title and heading have marked ids but the built-in names "Title" and "heading 1", so their
  // role can be told from the name and not from the id. Inheritance runs through w:basedOn: Verse
  // takes justification from Body, sets its own left indent of 720 twentieths of a point (half an
  // inch) and resets Body's first-line indent of 284 to 0. Sizes are in half-points, so the
  // default 24 is 12 pt and the title's 48 is 24 pt. These ids must match the w:pStyle, w:rStyle
  // and w:tblStyle values in document().
  out.emplace_back(
      "word/styles.xml",
      word_part("styles",
                "<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii=\"{M}\" w:hAnsi=\"{M}\"/><w:sz w:val=\"24\"/>"
                "<w:lang w:val=\"en-GB\" w:eastAsia=\"{m}\" w:bidi=\"{m}\"/></w:rPr></w:rPrDefault><w:pPrDefault><w:pPr>"
                "<w:spacing w:after=\"160\"/></w:pPr></w:pPrDefault></w:docDefaults><w:latentStyles w:count=\"1\">"
                "<w:lsdException w:name=\"{M} latent\"/></w:latentStyles>"
                "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/>"
                "<w:rsid w:val=\"00{U}\"/></w:style>"
                "<w:style w:type=\"paragraph\" w:customStyle=\"1\" w:styleId=\"{M}Title\"><w:name w:val=\"Title\"/>"
                "<w:aliases w:val=\"{M}\"/><w:basedOn w:val=\"Normal\"/><w:pPr><w:jc w:val=\"center\"/></w:pPr>"
                "<w:rPr><w:b/><w:sz w:val=\"48\"/></w:rPr></w:style>"
                "<w:style w:type=\"paragraph\" w:styleId=\"{M}Heading\"><w:name w:val=\"heading 1\"/>"
                "<w:basedOn w:val=\"Normal\"/><w:next w:val=\"{M}Body\"/><w:link w:val=\"{M}Char\"/><w:pPr>"
                "<w:outlineLvl w:val=\"0\"/><w:pageBreakBefore/></w:pPr></w:style>"
                "<w:style w:type=\"paragraph\" w:customStyle=\"1\" w:styleId=\"{M}Body\"><w:name w:val=\"{M} Body\"/>"
                "<w:basedOn w:val=\"Normal\"/><w:pPr><w:ind w:firstLine=\"284\"/><w:jc w:val=\"both\"/></w:pPr>"
                "</w:style>"
                "<w:style w:type=\"paragraph\" w:customStyle=\"1\" w:styleId=\"{M}Verse\"><w:name w:val=\"Verse of {M}\"/>"
                "<w:basedOn w:val=\"{M}Body\"/><w:pPr><w:ind w:left=\"720\" w:firstLine=\"0\"/></w:pPr></w:style>"
                "<w:style w:type=\"character\" w:customStyle=\"1\" w:styleId=\"{M}Char\"><w:name w:val=\"{M} Char\"/>"
                "<w:rPr><w:i/><w:color w:val=\"{m}\"/></w:rPr></w:style>"
                "<w:style w:type=\"table\" w:styleId=\"{M}Table\"><w:name w:val=\"{M} Table\"/><w:tblPr>"
                "<w:tblStyleRowBandSize w:val=\"1\"/></w:tblPr><w:tblStylePr w:type=\"firstRow\"><w:rPr><w:b/></w:rPr>"
                "</w:tblStylePr></w:style>"));
  // The list paragraph in document() uses numId 1, which leads to abstractNum 0. The override for
  // level 0 then replaces the label pattern: with "zorn" it is "Zorn %1)" and no longer "Zorn
  // %1.". The marker is therefore part of a label that appears in no run of text.
  out.emplace_back(
      "word/numbering.xml",
      word_part("numbering",
                "<w:numPicBullet w:numPicBulletId=\"0\"><w:pict><v:shape id=\"{M}\"><v:imagedata r:id=\"rId1\" "
                "o:title=\"{M}\"/></v:shape></w:pict></w:numPicBullet><w:abstractNum w:abstractNumId=\"0\">"
                "<w:nsid w:val=\"00{U}\"/><w:name w:val=\"{M} list\"/><w:styleLink w:val=\"{M}List\"/>"
                "<w:lvl w:ilvl=\"0\"><w:start w:val=\"1\"/><w:numFmt w:val=\"decimal\"/><w:lvlText w:val=\"{M} %1.\"/>"
                "<w:lvlJc w:val=\"left\"/><w:lvlPicBulletId w:val=\"0\"/></w:lvl></w:abstractNum><w:num w:numId=\"1\">"
                "<w:abstractNumId w:val=\"0\"/><w:lvlOverride w:ilvl=\"0\"><w:lvl w:ilvl=\"0\"><w:lvlText "
                "w:val=\"{M} %1)\"/></w:lvl></w:lvlOverride></w:num>"));
  // The notes with ids -1 and 0 are the separator lines Word draws above notes, told apart by
  // their w:type, and hold no words. The real note has id 2, the number document() refers to, so a
  // reader must go by id and not by position.
  out.emplace_back("word/footnotes.xml",
                   word_part("footnotes",
                             "<w:footnote w:type=\"separator\" w:id=\"-1\"><w:p><w:r><w:separator/></w:r></w:p>"
                             "</w:footnote><w:footnote w:type=\"continuationSeparator\" w:id=\"0\"><w:p><w:r>"
                             "<w:continuationSeparator/></w:r></w:p></w:footnote><w:footnote w:id=\"2\"><w:p><w:r>"
                             "<w:footnoteRef/></w:r><w:r><w:t xml:space=\"preserve\"> {M} noted the tide.</w:t></w:r>"
                             "<w:hyperlink r:id=\"rId{M}NoteLink\"><w:r><w:t> Source</w:t></w:r></w:hyperlink>"
                             "</w:p></w:footnote>"));
  // The link in the footnote is looked up here and not in the relationships of the main document;
  // without this file its id would lead nowhere.
  out.emplace_back("word/_rels/footnotes.xml.rels",
                   relationships(relationship("rId{M}NoteLink", r + "hyperlink", "https://{m}.example/note", true)));
  // Unlike the footnotes, this part has no separator entries: its single note has id 1, as
  // referenced from the first chapter.
  out.emplace_back("word/endnotes.xml",
                   word_part("endnotes", "<w:endnote w:id=\"1\"><w:p><w:r><w:t>{M} at the end.</w:t></w:r></w:p>"
                                         "</w:endnote>"));
  // The double braces around the marker leave one pair after filling, "{Zorn}", in the shape of a
  // braced identifier. "00{U}" becomes "00ZORN" where Word keeps a hexadecimal number, so the
  // value has to be handled as text.
  out.emplace_back(
      "word/settings.xml",
      word_part("settings",
                "<w:zoom w:percent=\"100\"/><w:attachedTemplate r:id=\"rId{M}Template\"/><w:mailMerge>"
                "<w:mainDocumentType w:val=\"formLetters\"/><w:query w:val=\"SELECT * FROM `{M}`\"/>"
                "<w:dataSource r:id=\"rId{M}Data\"/></w:mailMerge><w:docVars><w:docVar w:name=\"{M}\" "
                "w:val=\"{M} value\"/></w:docVars><w:rsids><w:rsidRoot w:val=\"00{U}\"/></w:rsids>"
                "<w15:docId w15:val=\"{{M}}\"/><w:captions><w:caption w:name=\"{M}\"/></w:captions>"));
  // Another numeric attribute filled with a word: a div's id is normally a number.
  out.emplace_back("word/webSettings.xml", word_part("webSettings", "<w:divs><w:div w:id=\"{m}\"/></w:divs>"));
  out.emplace_back("word/fontTable.xml",
                   word_part("fonts", "<w:font w:name=\"{M} Sans\"><w:altName w:val=\"{M}\"/></w:font>"));
  // Written out in full because word_part() puts the w: prefix on the root, while a theme's root
  // belongs to the a: namespace.
  out.emplace_back("word/theme/theme1.xml", "<a:theme xmlns:a=\"urn:a\" name=\"{M} Theme\"/>");
  // Id 5 ties this to the comment range and reference in the first chapter. The initials use the
  // all-capitals form, so a search for the marker has to ignore case to find them.
  out.emplace_back("word/comments.xml",
                   word_part("comments", "<w:comment w:id=\"5\" w:author=\"{M}\" w:initials=\"{U}\"><w:p><w:r><w:t>{M} "
                                         "thinks so</w:t></w:r></w:p></w:comment>"));
  // The author here is spelled exactly as in comments.xml, the value by which the two belong
  // together; changing one alone would part them.
  out.emplace_back("word/people.xml",
                   word_part("people", "<w15:person w15:author=\"{M}\"><w15:presenceInfo w15:providerId=\"None\" "
                                       "w15:userId=\"{m}@example.com\"/></w15:person>"));
  // The entry name is marked too and must equal the target of rId{M}Header. Both sections in
  // document() point to this one header.
  out.emplace_back("word/{m}-header.xml", word_part("hdr", "<w:p><w:r><w:t>{M} header</w:t></w:r></w:p>"));
  out.emplace_back("word/footer1.xml", word_part("ftr", "<w:p><w:r><w:t>{M} footer</w:t></w:r></w:p>"));
  // The block's name is the one the content control's placeholder asks for in document(),
  // "{M}Placeholder". It has a body of its own, so it is a second small story with text outside
  // the main document.
  out.emplace_back("word/glossary/document.xml",
                   word_part("glossaryDocument",
                             "<w:docParts><w:docPart><w:docPartPr><w:name w:val=\"{M}Placeholder\"/><w:category>"
                             "<w:name w:val=\"{M} category\"/></w:category><w:description w:val=\"{M}\"/>"
                             "</w:docPartPr><w:docPartBody><w:p><w:r><w:t>{M} block</w:t></w:r></w:p></w:docPartBody>"
                             "</w:docPart></w:docParts>"));
  // The marker is prefix, namespace, attribute value and loose text at once. Prefix and namespace
  // are the same pair that the content control's w:prefixMappings declares.
  out.emplace_back("customXml/item1.xml",
                   "<?xml version=\"1.0\"?><{m}:root xmlns:{m}=\"urn:{m}\" {m}:attr=\"{M}\">{M}<{m}:child/></{m}:root>");
  // Reached in two steps: the document's relationships lead to item1.xml, and that item's own
  // .rels file leads here.
  out.emplace_back("customXml/itemProps1.xml",
                   "<?xml version=\"1.0\"?><ds:datastoreItem ds:itemID=\"{{M}}\" xmlns:ds=\"urn:ds\"><ds:schemaRefs>"
                   "<ds:schemaRef ds:uri=\"urn:{m}\"/></ds:schemaRefs></ds:datastoreItem>");
  out.emplace_back("customXml/_rels/item1.xml.rels",
                   relationships(relationship("rId1", r + "customXmlProps", "itemProps1.xml")));
  // This picture is marked by its name only, its bytes being left alone; image2.png below is the
  // reverse, with a neutral name and the marker behind its data. Together they separate renaming a
  // picture from rewriting its bytes.
  out.emplace_back("word/media/{m}.png", mdtest::png_bytes(4, 3));
  out.emplace_back("word/media/image2.png", mdtest::png_bytes(8, 6) + "{M}");
  // Plain text under a binary name, as with the printer settings, macros and font below. None of
  // them can be opened in the format its name suggests, so code handling them must treat them as
  // opaque bytes.
  out.emplace_back("word/embeddings/{m}.bin", "{M} embedded");
  // Target of rId{M}Chunk, the w:altChunk in document(): its paragraph is text in HTML, not in
  // WordprocessingML.
  out.emplace_back("word/{m}.htm", "<html><body><p>{M} confession</p></body></html>");
  out.emplace_back("word/printerSettings/{m}.bin", "{M} printer");
  out.emplace_back("word/vbaProject.bin", "{M} macros");
  // No relationship written here points to this font, so following links from part to part doesn't
  // reach it; only a walk over the archive's entries does.
  out.emplace_back("word/fonts/{m}.odttf", "{M} font");
  // Named by an Override in [Content_Types].xml but by no relationship. A marker such as "styles"
  // or "document" would give this entry the name of another part and put two entries with one path
  // into the archive.
  out.emplace_back("word/{m}.xml", "<{m}/>");
  out.emplace_back("extra/{m}.txt", "{M}");
  return out;
}

}  // namespace marked_parts

// The marker should be a lower-case ASCII word that is not a prefix in kNamespaces, not "xml" and
// not the base name of a part under word/. With "zorn", the entry word/{m}-header.xml is stored as
// word/zorn-header.xml and its text reads "Zorn header".
std::string marked_docx(std::string_view marker) {
  std::vector<std::pair<std::string, std::string>> entries;
  // Name and data are filled with the same marker, which keeps relationship targets and entry
  // names in step. The vector returned by parts() lives until the loop ends, so the references
  // into it stay valid.
  for (auto& [name, data] : marked_parts::parts()) entries.emplace_back(marked_parts::fill(name, marker), marked_parts::fill(data, marker));
  return zip_of(entries);
}

}  // namespace marrowleaf::import::docxtest
