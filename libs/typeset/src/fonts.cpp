// The table of the program's own font files over the embedded data (fonts/<folder>/<file>).
#include "typeset/fonts.h"

#include <string>

#include "base/embed.h"
#include "embedded.h"

namespace marrowleaf::typeset {
namespace {

struct Family {
  std::string_view name;
  std::string_view folder;
  std::string_view stem;
};

constexpr Family kFamilies[] = {
    {"EB Garamond", "eb-garamond", "EBGaramond"},
    {"Literata", "literata", "Literata"},
    {"Source Serif 4", "source-serif-4", "SourceSerif4"},
    {"Alegreya", "alegreya", "Alegreya"},
    {"Source Sans 3", "source-sans-3", "SourceSans3"},
};

// A family lacking a style (only Source Sans 3 ships light) is skipped for it.
constexpr std::string_view kStyles[] = {"300Light",   "400Regular",         "400Regular_Italic",
                                        "600SemiBold", "600SemiBold_Italic", "700Bold",
                                        "700Bold_Italic"};

}  // namespace

const std::vector<FontFile>& own_font_files() {
  static const std::vector<FontFile> files = [] {
    std::vector<FontFile> out;
    for (const auto& family : kFamilies) {
      const auto* licence = embedded_file("fonts/" + std::string(family.folder) + "/OFL.txt");
      for (auto style : kStyles) {
        std::string path = "fonts/" + std::string(family.folder) + "/" + std::string(family.stem) +
                           "_" + std::string(style) + ".ttf";
        if (const auto* file = embedded_file(path)) {
          out.push_back(FontFile{family.name, file->path, file->text(),
                                 licence ? licence->text() : std::string_view()});
        }
      }
    }
    return out;
  }();
  return files;
}

}  // namespace marrowleaf::typeset
