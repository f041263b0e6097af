// Tests of the e-book's SVG pictures: what the rewriting keeps and leaves out, and the pictures
// it refuses.
#include "svg.h"

#include "epub/pictures.h"

#include <gtest/gtest.h>

#include <string>

namespace marrowleaf::epub {
namespace {

const std::string kNs = "xmlns=\"http://www.w3.org/2000/svg\"";
const std::string kXlink = " xmlns:xlink=\"http://www.w3.org/1999/xlink\"";

TEST(EbookSvg, LeavesOutWhatIsUnsafeAndKeepsThePicture) {
  const struct {
    const char* name;
    std::string in;
    std::string out;
  } cases[] = {
      {"scripts, handlers and foreign content",
       "<svg " + kNs + " onload=\"alert(1)\" width=\"10\"><script>alert(2)</script><g ONCLICK=\"x\">"
                       "<foreignObject><div xmlns=\"http://www.w3.org/1999/xhtml\"><b>html</b></div></foreignObject>"
                       "<handler type=\"application/ecmascript\">x()</handler><iframe src=\"http://e/\">x</iframe>"
                       "<rect src=\"http://e/x.png\" data=\"x\"/></g></svg>",
       "<svg " + kNs + " width=\"10\"" + kXlink + "><g><rect/></g></svg>\n"},
      {"declarations, instructions and comments; the subset's plain entities written out",
       "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<?xml-stylesheet href=\"http://e/s.css\"?>"
       "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" \"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\" ["
       "<!ENTITY ns \"http://www.w3.org/2000/svg\"><!ENTITY % p \"x\"><!ENTITY t 'a \"b\"'>]>"
       "<!-- made by hand --><svg xmlns=\"&ns;\"><text title=\"&t;\">&t; &amp; &#x41;</text></svg>",
       "<svg " + kNs + kXlink + "><text title=\"a &quot;b&quot;\">a \"b\" &amp; &#x41;</text></svg>\n"},
      {"references outside the picture",
       "<svg " + kNs + "><image href=\"http://evil.example/x.png\" width=\"1\"/><image xlink:href=\"pic.png\"/>"
                       "<image href=\" data:image/png;base64,AAAA\"/><image href=\"data:text/html,x\"/><use href=\"#r\"/>"
                       "<use xlink:href=\"other.svg#r\"/><rect id=\"r\" xml:base=\"http://e/\" fill=\"url(#g)\" "
                       "style=\"fill: url( 'http://e/x' )\" filter=\"URL(file:///f)\"/></svg>",
       "<svg " + kNs + kXlink + "><image width=\"1\"/><image/><image href=\"data:image/png;base64,AAAA\"/><image/>"
                                "<use href=\"#r\"/><use/><rect id=\"r\" fill=\"url(#g)\"/></svg>\n"},
      {"links keep the schemes the e-book's text links",
       "<svg " + kNs + "><a href=\"javascript:alert(3)\">j</a><a xlink:href=\"HTTPS://example.org/a b\">w</a>"
                       "<a href=\"#top\">t</a><set attributeName=\"xlink:href\" to=\"javascript:x\"/>"
                       "<animate attributeName=\"opacity\" to=\"0\"/></svg>",
       "<svg " + kNs + kXlink + "><a>j</a><a xlink:href=\"https://example.org/a%20b\">w</a><a href=\"#top\">t</a>"
                                "<animate attributeName=\"opacity\" to=\"0\"/></svg>\n"},
      {"style sheets that load nothing",
       "<svg " + kNs + "><style>@import url(http://e/s.css);</style><style><![CDATA[rect{fill:red}]]></style>"
                       "<style>g{fill:url(http://e/p)}</style><style>@IMPORT \"s.css\";</style>"
                       "<style>g{fill:u&#x72;l(http://e/p)}</style><style>a &gt; b{fill:&#x23;fff}</style>"
                       "<rect style=\"fill:\\75rl(http://e/p)\" fill=\"#ABC\"/></svg>",
       "<svg " + kNs + kXlink + "><style><![CDATA[rect{fill:red}]]></style><style>a &gt; b{fill:&#x23;fff}</style>"
                                "<rect fill=\"#ABC\"/></svg>\n"},
      {"well-formed where the tokenizer is lenient",
       "\n<svg width=\"1\" width=\"2\" xmlns:xlink=\"http://www.w3.org/1999/xlink\"><text a=\"x & y < z\">a & b > c</text>"
       "<![CDATA[<kept>]]></svg>\n trailing",
       "<svg width=\"1\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" " + kNs +
           "><text a=\"x &amp; y &lt; z\">a &amp; b &gt; c</text><![CDATA[<kept>]]></svg>\n"},
  };
  for (const auto& c : cases) {
    auto out = ebook_svg(c.in);
    ASSERT_TRUE(out.ok()) << c.name << ": " << svg_refusal_text(out.error());
    EXPECT_EQ(*out, c.out) << c.name;
  }
}

TEST(EbookSvg, RefusesWhatCannotBeMadeSafe) {
  std::string laughs = "<!DOCTYPE svg [<!ENTITY a \"ha\">";
  for (char n = 'b'; n <= 'j'; ++n) {
    const std::string prev(1, static_cast<char>(n - 1));
    laughs += "<!ENTITY " + std::string(1, n) + " \"&" + prev + ";&" + prev + ";&" + prev + ";&" + prev + ";\">";
  }
  laughs += "]><svg " + kNs + "><text>&j;</text></svg>";
  std::string wide = "<!DOCTYPE svg [<!ENTITY k \"" + std::string(1000, 'k') + "\">]><svg " + kNs + "><text>";
  for (int i = 0; i < 200; ++i) wide += "&k;";
  wide += "</text></svg>";
  const struct {
    const char* name;
    std::string in;
    SvgRefusal why;
  } cases[] = {
      {"entities made of entities", laughs, SvgRefusal::Entities},
      {"an external entity", "<!DOCTYPE svg [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><svg " + kNs + ">&x;</svg>",
       SvgRefusal::Entities},
      {"an undeclared entity in a value", "<svg " + kNs + " width=\"&w;\"/>", SvgRefusal::Entities},
      {"entities beyond the picture's size", wide, SvgRefusal::Entities},
      {"not UTF-8", "<svg " + kNs + "><text>\xE9</text></svg>", SvgRefusal::NotUtf8},
      {"damaged XML", "<svg " + kNs + "><rect</svg>", SvgRefusal::Damaged},
      {"an unclosed root", "<svg " + kNs + "><g/>", SvgRefusal::Damaged},
      {"a character reference to no character", "<svg " + kNs + ">&#0;</svg>", SvgRefusal::Damaged},
      {"an HTML page", "<html><body><svg " + kNs + "/></body></html>", SvgRefusal::NotSvg},
      {"two roots", "<svg " + kNs + "/><svg " + kNs + "/>", SvgRefusal::NotSvg},
      {"another namespace", "<svg xmlns=\"http://www.w3.org/1999/xhtml\"/>", SvgRefusal::NotSvg},
      {"nothing", "<!-- <svg> -->", SvgRefusal::NotSvg},
  };
  for (const auto& c : cases) {
    auto out = ebook_svg(c.in);
    ASSERT_FALSE(out.ok()) << c.name << ": " << *out;
    EXPECT_EQ(out.error(), c.why) << c.name;
  }
}

// The export leaves out pictures the print engine cannot read; an SVG is judged as the e-book
// carries it, and one that cannot be made safe stays for the e-book's finding.
TEST(EbookSvg, ExportJudgesAnSvgByWhatTheEbookCarries) {
  const auto no_remote = [](const model::Asset& a) { return a.bytes.find("//e/") != std::string::npos; };
  const struct {
    const char* name;
    std::string bytes;
    bool drops;
  } cases[] = {
      {"an SVG readable once its remote picture is left out",
       "<svg " + kNs + "><image href=\"http://e/x.png\"/></svg>", false},
      {"an SVG that cannot be made safe", "<svg " + kNs + " width=\"&w;\"/>", false},
      {"a raster picture the engine cannot read", "\x89PNG\r\n\x1a\n//e/", true},
      {"a raster picture it reads", "\x89PNG\r\n\x1a\n", false},
  };
  for (const auto& c : cases) {
    const model::Asset asset{"p", "", c.bytes, {}, {}, {}};
    EXPECT_EQ(ebook_drops_picture(model::Book{}, asset, no_remote), c.drops) << c.name;
  }
}

}  // namespace
}  // namespace marrowleaf::epub
