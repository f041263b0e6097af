// Case tables of the small pieces: escaping, link targets, chapter labels, picture names and
// corner styles, ornament names, labels and quotation styles.
#include <gtest/gtest.h>

#include "epub/chapter_label.h"
#include "epub/pictures.h"
#include "inline.h"
#include "support/epub_support.h"
#include "xhtml.h"

namespace marrowleaf::epub {
namespace {

// Runs the writer's small building blocks on fixed inputs, mostly as tables whose rows go through
// one function and are compared with the expected text. A null expectation in a row means that the
// function must give no result. EXPECT checks let later rows run after a mismatch, while ASSERT
// guards the spots where going on would read a missing value. Rows are independent, except in the
// picture registry test, where each registration changes the names left for the next one.
TEST(EpubWriter, Escaping) {
  struct Case {
    std::string input, text, attribute;
  };
  // Line ends are normalised before escaping, so "\r\n" gives one line feed in text and one space
  // in an attribute. Control characters other than tab and line ends, noncharacters and malformed
  // UTF-8 bytes vanish. U+FDD0 and U+FDEF are dropped, while their outer neighbours U+FDCF and
  // U+FDF0 stay, which pins both ends of that range. The explicit length 4 keeps the leading NUL
  // from ending the string.
  const Case cases[] = {
      {"a&b<c>d", "a&amp;b&lt;c&gt;d", "a&amp;b&lt;c&gt;d"},
      {"say \"hi\" 'x'", "say \"hi\" 'x'", "say &quot;hi&quot; 'x'"},
      {"a\tb\nc", "a\tb\nc", "a b c"},
      {"a\r\nb", "a\nb", "a b"},
      {std::string("\0\x01\x1f\x7f", 4) + "\xc2\x80\xc2\x9f" + "x", "x", "x"},
      {"\xef\xb7\x90\xef\xb7\xaf\xef\xbf\xbe\xef\xbf\xbf\xf0\x9f\xbf\xbe\xf4\x8f\xbf\xbf|", "|", "|"},
      {"\xef\xb7\x8f\xef\xb7\xb0\xc2\xa0\xef\xbf\xbd", "\xef\xb7\x8f\xef\xb7\xb0\xc2\xa0\xef\xbf\xbd",
       "\xef\xb7\x8f\xef\xb7\xb0\xc2\xa0\xef\xbf\xbd"},
      {"bad\xff\xc3", "bad", "bad"},
      {"\a", "", ""},
  };
  for (const Case& c : cases) {
    std::string text, attribute;
    // The last argument selects the attribute form, where double quotes are escaped and tabs and
    // line feeds become spaces. The function appends, so every row starts with new strings.
    append_escaped(text, c.input, false);
    append_escaped(attribute, c.input, true);
    EXPECT_EQ(text, c.text) << c.input;
    EXPECT_EQ(attribute, c.attribute) << c.input;
  }
}

TEST(EpubWriter, ElementsAndEmptyStack) {
  const model::Book book;
  const EpubOptions options;
  const DocumentContext context = make_context(book, options);
  const std::vector<model::Asset> none;
  PictureRegistry pictures(none);
  StyleRegistry styles;
  XhtmlWriter w(context, pictures, styles);
  // Nothing is open yet, so this call must leave the buffer untouched: the expected text starts
  // directly with the link.
  w.end_element();
  w.text_element("a", {{"href", "x\"y"}}, "<b>");
  w.empty("img", {{"alt", ""}});
  // The bell character is dropped by escaping, yet the paragraph still gets a start and an end
  // tag; only empty() writes the self-closing form.
  w.text_element("p", {}, "\a");
  EXPECT_EQ(w.buffer, "<a href=\"x&quot;y\">&lt;b&gt;</a><img alt=\"\"/><p></p>");
}

TEST(EpubInline, LinkTargets) {
  struct Case {
    const char* url;
    const char* target;  // nullptr: not a link
  };
  // Outer white space is trimmed and the scheme lower-cased, but the host keeps its case. A valid
  // escape such as %2f passes unchanged, while a stray percent sign becomes %25, so "%zz%4" gives
  // "%25zz%254". Only the first "#" starts a fragment; a second one is written as %23. An inner
  // tab, an underscore in the host or a host without a letter or digit refuses the link.
  const Case cases[] = {
      {"https://example.org/a b#c#d", "https://example.org/a%20b#c%23d"},
      {"  HTTP://Example.ORG  ", "http://Example.ORG"},
      {"https://host:8080/p?q=1&r=%2f#x", "https://host:8080/p?q=1&r=%2f#x"},
      {"https://h/%zz%4", "https://h/%25zz%254"},
      {"https://h/\xc3\xa4[x]\"", "https://h/%C3%A4%5Bx%5D%22"},
      {"https://h/a\tb", nullptr},
      {"https://", nullptr},
      {"https://-./", nullptr},
      {"https://a_b.org", nullptr},
      {"https:example.org", nullptr},
      {"ftp://example.org", nullptr},
      {"file:///etc/passwd", nullptr},
      {"example.org", nullptr},
      {"mailto:", nullptr},
      {"MailTo:ann writer@example.org", "mailto:ann%20writer@example.org"},
  };
  for (const Case& c : cases) {
    const auto target = link_target(c.url);
    // The unbraced else binds to the outer if because the GoogleTest macros block the ambiguity.
    // The "(none)" fallback turns a missing target into an ordinary mismatch.
    if (c.target == nullptr) EXPECT_FALSE(target) << c.url << " gave " << target.value_or("");
    else EXPECT_EQ(target.value_or("(none)"), c.target) << c.url;
  }
}

TEST(EpubLabels, ChapterLabels) {
  struct Case {
    std::uint8_t style;
    std::uint32_t number;
    const char* lang;
    bool untitled;
    const char* label;  // nullptr: none
  };
  // Style 1 spells out 1 to 999 and falls back to digits outside that range; style 3 does the same
  // for Roman numerals from 1 to 3999. Style 4 gives a label only to an untitled chapter, and the
  // unknown style 9 reads like style 0. German puts units before tens: 342 is Dreihundert,
  // zweiund, vierzigstes. French gets the English wording.
  const Case cases[] = {
      {1, 1, "en", false, "Chapter One"},      {1, 7, "en", false, "Chapter Seven"},
      {1, 12, "en", false, "Chapter Twelve"},  {1, 20, "en", false, "Chapter Twenty"},
      {1, 21, "en", false, "Chapter Twenty-One"}, {1, 40, "en", false, "Chapter Forty"},
      {1, 100, "en", false, "Chapter One Hundred"}, {1, 101, "en", false, "Chapter One Hundred One"},
      {1, 230, "en", false, "Chapter Two Hundred Thirty"},
      {1, 342, "en", false, "Chapter Three Hundred Forty-Two"},
      {1, 999, "en", false, "Chapter Nine Hundred Ninety-Nine"},
      {1, 1, "de", false, "Erstes Kapitel"},   {1, 7, "de", false, "Siebtes Kapitel"},
      {1, 12, "de", false, "Zw\u00f6lftes Kapitel"}, {1, 20, "de", false, "Zwanzigstes Kapitel"},
      {1, 21, "de", false, "Einundzwanzigstes Kapitel"}, {1, 40, "de", false, "Vierzigstes Kapitel"},
      {1, 100, "de", false, "Hundertstes Kapitel"}, {1, 101, "de", false, "Hunderterstes Kapitel"},
      {1, 230, "de", false, "Zweihundertdrei\u00dfigstes Kapitel"},
      {1, 342, "de", false, "Dreihundertzweiundvierzigstes Kapitel"},
      {1, 999, "de", false, "Neunhundertneunundneunzigstes Kapitel"},
      {1, 0, "en", false, "Chapter 0"},        {1, 1000, "de", false, "Kapitel 1000"},
      {0, 0, "en", false, "Chapter 0"},        {0, 12, "de", false, "Kapitel 12"},
      {2, 0, "en", false, "0"},                {3, 0, "en", false, "0"},
      {3, 4, "en", false, "IV"},               {3, 9, "en", false, "IX"},
      {3, 14, "en", false, "XIV"},             {3, 1000, "en", false, "M"},
      {3, 3999, "en", false, "MMMCMXCIX"},     {3, 4000, "en", false, "4000"},
      {4, 5, "en", false, nullptr},            {4, 0, "en", true, "0"},
      {4, 5, "en", true, "5"},                 {1, 3, "fr", false, "Chapter Three"},
      {9, 3, "en", false, "Chapter 3"},
  };
  for (const Case& c : cases) {
    const auto label = chapter_label_text(c.style, c.number, epub_labels(c.lang), c.lang, c.untitled);
    // The braces widen the style to int, since a std::uint8_t would be printed as a character.
    if (c.label == nullptr) EXPECT_FALSE(label) << int{c.style} << " " << c.number;
    else EXPECT_EQ(label.value_or("(none)"), c.label) << int{c.style} << " " << c.number << " " << c.lang;
  }
}

TEST(EpubRecords, OrnamentNamesLabelsAndQuotes) {
  EXPECT_EQ(parse_ornament("dinkus"), OrnamentKind::Dinkus);
  EXPECT_EQ(parse_ornament(""), OrnamentKind::Dinkus);
  // Matching is exact: a name outside the known set, like this capitalised singular, falls back to
  // the dinkus.
  EXPECT_EQ(parse_ornament("Fleuron"), OrnamentKind::Dinkus);
  EXPECT_EQ(parse_ornament("fleurons"), OrnamentKind::Fleurons);
  EXPECT_EQ(parse_ornament("image"), OrnamentKind::Image);
  // The language is recognised in any case and with either "-" or "_" before the region.
  for (const char* lang : {"de", "DE-at", "de_CH"}) {
    const DocumentContext c = make_context(testing::book_of({}, lang), EpubOptions{});
    EXPECT_EQ(c.labels->contents, "Inhalt") << lang;
    EXPECT_EQ(c.quotes, model::kQuotesGerman) << lang;
  }
  EpubOptions guillemets;
  guillemets.guillemets = true;
  EXPECT_EQ(make_context(testing::book_of({}, "de"), guillemets).quotes, model::kQuotesGermanGuillemets);
  // The guillemets option is still on here, which shows that it changes German quotation marks
  // only; other languages and malformed tags keep the default.
  for (const char* lang : {"fr", "en-US", "not a tag", ""}) {
    const DocumentContext c = make_context(testing::book_of({}, lang), guillemets);
    EXPECT_EQ(c.labels->untitled, "Untitled") << lang;
    EXPECT_EQ(c.quotes, model::kQuotesDefault) << lang;
  }
}

TEST(EpubPictures, RegistryNames) {
  const std::string png = testing::png(10, 10);
  // The TIFF literal ends at its NUL when joined to a string, so the first of the twenty zero
  // bytes supplies it again.
  const std::vector<model::Asset> assets{
      testing::asset("Photo.PNG", png),     testing::asset("photo.png", png),
      testing::asset("my pic.png", png),    testing::asset("other pic.png", png),
      testing::asset("noext", png),         testing::asset(".hidden.png", png),
      testing::asset("tiff.tif", "II*\0" + std::string(20, '\0')),
      testing::asset(std::string(256, 'a') + ".png", png), testing::asset("a.b.c.png", png)};
  PictureRegistry registry(assets);
  struct Case {
    std::string id;
    const char* href;  // nullptr: refused
  };
  // The order of rows matters. "photo.png" takes its name first, so "Photo.PNG", equal but for
  // case, becomes "Photo-2.png", and asking again for "photo.png" returns the earlier entry. Names
  // with a space, a leading dot or excessive length share the stem "image" and count up from
  // there. "noext" gets its extension from the picture's bytes.
  const Case cases[] = {
      {"photo.png", "images/photo.png"}, {"Photo.PNG", "images/Photo-2.png"}, {"photo.png", "images/photo.png"},
      {"my pic.png", "images/image.png"}, {"other pic.png", "images/image-2.png"}, {"noext", "images/noext.png"},
      {".hidden.png", "images/image-3.png"}, {"tiff.tif", nullptr}, {"absent.png", nullptr},
      {std::string(256, 'a') + ".png", "images/image-4.png"}, {"a.b.c.png", "images/a.b.c.png"},
  };
  for (const Case& c : cases) {
    const EpubPicture* p = registry.register_picture(c.id);
    if (c.href == nullptr) EXPECT_EQ(p, nullptr) << c.id;
    else EXPECT_EQ(p ? p->href : "(none)", c.href) << c.id;
  }
  // Eleven rows less one repeat and two refusals leave eight pictures. The assertion must stop the
  // test here, as index 7 is read below.
  ASSERT_EQ(registry.pictures().size(), 8u);
  // Manifest ids follow the order of registration, not that of the assets: "photo.png" is the
  // second asset but the first picture.
  EXPECT_EQ(registry.pictures()[0].manifest_id, "img1");
  EXPECT_EQ(registry.pictures()[0].asset_id, "photo.png");
  EXPECT_EQ(registry.pictures()[7].manifest_id, "img8");
}

TEST(EpubPictures, CornerStyles) {
  struct Case {
    std::uint8_t corners, radius;
    std::string bytes;
    const char* style;
  };
  // The frame header breaks off inside the height, so no size can be read.
  const std::string truncated_jpeg("\xff\xd8\xff\xc0\x00\x11\x08\x01", 8);
  // Style 1 measures the radius on the shorter side: 8% of 500 is 40 pixels, which is 4.00% of the
  // width 1000 and 8.00% of the height. Without a usable size it stays a plain percentage. Style 2
  // ignores the radius and crops only beyond 3:2, so 150 by 100 is left alone and 151 by 100 is
  // cropped.
  const Case cases[] = {
      {0, 8, testing::png(1000, 500), ""},
      {1, 8, testing::png(1000, 500), "border-radius: 4.00% / 8.00%"},
      {1, 8, testing::png(300, 700), "border-radius: 8.00% / 3.43%"},
      {1, 8, testing::png(0, 500), "border-radius: 8%"},
      {1, 8, testing::png(10, 10).substr(0, 20), "border-radius: 8%"},
      {1, 8, truncated_jpeg, "border-radius: 8%"},
      {1, 8, "<svg/>", "border-radius: 8%"},
      {2, 45, testing::png(100, 151), "border-radius: 50%; aspect-ratio: 2 / 3; object-fit: cover"},
      {2, 45, testing::png(151, 100), "border-radius: 50%; aspect-ratio: 3 / 2; object-fit: cover"},
      {2, 45, testing::png(150, 100), "border-radius: 50%"},
      {2, 45, testing::gif(10, 10), "border-radius: 50%"},
      {2, 45, testing::webp_lossless(300, 100), "border-radius: 50%; aspect-ratio: 3 / 2; object-fit: cover"},
      {2, 45, "x", "border-radius: 50%"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(corner_style(c.corners, c.radius, c.bytes), c.style) << int{c.corners} << " " << c.bytes.size();
  }
  // The reader has to skip the FF E0 segment by its length to reach the frame header, where height
  // 0x20 comes before width 0x40.
  const auto size = pixel_size(std::string("\xff\xd8\xff\xe0\x00\x04\x00\x00\xff\xc0\x00\x11\x08\x00\x20\x00\x40\x03", 18));
  ASSERT_TRUE(size);
  EXPECT_EQ(size->width, 64u);
  EXPECT_EQ(size->height, 32u);
}

}  // namespace
}  // namespace marrowleaf::epub
