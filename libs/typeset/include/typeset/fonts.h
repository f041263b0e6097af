// The program's own font files, embedded at build time with their licence texts: EB Garamond,
// Literata, Source Serif 4, Alegreya and Source Sans 3, each in regular, italic, semibold and
// bold with italics.
#pragma once

#include <string_view>
#include <vector>

namespace marrowleaf::typeset {

struct FontFile {
  std::string_view family;  // e.g. "EB Garamond"
  std::string_view path;    // embedded path, e.g. "fonts/eb-garamond/EBGaramond_400Regular.ttf"
  std::string_view bytes;
  std::string_view licence;  // the family's licence text (SIL Open Font License)
};

// The files in family order, then style order; files missing from the build are left out.
const std::vector<FontFile>& own_font_files();

// One face of the e-book font table: the file an e-book embeds for a text font.
struct EbookFontFile {
  std::string_view family;     // e.g. "Libertinus Serif"
  std::string_view file_name;  // e.g. "LibertinusSerif-BoldItalic.otf"
  std::string_view bytes;
  bool italic = false;
  bool bold = false;
};

// The e-book font table: Libertinus Serif (the engine's own files), EB Garamond, Literata,
// Source Serif 4 and Alegreya, four faces each in the order regular, italic, bold, bold italic.
// Faces whose files are missing from the build are left out.
const std::vector<EbookFontFile>& ebook_font_files();

}  // namespace marrowleaf::typeset
