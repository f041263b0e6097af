// bench-svg-clean: how long the e-book takes to make its pictures (each SVG cleaned once) from
// SVGs made to be slow to clean: a long run of bare "&" in a value and in text, many attributes
// on one element (distinct and repeated), a style sheet of unclosed blocks and a style
// attribute of many declarations. Each line gives the input's size, the best of three runs and
// the cleaned size (or "refused").
//
// bench-svg-clean
#include <cstdio>
#include <string>
#include <vector>

#include "epub/pictures.h"
#include "model/book.h"
#include "timing.h"

using namespace marrowleaf;

namespace {

std::string repeat(const std::string& text, int n) {
  std::string out;
  out.reserve(text.size() * static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) out += text;
  return out;
}

}  // namespace

int main() {
  const std::string open = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">";
  std::string distinct, repeated;
  for (int i = 0; i < 80'000; ++i) {
    distinct += " a" + std::to_string(i) + "=\"1\"";
    repeated += " fill=\"" + std::to_string(i) + "\"";
  }
  const struct {
    const char* name;
    std::string svg;
  } cases[] = {
      {"bare & in a value", open + "<rect fill=\"" + std::string(1'600'000, '&') + "\"/></svg>"},
      {"&a in a value", open + "<rect fill=\"" + repeat("&a", 800'000) + "\"/></svg>"},
      {"bare & in text", open + "<text>" + std::string(1'600'000, '&') + "</text></svg>"},
      {"80,000 attributes", open + "<rect" + distinct + "/></svg>"},
      {"80,000 repeated attributes", open + "<rect" + repeated + "/></svg>"},
      {"unclosed style blocks", open + "<style>" + repeat("a{", 400'000) + "</style></svg>"},
      {"many declarations", open + "<rect style=\"" + repeat("fill:u(x);stroke:red;", 80'000) + "\"/></svg>"},
  };
  const model::Book book;
  for (const auto& c : cases) {
    const std::vector<model::Asset> assets{{"p.svg", "image/svg+xml", c.svg, {}, {}, {}}};
    std::size_t cleaned = 0;
    bool refused = false;
    const double seconds = bench::best_seconds(3, [&] {
      const epub::EbookPictures pictures = epub::ebook_pictures(book, assets);
      refused = pictures.assets.empty();
      cleaned = refused ? 0 : pictures.assets[0].bytes.size();
    });
    std::printf("%-28s %9zu bytes  %8.3f s  %s\n", c.name, c.svg.size(), seconds,
                refused ? "refused" : (std::to_string(cleaned) + " bytes cleaned").c_str());
  }
  return 0;
}
