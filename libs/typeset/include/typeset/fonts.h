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

}  // namespace marrowleaf::typeset
