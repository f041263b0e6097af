// The e-book font table: Libertinus Serif from the engine's own files, then the program's own
// families, four faces each in the order regular, italic, bold, bold italic.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "typeset/fonts.h"

namespace marrowleaf::typeset {
namespace {

TEST(EbookFonts, TableOrderNamesAndFaces) {
  std::vector<std::string> expected;
  for (const char* stem : {"LibertinusSerif", "EBGaramond", "Literata", "SourceSerif4", "Alegreya"}) {
    const std::string ext = std::string(stem) == "LibertinusSerif" ? ".otf" : ".ttf";
    for (const char* face : {"-Regular", "-Italic", "-Bold", "-BoldItalic"}) expected.push_back(stem + std::string(face) + ext);
  }
  const auto& table = ebook_font_files();
  // The program's own files are copied in by install-deps; Libertinus Serif always ships.
  const bool own_fonts = !own_font_files().empty();
  ASSERT_EQ(table.size(), own_fonts ? 20u : 4u);
  for (std::size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(table[i].file_name, expected[i]);
    EXPECT_EQ(table[i].italic, i % 2 == 1) << expected[i];
    EXPECT_EQ(table[i].bold, i % 4 >= 2) << expected[i];
    EXPECT_FALSE(table[i].bytes.empty()) << expected[i];
  }
  EXPECT_EQ(table[0].family, "Libertinus Serif");
  EXPECT_EQ(table[0].bytes.substr(0, 4), "OTTO");
  for (const auto& f : table) EXPECT_NE(f.family, "Source Sans 3");
}

}  // namespace
}  // namespace marrowleaf::typeset
