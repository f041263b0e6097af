// Tests of the e-book's SVG pictures: what the rewriting keeps and leaves out, and the pictures
// it refuses.
#include "svg.h"

#include "epub/pictures.h"

#include <gtest/gtest.h>

#include <string>

namespace marrowleaf::epub {
namespace {

// Runs small SVG texts through ebook_svg and compares the written picture byte for byte, or the
// reason for a refusal. The first four tests are tables of cases, each with a name that appears in
// the failure message. Two of them also clean the result a second time and expect no change. The
// last test goes through ebook_pictures, where cleaning meets the choice of which pictures an
// export carries. Because whole strings are compared, a change in spacing, attribute order or the
// closing newline fails here as surely as a change in what is kept.
const std::string kNs = "xmlns=\"http://www.w3.org/2000/svg\"";
// The leading space lets this follow kNs or another attribute directly. The written root declares
// both namespaces whatever the input had, and a missing one goes after the attributes already
// there: in the first case below it follows the width, and in the last one the SVG namespace
// itself comes last.
const std::string kXlink = " xmlns:xlink=\"http://www.w3.org/1999/xlink\"";

TEST(EbookSvg, LeavesOutWhatIsUnsafeAndKeepsThePicture) {
  // An element that is left out goes with all it contains, as the script and foreignObject do,
  // while a refused attribute goes alone and its element stays. An image with an outside href thus
  // becomes an empty image element, not a gap.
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
       "<!-- made by hand --><svg xmlns=\"&ns;\"><text aria-label=\"&t;\">&t; &amp; &#x41;</text></svg>",
       "<svg " + kNs + kXlink + "><text aria-label=\"a &quot;b&quot;\">a \"b\" &amp; A</text></svg>\n"},
      {"references outside the picture",
       "<svg " + kNs + "><image href=\"http://evil.example/x.png\" width=\"1\"/><image xlink:href=\"pic.png\"/>"
                       "<image href=\" data:image/png;base64,AAAA\"/><image href=\"data:text/html,x\"/><use href=\"#r\"/>"
                       "<use xlink:href=\"other.svg#r\"/><rect id=\"r\" xml:base=\"http://e/\" fill=\"url(#g)\" "
                       "style=\"fill: url( 'http://e/x' )\" filter=\"URL(file:///f)\"/></svg>",
       "<svg " + kNs + kXlink + "><image width=\"1\"/><image/><image href=\"data:image/png;base64,AAAA\"/><image/>"
                                "<use href=\"#r\"/><use/><rect id=\"r\" fill=\"url(#g)\"/></svg>\n"},
      {"links keep the schemes the e-book's text links, and none to the picture's own parts",
       "<svg " + kNs + "><a href=\"javascript:alert(3)\">j</a><a xlink:href=\"HTTPS://example.org/a b\">w</a>"
                       "<a href=\"#top\">t</a><set attributeName=\"xlink:href\" to=\"javascript:x\"/>"
                       "<animate attributeName=\"opacity\" to=\"0\"/></svg>",
       "<svg " + kNs + kXlink + "><a>j</a><a xlink:href=\"https://example.org/a%20b\">w</a><a>t</a>"
                                "<animate attributeName=\"opacity\" to=\"0\"/></svg>\n"},
      {"style sheets that load nothing",
       "<svg " + kNs + "><style>@import url(http://e/s.css);</style><style><![CDATA[rect{fill:red}]]></style>"
                       "<style>g{fill:url(http://e/p)}</style><style>@IMPORT \"s.css\";</style>"
                       "<style>g{fill:u&#x72;l(http://e/p)}</style><style>a &gt; b{fill:&#x23;fff}</style>"
                       "<rect style=\"fill:\\75rl(http://e/p)\" fill=\"#ABC\"/></svg>",
       "<svg " + kNs + kXlink + "><style>rect { fill: red }\n</style><style>a &gt; b { fill: #fff }\n</style>"
                                "<rect fill=\"#ABC\"/></svg>\n"},
      {"well-formed where the tokenizer is lenient",
       "\n<svg width=\"1\" width=\"2\" xmlns:xlink=\"http://www.w3.org/1999/xlink\"><text font-family=\"x & y < z\">a & b > c</text>"
       "<![CDATA[<kept>]]></svg>\n trailing",
       "<svg width=\"1\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" " + kNs +
           "><text font-family=\"x &amp; y &lt; z\">a &amp; b &gt; c</text>&lt;kept&gt;</svg>\n"},
  };
  for (const auto& c : cases) {
    auto out = ebook_svg(c.in);
    // ASSERT ends the test here, since a refused picture has no text to compare below. The error
    // is read only when the check fails, which is when there is one. The comparison after it is an
    // EXPECT, so one wrong case does not hide the next.
    ASSERT_TRUE(out.ok()) << c.name << ": " << svg_refusal_text(out.error());
    EXPECT_EQ(*out, c.out) << c.name;
  }
}

// Pictures made to slip past a cleaner that judges raw text: every name and value is judged as
// a reader decodes it, and the picture written is a fixed point of the cleaning.
TEST(EbookSvg, JudgesWhatTheReaderDecodes) {
  // In each case the root comes out as this same tag, so the table lists only what stands inside
  // it. This also checks that handlers' namespaces and prefixes declared on the root are gone: the
  // ev declaration does not survive, and s:svg is written as plain svg.
  const std::string open = "<svg " + kNs + kXlink + ">";
  const struct {
    const char* name;
    // The inputs hide a name behind one layer of spelling or another. An XML reference turns
    // xlink&#58;href into xlink:href, an entity declared in the picture stands for href, and the
    // CSS escape in @\69mport yields @import. Each must be decoded before the name is judged; a
    // check on the raw characters would let all three through.
    std::string in;
    std::string body;  // what stands between the root's tags
  } cases[] = {
      {"an animated link through a character reference",
       "<svg " + kNs + "><a href=\"https://e.example/\"><set attributeName=\"xlink&#58;href\" to=\"javascript:alert(1)\"/>a</a></svg>",
       "<a href=\"https://e.example/\">a</a>"},
      {"an animated href spelt with a hexadecimal reference",
       "<svg " + kNs + "><a><animate attributeName=\"hr&#x65;f\" values=\"#a;javascript:alert(1)\"/></a></svg>",
       "<a></a>"},
      {"an entity of the internal subset standing for href",
       "<!DOCTYPE svg [<!ENTITY h \"href\">]><svg " + kNs + "><a><set attributeName=\"&h;\" to=\"javascript:x\"/></a></svg>",
       "<a></a>"},
      {"an animated handler", "<svg " + kNs + "><rect><set attributeName=\"onclick\" to=\"alert(1)\"/></rect></svg>",
       "<rect></rect>"},
      {"an animated outside load", "<svg " + kNs + "><image><set attributeName=\"href\" to=\"http://e/x.png\"/></image></svg>",
       "<image></image>"},
      {"an animation of a drawing value, kept with its safe values",
       "<svg " + kNs + "><rect><animate attributeName=\"fill\" values=\"url(#a);url(http://e/p)\" to=\"url(#b)\" "
                     "dur=\"1s\" onend=\"x()\"/></rect></svg>",
       "<rect><animate attributeName=\"fill\" to=\"url(#b)\" dur=\"1s\"/></rect>"},
      {"an at-rule behind a CSS escape", "<svg " + kNs + "><style>@\\69mport \"http://e/s.css\"; rect{fill:red}</style></svg>",
       "<style>rect { fill: red }\n</style>"},
      {"image-set in a style element",
       "<svg " + kNs + "><style>rect{fill:image-set(\"http://e/x.png\" 1x);stroke:blue}"
                     "g{fill:-webkit-image-set(url(http://e/y.png) 1x)}</style></svg>",
       "<style>rect { stroke: blue }\n</style>"},
      {"image-set and escapes in a style attribute",
       "<svg " + kNs + "><rect style=\"fill:image-set('http://e/x.png' 1x);st\\72oke:blue;"
                     "fill:-webkit-image-set(url(a.png) 1x);fill:u\\72l(http://e/p)\"/></svg>",
       "<rect style=\"stroke: blue\"/>"},
      {"at-rules with blocks, comments and nested rules",
       "<svg " + kNs + "><style>@font-face{src:url(http://e/f.woff)} @media print{rect{fill:red}} "
                     "/* c */ g /* d */ {fill:/* e */green} a{b{fill:red}} rect{behavior:url(x.htc);fill:#ABC}</style></svg>",
       "<style>g { fill: green }\nrect { fill: #ABC }\n</style>"},
      {"functions that load or run, in attributes",
       "<svg " + kNs + "><rect fill=\"var(--x)\" stroke=\"image(x.png)\" filter=\"url(&quot;#f&quot;)\" "
                     "clip-path=\"url(\\#c)\" transform=\"rotate(45) translate(1 2)\" mask=\"url( &#10;http://e/m)\"/></svg>",
       "<rect filter=\"url(&quot;#f&quot;)\" transform=\"rotate(45) translate(1 2)\"/>"},
      {"elements and attributes no static picture needs",
       "<svg " + kNs + " xmlns:ev=\"http://www.w3.org/2001/xml-events\"><SCRIPT>x</SCRIPT><Rect/>"
                     "<animateColor attributeName=\"fill\"/><cursor/><font/><metadata><x/></metadata>"
                     "<g ev:event=\"click\" xml:base=\"http://e/\" target=\"_top\" data-x=\"1\" id=\"g\"/></svg>",
       "<g id=\"g\"/>"},
      {"prefixes: the SVG one written plain, other vocabularies left out",
       "<s:svg xmlns:s=\"http://www.w3.org/2000/svg\" xmlns:h=\"http://www.w3.org/1999/xhtml\"><s:rect/>"
       "<h:a href=\"http://e/\">x</h:a><g xmlns=\"http://www.w3.org/1999/xhtml\"/></s:svg>",
       "<rect/><g/>"},
  };
  for (const auto& c : cases) {
    auto out = ebook_svg(c.in);
    ASSERT_TRUE(out.ok()) << c.name << ": " << svg_refusal_text(out.error());
    EXPECT_EQ(*out, open + c.body + "</svg>\n") << c.name;
    // Cleaning the output again must change nothing. A difference would mean that the first pass
    // wrote something the second reads in another way, for instance text that was decoded but not
    // escaped again.
    auto again = ebook_svg(*out);
    ASSERT_TRUE(again.ok()) << c.name;
    EXPECT_EQ(*again, *out) << c.name;
  }
}

// What the validator refuses in ARIA attributes and ids: only the ARIA attributes every element
// may carry, with the words each allows; ids that are XML names without colons, each given once,
// others renamed with every reference to them (references may come first).
TEST(EbookSvg, KeepsAriaAttributesAndIdsTheValidatorTakes) {
  const std::string open = "<svg " + kNs + kXlink + ">";
  const struct {
    const char* name;
    // A list attribute stands or falls as a whole: "copy fly" loses aria-dropeffect because of one
    // unknown word, and "text text" loses aria-relevant because of the repeat. Accepted lists are
    // joined with single spaces, so "t  d" becomes "t d", but aria-label is free text and keeps
    // its blanks.
    std::string in;    // what stands between the root's tags
    // Characters that a name cannot hold become underscores, and a leading digit gets one in
    // front: "Layer 1" gives Layer_1 and "1st" gives _1st. If the result is an id already given,
    // even later in the picture, a number is added, so "a b" beside "a_b" becomes a_b_2. A
    // repeated id is dropped rather than renamed, and a reference to an id that is not there, such
    // as #other, stays as written.
    std::string body;  // what the e-book writes there
  } cases[] = {
      {"ARIA attributes of every element, their words as allowed",
       "<g aria-label=\" A  label \" aria-hidden=\" true\" aria-dropeffect=\"copy \t move\" "
       "aria-relevant=\"text additions\" aria-live=\"polite\" aria-labelledby=\"t  d\"/>",
       "<g aria-label=\" A  label \" aria-hidden=\"true\" aria-dropeffect=\"copy move\" "
       "aria-relevant=\"text additions\" aria-live=\"polite\" aria-labelledby=\"t d\"/>"},
      {"ARIA attributes no element here may carry, or words they do not allow",
       "<g aria-made-up=\"x\" aria-checked=\"true\" aria-hidden=\"maybe\" aria-live=\"polite assertive\" "
       "aria-dropeffect=\"copy fly\" aria-relevant=\"text text\" aria-details=\"a b\" aria-owns=\" \" aria-=\"x\"/>",
       "<g/>"},
      {"aria-relevant for everything", "<g aria-relevant=\"all\"/>", "<g aria-relevant=\"all\"/>"},
      {"an id with a space, and references to it",
       "<use href=\"#Layer 1\"/><g id=\"Layer 1\"/>", "<use href=\"#Layer_1\"/><g id=\"Layer_1\"/>"},
      {"ids that are no names, referenced before they stand",
       "<rect fill=\"url(#1st)\" style=\"stroke: url( '#1st' )\" clip-path=\"url(&quot;#a:b&quot;)\"/>"
       "<style>rect { fill: url(#1st) } g { fill: url(#other) }</style>"
       "<linearGradient id=\"1st\"/><clipPath id=\"a:b\"/><g aria-labelledby=\"a:b 1st x\"/>",
       "<rect fill=\"url(#_1st)\" style=\"stroke: url( '#_1st' )\" clip-path=\"url(&quot;#a_b&quot;)\"/>"
       "<style>rect { fill: url(#_1st) }\ng { fill: url(#other) }\n</style>"
       "<linearGradient id=\"_1st\"/><clipPath id=\"a_b\"/><g aria-labelledby=\"a_b _1st x\"/>"},
      {"a new name unlike every id given",
       "<g id=\"a b\"/><g id=\"a_b\"/><use href=\"#a b\"/><use href=\"#a_b\"/>",
       "<g id=\"a_b_2\"/><g id=\"a_b\"/><use href=\"#a_b_2\"/><use href=\"#a_b\"/>"},
      {"an id given twice, kept the first time as a reader finds it",
       "<g id=\"g\"/><rect id=\"g\"/><g id=\"x y\"/><g id=\"x y\"/>",
       "<g id=\"g\"/><rect/><g id=\"x_y\"/><g/>"},
      {"an id of white space alone", "<g id=\" \"/>", "<g/>"},
  };
  for (const auto& c : cases) {
    auto out = ebook_svg("<svg " + kNs + ">" + c.in + "</svg>");
    ASSERT_TRUE(out.ok()) << c.name << ": " << svg_refusal_text(out.error());
    EXPECT_EQ(*out, open + c.body + "</svg>\n") << c.name;
    // Here the second pass also shows that new names are stable: a_b_2 is already a valid, unique
    // name and must not be renamed again.
    auto again = ebook_svg(*out);
    ASSERT_TRUE(again.ok()) << c.name;
    EXPECT_EQ(*again, *out) << c.name;
  }
}

TEST(EbookSvg, RefusesWhatCannotBeMadeSafe) {
  // Each entity from b to j holds four references to the one before it. Nine such steps make &j;
  // stand for 4^9 = 262144 copies of "ha", or 524288 characters, from a few hundred characters of
  // input.
  std::string laughs = "<!DOCTYPE svg [<!ENTITY a \"ha\">";
  for (char n = 'b'; n <= 'j'; ++n) {
    const std::string prev(1, static_cast<char>(n - 1));
    laughs += "<!ENTITY " + std::string(1, n) + " \"&" + prev + ";&" + prev + ";&" + prev + ";&" + prev + ";\">";
  }
  laughs += "]><svg " + kNs + "><text>&j;</text></svg>";
  // The same growth without nesting: 200 references to one entity of 1000 characters expand to
  // 200000, though the text itself is only about 2000 long. A limit on nesting alone would not
  // catch this.
  std::string wide = "<!DOCTYPE svg [<!ENTITY k \"" + std::string(1000, 'k') + "\">]><svg " + kNs + "><text>";
  for (int i = 0; i < 200; ++i) wide += "&k;";
  wide += "</text></svg>";
  const struct {
    const char* name;
    std::string in;
    // The expected reason separates cases that look alike. A root left open is Damaged, but a
    // second root is NotSvg, as is an svg inside an HTML page or text with no element at all. An
    // undeclared entity counts under Entities, while &#0;, a reference to no character, is
    // Damaged. The byte E9 is NotUtf8 because the tag after it does not continue the sequence it
    // starts.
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
    // Stops before the error is read, as an accepted picture has none. The text is put in the
    // message only when the check fails, which is when there is text.
    ASSERT_FALSE(out.ok()) << c.name << ": " << *out;
    EXPECT_EQ(out.error(), c.why) << c.name;
  }
}

// The export leaves out pictures the print engine cannot read, except the cover; an SVG is
// judged as the e-book carries it (cleaned, once), and one that cannot be made safe is set aside
// for the e-book's finding.
TEST(EbookSvg, ExportJudgesAnSvgByWhatTheEbookCarries) {
  // Returning true marks a picture as one to leave out. The marker //e/ does not occur in the
  // namespace addresses, so it finds only what the assets below put there on purpose.
  const auto no_remote = [](const model::Asset& a) { return a.bytes.find("//e/") != std::string::npos; };
  const std::string remote = "<svg " + kNs + "><image href=\"http://e/x.png\"/></svg>";
  // Each asset tests one rule. The raw text of remote.svg holds the marker, but cleaning removes
  // that href, so it stays. unsafe.svg has no marker and is set aside for its undeclared entity
  // alone. bad.png and cover.png have the same bytes, and only being the book's cover keeps the
  // second. fine.png has no marker and stays.
  const std::vector<model::Asset> assets{
      {"remote.svg", "", remote, {}, {}, {}},
      {"unsafe.svg", "", "<svg " + kNs + " width=\"&w;\"/>", {}, {}, {}},
      {"bad.png", "", "\x89PNG\r\n\x1a\n//e/", {}, {}, {}},
      {"cover.png", "", "\x89PNG\r\n\x1a\n//e/", {}, {}, {}},
      {"fine.png", "", "\x89PNG\r\n\x1a\n", {}, {}, {}},
  };
  model::Book book;
  book.metadata.cover = "cover.png";
  const EbookPictures pictures = ebook_pictures(book, assets, no_remote);
  std::vector<std::string> kept;
  for (const EbookAsset& a : pictures.assets) kept.push_back(a.asset->id);
  // The kept pictures stand in the order in which they were given.
  EXPECT_EQ(kept, (std::vector<std::string>{"remote.svg", "cover.png", "fine.png"}));
  // The export must carry the cleaned text, not the asset's own bytes.
  EXPECT_EQ(pictures.assets[0].bytes, *ebook_svg(remote));
  // Exactly one entry: bad.png is left out without being listed here, since only a refused SVG is
  // reported this way. ASSERT also guards the indexing below.
  ASSERT_EQ(pictures.unsafe.size(), 1u);
  EXPECT_EQ(pictures.unsafe[0].asset_id, "unsafe.svg");
  EXPECT_EQ(pictures.unsafe[0].reason, svg_refusal_text(SvgRefusal::Entities));
}

}  // namespace
}  // namespace marrowleaf::epub
