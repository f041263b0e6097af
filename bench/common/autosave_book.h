// The autosave benchmark's book (the project benchmarks' 300-page novel with 50 MB of pictures)
// and the shell helpers that time zip and unzip beside the writers.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

#include "model/project.h"
#include "project_book.h"

namespace marrowleaf::bench {

// The project benchmarks' generated book (project_book.h).
inline model::ProjectFile generated_novel() { return make_project(); }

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
