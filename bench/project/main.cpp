// bench-project: save_project and open_project on a generated 300-page book (about 600,000
// characters in 30 chapters) with 50 MB of pictures (25 stored JPEG-like and PNG-like files of
// 2 MB), timed beside `zip -0 -q` and `unzip -qq` of the same files. Best of five runs each.
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

#include "model/project.h"
#include "project_book.h"

using namespace marrowleaf;

namespace {

// Times saving and opening one project file, then zipping and unzipping the same content with the
// command-line tools, and prints the ratio of each pair. Everything happens in one temporary
// directory and the order matters: opening reads the file the last save left, and unzipping needs
// the archive that zipping made. Each measurement goes through best_ms, which starts from a huge
// value and keeps the shortest of five runs in milliseconds.
template <typename F>
double best_ms(F&& f) {
  double best = 1e300;
  for (int run = 0; run < 5; ++run) {
    const auto start = std::chrono::steady_clock::now();
    f();
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count());
  }
  return best;
}

// A nonzero status ends the whole benchmark, so a failed command is never timed as if it had
// worked.
void run(const std::string& command) {
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "failed: %s\n", command.c_str());
    std::exit(1);
  }
}

}  // namespace

int main() {
  // mkdtemp overwrites the six X's in place, so dir holds the real path afterwards.
  std::string dir = "/tmp/bench-project-XXXXXX";
  if (mkdtemp(dir.data()) == nullptr) return 1;
  model::ProjectFile project = bench::make_project();
  const std::string path = dir + "/novel.mlf";

  const double save = best_ms([&] {
    auto saved = model::save_project(project, path);
    if (!saved.ok()) {
      std::fprintf(stderr, "save failed: %s\n", saved.error().message().c_str());
      std::exit(1);
    }
  });
  std::size_t entries = 0;
  const double open = best_ms([&] {
    auto opened = model::open_project(path);
    if (!opened.ok()) {
      std::fprintf(stderr, "open failed: %s\n", opened.error().message().c_str());
      std::exit(1);
    }
    // The 2 stands for meta.json and book.json: 25 pictures give 27 entries.
    entries = opened->assets.size() + 2;
  });

  // The same files on disk, for zip and unzip.
  const std::string files = dir + "/files";
  run("mkdir -p '" + files + "/assets'");
  // Each temporary stream closes at the end of its statement, so the files are complete before zip
  // reads them.
  std::ofstream(files + "/meta.json", std::ios::binary)
      << model::meta_to_json(project.meta, *project.meta.modified);
  std::ofstream(files + "/book.json", std::ios::binary) << *model::book_to_json(project.book);
  for (const auto& a : project.assets) {
    std::ofstream(files + "/assets/" + a.id, std::ios::binary) << a.bytes;
  }
  const double zip = best_ms([&] {
    // zip would update an existing archive, so the old one goes first and each run builds it anew.
    run("cd '" + files + "' && rm -f ../plain.zip && zip -0 -q -r ../plain.zip meta.json book.json assets");
  });
  // Without removing out, a second run would meet existing files and unzip would ask about
  // overwriting them.
  const double unzip = best_ms([&] { run("cd '" + dir + "' && rm -rf out && unzip -qq -d out plain.zip"); });

  struct stat st;
  stat(path.c_str(), &st);
  std::printf("project: %zu entries, %.1f MB, book.json %zu bytes\n", entries, st.st_size / 1e6,
              model::book_to_json(project.book)->size());
  std::printf("save_project  %8.1f ms   zip -0 -q  %8.1f ms   ratio %.2f\n", save, zip, save / zip);
  std::printf("open_project  %8.1f ms   unzip -qq  %8.1f ms   ratio %.2f\n", open, unzip, open / unzip);
  run("rm -rf '" + dir + "'");
  return 0;
}
