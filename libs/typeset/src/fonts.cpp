// The table of the program's own font files over the embedded data (fonts/<folder>/<file>).
#include "typeset/fonts.h"

#include <deque>
#include <string>

#include "base/embed.h"
#include "embedded.h"
#include "vellar_engine.h"

namespace marrowleaf::typeset {
namespace {

// Lists the font files the program carries, in one table for its own use and one for e-books. Each
// table is built on the first call and then shared by reference for the rest of the run. Both
// combine families with styles into paths and keep those the embedded data holds; the e-book table
// also takes faces from the typesetting engine and gives every file a new name. The entries hold
// views, so the text behind them must outlive the tables.
struct Family {
  std::string_view name;
  std::string_view folder;
  std::string_view stem;
};

// The order matters: ebook_font_files leaves out the last family, so a new one that e-books should
// offer goes before it.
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
      // Looked up once for each family; without a licence file its fonts are still listed, with an
      // empty licence text.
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

namespace {

struct EbookFace {
  std::string_view style;   // the own file's style, e.g. "700Bold_Italic"
  std::string_view suffix;  // the e-book file name's, e.g. "BoldItalic"
  bool italic;
  bool bold;
};

constexpr EbookFace kEbookFaces[] = {{"400Regular", "Regular", false, false},
                                     {"400Regular_Italic", "Italic", true, false},
                                     {"700Bold", "Bold", false, true},
                                     {"700Bold_Italic", "BoldItalic", true, true}};

// A deque never moves the names it holds, so views into them stay valid.
std::string_view keep(std::deque<std::string>& names, std::string name) {
  names.push_back(std::move(name));
  return names.back();
}

}  // namespace

const std::vector<EbookFontFile>& ebook_font_files() {
  // Declared before the table because building the table fills it, and the table's views point
  // into it.
  static std::deque<std::string> names;
  static const std::vector<EbookFontFile> table = [] {
    std::vector<EbookFontFile> out;
    const VellarEngineFont* fonts = nullptr;
    const std::size_t count = vellar_engine_fonts(&fonts);
    for (const EbookFace& face : kEbookFaces) {
      for (std::size_t i = 0; i < count; ++i) {
        const VellarEngineFont& f = fonts[i];
        const std::string_view family(f.family.data, f.family.len);
        // Weights from 600 count as bold, but the last test admits only 400 and 700, so a semibold
        // of 600 is never taken for the bold face.
        if (family != "Libertinus Serif" || f.italic != face.italic || (f.weight >= 600) != face.bold ||
            (f.weight != 400 && f.weight != 700)) {
          continue;
        }
        out.push_back({"Libertinus Serif", keep(names, "LibertinusSerif-" + std::string(face.suffix) + ".otf"),
                       std::string_view(f.data.data, f.data.len), face.italic, face.bold});
        // The first match wins, which gives at most one engine file for each face.
        break;
      }
    }
    // Stops one short of the end, so Source Sans 3 is not offered for e-books.
    for (std::size_t k = 0; k + 1 < std::size(kFamilies); ++k) {
      const Family& family = kFamilies[k];
      for (const EbookFace& face : kEbookFaces) {
        // For example, "fonts/literata/Literata_700Bold_Italic.ttf" is offered as
        // "Literata-BoldItalic.ttf".
        const std::string path = "fonts/" + std::string(family.folder) + "/" + std::string(family.stem) + "_" +
                                 std::string(face.style) + ".ttf";
        if (const auto* file = embedded_file(path)) {
          out.push_back({family.name, keep(names, std::string(family.stem) + "-" + std::string(face.suffix) + ".ttf"),
                         file->text(), face.italic, face.bold});
        }
      }
    }
    return out;
  }();
  return table;
}

}  // namespace marrowleaf::typeset
