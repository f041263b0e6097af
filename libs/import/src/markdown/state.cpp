// Line numbering of the Markdown reader.
#include "markdown/state.h"

namespace marrowleaf::import::markdown {

// Cuts text into views without their line endings; the text must outlive them. "a\r\n\nb" gives
// "a", an empty line and "b", and empty text gives no lines.
Lines split_lines(std::string_view text) {
  Lines lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t feed = text.find('\n', start);
    if (feed == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    std::size_t end = feed;
    if (end > start && text[end - 1] == '\r') --end;
    lines.push_back(text.substr(start, end - start));
    start = feed + 1;
  }
  return lines;
}

}  // namespace marrowleaf::import::markdown
