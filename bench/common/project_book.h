// The generated 300-page book (about 600,000 characters in 30 chapters) with 50 MB of
// pictures (25 stored JPEG-like and PNG-like files of 2 MB) that the project benchmarks use.
#pragma once

#include <random>
#include <string>

#include "model/project.h"

namespace marrowleaf::bench {

// Fills a project from one generator with a fixed seed: first the chapters, 100 paragraphs each,
// then the pictures. Both parts share the stream, so a change to the text also changes the picture
// bytes. The pictures carry only a real file signature in front of random data; they cannot be
// decoded.
inline model::ProjectFile make_project() {
  model::ProjectFile p;
  p.book.metadata.title = "A Generated Novel";
  p.book.metadata.authors = {"A. Writer"};
  p.book.metadata.lang = "en";
  p.meta.created_with = "Marrowleaf 0.2.0";
  std::mt19937_64 rng(7);
  const char* words[] = {"the", "river", "ran", "quiet", "under", "a", "sky", "of", "slate",
                         "and", "she", "walked", "on", "without", "looking", "back"};
  for (int c = 0; c < 30; ++c) {
    model::Section s;
    s.kind = model::SectionKind::Chapter;
    s.title = "Chapter " + std::to_string(c + 1);
    for (int para = 0; para < 100; ++para) {
      std::string text;
      // Stops at the first word that reaches 200 bytes; the longest word with its space is 8, so a
      // text has 200 to 207.
      while (text.size() < 200) {
        text += words[rng() % 16];
        text += ' ';
      }
      model::Block::Paragraph block;
      block.content.push_back(model::Inline(model::Inline::Text{text}));
      s.blocks.push_back(model::Block(block));
    }
    p.book.sections.push_back(std::move(s));
  }
  for (int i = 0; i < 25; ++i) {
    std::string bytes(2'000'000, '\0');
    for (auto& ch : bytes) ch = static_cast<char>(rng());
    const bool jpeg = i % 2 == 0;
    // The head overwrites as many bytes as it has, so the size stays at 2,000,000.
    const std::string head = jpeg ? std::string("\xFF\xD8\xFF\xE0", 4) : std::string("\x89PNG\r\n\x1a\n", 8);
    bytes.replace(0, head.size(), head);
    p.assets.push_back(model::Asset{"picture-" + std::to_string(i) + (jpeg ? ".jpg" : ".png"),
                                    jpeg ? "image/jpeg" : "image/png", std::move(bytes), {}, {}, {}});
  }
  return p;
}

}  // namespace marrowleaf::bench
