// The autosave benchmark's book: a generated 300-page novel (about 600,000 characters in 30
// chapters) with 50 MB of pictures (25 stored JPEG-like and PNG-like files of 2 MB), and the
// shell helpers that time zip and unzip beside the writers.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

#include "model/project.h"

namespace marrowleaf::bench {

inline model::ProjectFile generated_novel() {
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
    const std::string head = jpeg ? std::string("\xFF\xD8\xFF\xE0", 4) : std::string("\x89PNG\r\n\x1a\n", 8);
    bytes.replace(0, head.size(), head);
    p.assets.push_back(model::Asset{"picture-" + std::to_string(i) + (jpeg ? ".jpg" : ".png"),
                                    jpeg ? "image/jpeg" : "image/png", std::move(bytes), {}, {}, {}});
  }
  return p;
}

// Runs a shell command; a failure ends the benchmark.
inline void run(const std::string& command) {
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "failed: %s\n", command.c_str());
    std::exit(1);
  }
}

// The project's entries as plain files under `files` (meta.json, book.json, assets/), for zip.
inline void write_project_files(const model::ProjectFile& project, const std::string& files,
                                const std::string& modified) {
  run("mkdir -p '" + files + "/assets'");
  std::ofstream(files + "/meta.json", std::ios::binary) << model::meta_to_json(project.meta, modified);
  std::ofstream(files + "/book.json", std::ios::binary) << *model::book_to_json(project.book);
  for (const auto& a : project.assets) std::ofstream(files + "/assets/" + a.id, std::ios::binary) << a.bytes;
}

}  // namespace marrowleaf::bench
