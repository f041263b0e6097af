// The Word copy and the places beside the text where a manuscript keeps its author's words: a
// marker word in each, none of which may survive in the copy, and the copy's check that finds
// one left in place.
#include "import/scrub.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "base/zip.h"
#include "import/report_copy.h"
#include "support/docx_fixture.h"
#include "support/markdown_support.h"

namespace marrowleaf::import {
namespace {

const char* kMarker = "zebulon";

const std::string kW = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";

std::string document_part() {
  return "<?xml version=\"1.0\"?><?mso-note Zebulon wrote this?><w:document " + kW +
         " xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:wp=\"wp\" xmlns:a=\"a\" xmlns:pic=\"pic\" xmlns:r=\"r\">"
         "<w:body>"
         "<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr><w:r><w:t>Chapter One</w:t></w:r></w:p>"
         // A bookmark, a link to it, and a form field with its name and texts.
         "<w:p><w:bookmarkStart w:id=\"0\" w:name=\"Zebulon_mark\"/><w:r><w:t>The harbour lay quiet.</w:t></w:r>"
         "<w:bookmarkEnd w:id=\"0\"/><w:hyperlink w:anchor=\"Zebulon_mark\"><w:r><w:t>Back</w:t></w:r></w:hyperlink>"
         "<w:r><w:instrText> REF Zebulon_mark \\h </w:instrText></w:r>"
         "<w:fldSimple w:instr=\" HYPERLINK \\l &quot;Zebulon_mark&quot; \"><w:r><w:t>there</w:t></w:r></w:fldSimple>"
         "<w:r><w:fldChar w:fldCharType=\"begin\"><w:ffData><w:name w:val=\"ZebulonField\"/>"
         "<w:helpText w:type=\"text\" w:val=\"Zebulon help\"/><w:statusText w:type=\"text\" w:val=\"Zebulon status\"/>"
         "<w:textInput><w:default w:val=\"Zebulon default\"/></w:textInput></w:ffData></w:fldChar></w:r>"
         "<w:r><w:instrText> FORMTEXT </w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>"
         "<w:r><w:t>typed</w:t></w:r><w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:p>"
         // Fields that show the author's words.
         "<w:p><w:fldSimple w:instr=\" QUOTE &quot;Zebulon quoted&quot; \\* MERGEFORMAT\"><w:r><w:t>q</w:t></w:r>"
         "</w:fldSimple><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText> AUTHOR Zebulon </w:instrText>"
         "</w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t>a</w:t></w:r>"
         "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r><w:fldSimple w:instr=\" TITLE Zebulon \"><w:r><w:t>t</w:t></w:r>"
         "</w:fldSimple></w:p>"
         // A content control, a smart tag and a custom XML element.
         "<w:sdt><w:sdtPr><w:alias w:val=\"Zebulon alias\"/><w:tag w:val=\"Zebulon tag\"/>"
         "<w:dataBinding w:xpath=\"/root[1]/Zebulon[1]\" w:storeItemID=\"{00000000-0000-0000-0000-000000000000}\"/>"
         "</w:sdtPr><w:sdtContent><w:p><w:r><w:t>Inside the control.</w:t></w:r></w:p></w:sdtContent></w:sdt>"
         "<w:p><w:smartTag w:uri=\"urn:Zebulon\" w:element=\"Zebulon\"><w:smartTagPr>"
         "<w:attr w:uri=\"urn:Zebulon\" w:name=\"Zebulon\" w:val=\"Zebulon\"/></w:smartTagPr><w:r><w:t>Tagged</w:t>"
         "</w:r></w:smartTag><w:customXml w:uri=\"urn:ZebulonNs\" w:element=\"ZebulonElement\"><w:customXmlPr>"
         "<w:attr w:name=\"ZebulonName\" w:val=\"ZebulonValue\"/></w:customXmlPr><w:r><w:t> words.</w:t></w:r>"
         "</w:customXml></w:p>"
         // A picture under the author's file name, and a VML shape with its text alternative.
         "<w:p><w:r><w:drawing><wp:inline><wp:extent cx=\"914400\" cy=\"914400\"/>"
         "<wp:docPr id=\"1\" name=\"Zebulon picture\"/><a:graphic><a:graphicData><pic:pic><pic:nvPicPr>"
         "<pic:cNvPr id=\"1\" name=\"Zebulon.png\"/></pic:nvPicPr><pic:blipFill><a:blip r:embed=\"img\"/></pic:blipFill>"
         "</pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p>"
         "<w:p><w:r><w:pict><v:shape alt=\"Zebulon shape\" style=\"width:10pt;height:10pt\"/></w:pict></w:r>"
         "<w:r><w:t>After the shape.</w:t></w:r></w:p>"
         "</w:body></w:document>";
}

std::string manuscript() {
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  const std::string package_rel = "http://schemas.openxmlformats.org/package/2006/relationships/";
  return docxtest::zip_of({
      {"[Content_Types].xml",
       "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
       "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
       "<Override PartName=\"/word/media/Zebulon.png\" ContentType=\"image/png\"/></Types>"},
      {"_rels/.rels",
       "<Relationships xmlns=\"" + package_rel + "\"><Relationship Id=\"r1\" Type=\"" + rel +
           "officeDocument\" Target=\"word/document.xml\"/><Relationship Id=\"r2\" Type=\"" + rel +
           "extended-properties\" Target=\"docProps/app.xml\"/><Relationship Id=\"r3\" Type=\"" + rel +
           "custom-properties\" Target=\"docProps/custom.xml\"/><Relationship Id=\"r4\" Type=\"" + package_rel +
           "metadata/thumbnail\" Target=\"docProps/thumbnail.jpeg\"/></Relationships>"},
      {"word/document.xml", document_part()},
      {"word/_rels/document.xml.rels",
       "<Relationships xmlns=\"" + package_rel + "\"><Relationship Id=\"img\" Type=\"" + rel +
           "image\" Target=\"media/Zebulon.png\"/><Relationship Id=\"set\" Type=\"" + rel +
           "settings\" Target=\"settings.xml\"/><Relationship Id=\"g\" Type=\"" + rel +
           "glossaryDocument\" Target=\"glossary/document.xml\"/></Relationships>"},
      {"word/settings.xml", "<w:settings " + kW +
                                "><w:zoom w:percent=\"100\"/><w:docVars><w:docVar w:name=\"Zebulon\" "
                                "w:val=\"Zebulon value\"/></w:docVars></w:settings>"},
      {"word/glossary/document.xml",
       "<w:glossaryDocument " + kW +
           "><w:docParts><w:docPart><w:docPartPr><w:name w:val=\"Zebulon block\"/><w:category><w:name "
           "w:val=\"Zebulon category\"/></w:category><w:description w:val=\"Zebulon description\"/></w:docPartPr>"
           "<w:docPartBody><w:p/></w:docPartBody></w:docPart></w:docParts></w:glossaryDocument>"},
      {"word/media/Zebulon.png", mdtest::png_bytes(4, 3)},
      {"docProps/app.xml",
       "<Properties><Template>Zebulon.dotm</Template><HyperlinkBase>https://zebulon.example/</HyperlinkBase>"
       "<Application>Microsoft Office Word</Application></Properties>"},
      {"docProps/custom.xml",
       "<Properties xmlns:vt=\"vt\"><property fmtid=\"{D5CDD505-2E9C-101B-9397-08002B2CF9AE}\" pid=\"2\" "
       "name=\"Zebulon property\"><vt:lpwstr>Zebulon value</vt:lpwstr></property></Properties>"},
      // A thumbnail cut short: no placeholder can be made of it.
      {"docProps/thumbnail.jpeg", mdtest::jpeg_bytes()},
  });
}

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// The archive with the entry of that name (as listed) replaced.
std::string with_entry(const std::string& archive, std::string_view name, const std::string& data) {
  auto reader = base::zip::Reader::from_bytes(archive);
  std::vector<std::pair<std::string, std::string>> entries;
  for (std::size_t i = 0; i < reader->entries().size(); ++i) {
    const std::string& n = reader->entries()[i].name;
    entries.emplace_back(n, n == name ? data : reader->read(i, 1 << 20).value());
  }
  return docxtest::zip_of(entries);
}

std::string entry(const std::string& archive, std::string_view name) {
  auto reader = base::zip::Reader::from_bytes(archive);
  for (std::size_t i = 0; i < reader->entries().size(); ++i) {
    if (reader->entries()[i].name == name) return reader->read(i, 1 << 20).value();
  }
  return {};
}

TEST(ScrubDocxPlaces, NoMarkerSurvives) {
  const std::string source = manuscript();
  // The manuscript holds the marker in every place the copy must take it out of.
  auto copy = scramble_docx(source);
  ASSERT_TRUE(copy) << copy.error().text();
  auto reader = base::zip::Reader::from_bytes(copy.value());
  ASSERT_TRUE(reader);
  std::vector<std::string> names;
  for (std::size_t i = 0; i < reader->entries().size(); ++i) {
    const std::string& name = reader->entries()[i].name;
    names.push_back(name);
    EXPECT_EQ(lower(name).find(kMarker), std::string::npos) << name;
    std::string data = lower(reader->read(i, 1 << 20).value());
    EXPECT_EQ(data.find(kMarker), std::string::npos) << name << ": " << data;
  }
  // The picture's new name is the one every reference to it uses; the cut thumbnail is empty.
  EXPECT_NE(std::find(names.begin(), names.end(), "word/media/picture6.png"), names.end());
  EXPECT_NE(entry(copy.value(), "word/_rels/document.xml.rels").find("Target=\"media/picture6.png\""), std::string::npos);
  EXPECT_NE(entry(copy.value(), "[Content_Types].xml").find("PartName=\"/word/media/picture6.png\""), std::string::npos);
  EXPECT_EQ(entry(copy.value(), "docProps/thumbnail.jpeg"), "");
  // What a reader of the structure needs stays: the switches of a field, the application.
  EXPECT_NE(entry(copy.value(), "word/document.xml").find("\\* MERGEFORMAT"), std::string::npos);
  EXPECT_NE(entry(copy.value(), "docProps/app.xml").find("Microsoft Office Word"), std::string::npos);

  // The copy reads as the manuscript does, and its check finds nothing left.
  Verification clean = verify_scrambled_copy_shapes(ManuscriptKind::Docx, source, "", copy.value(), {});
  EXPECT_TRUE(clean.same);
  EXPECT_EQ(clean.leaks, std::vector<std::string>{});

  // A copy that keeps one of the places as the manuscript has it is named by the check: a whole
  // part put back, one attribute put back in a part otherwise scrambled, the picture's name.
  std::string document = entry(copy.value(), "word/document.xml");
  const std::string docpr = "<wp:docPr id=\"1\" name=\"";
  const std::size_t at = document.find(docpr) + docpr.size();
  document.replace(at, document.find('"', at) - at, "Zebulon picture");
  const std::string picture = entry(copy.value(), "word/media/picture6.png");
  struct Case {
    std::string copy;
    std::vector<std::string> leaks;
  } cases[] = {
      {with_entry(copy.value(), "word/settings.xml", entry(source, "word/settings.xml")), {"word/settings.xml"}},
      {with_entry(copy.value(), "docProps/custom.xml", entry(source, "docProps/custom.xml")), {"docProps/custom.xml"}},
      {with_entry(copy.value(), "word/document.xml", document), {"word/document.xml"}},
      {docxtest::zip_of({{"word/document.xml", entry(copy.value(), "word/document.xml")},
                         {"word/media/Zebulon.png", picture}}),
       {"word/media/Zebulon.png"}},
  };
  for (const Case& c : cases) EXPECT_EQ(docx_copy_leaks(source, c.copy), c.leaks);
}

}  // namespace
}  // namespace marrowleaf::import
