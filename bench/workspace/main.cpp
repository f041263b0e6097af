// bench-workspace: the project services on a 300-page book with 50 MB of pictures and on the
// 150,000-word generated Markdown manuscript, each beside the bare library call it wraps in the
// same run: load_project / open_project, save_current_project / save_project,
// import_manuscript_file / import_file, and get_outline. Best of five runs each.
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "app_api/outline.h"
#include "app_api/project.h"
#include "import/manuscript.h"
#include "novel.h"
#include "project_book.h"
#include "timing.h"

using namespace marrowleaf;

int main() {
  char folder[] = "/tmp/bench-workspace-XXXXXX";
  if (mkdtemp(folder) == nullptr) return 1;
  const std::string dir = folder;
  const std::string project_path = dir + "/book.marrowleaf";
  const std::string bare_path = dir + "/bare.marrowleaf";
  const std::string md_path = dir + "/novel.md";
  std::ofstream(md_path, std::ios::binary) << bench::novel(150'000);
  model::ProjectFile project = bench::make_project();
  // Every picture named by the book, so that both saves write the same archive.
  for (const auto& asset : project.assets) {
    model::Block::Image image;
    image.asset = asset.id;
    project.book.sections[0].blocks.push_back(model::Block{image});
  }
  if (!model::save_project(project, project_path).ok()) return 1;

  app::Workspace ws;
  if (!model::open_project(project_path).ok() || !app::load_project(ws, project_path).ok() ||
      !app::save_current_project(ws).ok() || !app::import_manuscript_file(ws, md_path).ok() ||
      !app::load_project(ws, project_path).ok()) {
    std::fprintf(stderr, "a service failed\n");
    return 1;
  }
  const double open_bare = bench::best_seconds(5, [&] { (void)model::open_project(project_path); });
  const double open_service = bench::best_seconds(5, [&] { (void)app::load_project(ws, project_path); });
  std::printf("open_project %.1f ms, load_project %.1f ms: %.3f (target <= 1.05)\n", open_bare * 1e3,
              open_service * 1e3, open_service / open_bare);

  // Alternated, so that the disk's changing speed (other writers, syncs) weighs on both alike.
  double save_bare = 1e30, save_service = 1e30;
  for (int round = 0; round < 7; ++round) {
    save_bare = std::min(save_bare, bench::best_seconds(1, [&] { (void)model::save_project(project, bare_path); }));
    save_service = std::min(save_service, bench::best_seconds(1, [&] { (void)app::save_current_project(ws); }));
  }
  std::printf("save_project %.1f ms, save_current_project %.1f ms: %.3f (target <= 1.15)\n", save_bare * 1e3,
              save_service * 1e3, save_service / save_bare);

  const double import_bare = bench::best_seconds(5, [&] { (void)import::import_file(md_path); });
  const double import_service = bench::best_seconds(5, [&] { (void)app::import_manuscript_file(ws, md_path); });
  std::printf("import_file %.1f ms, import_manuscript_file %.1f ms: %.3f (target <= 1.05)\n", import_bare * 1e3,
              import_service * 1e3, import_service / import_bare);

  const double outline = bench::best_seconds(5, [&] { (void)app::get_outline(ws); });
  std::printf("get_outline of the 150,000-word book: %.3f ms (target < 5)\n", outline * 1e3);

  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return 0;
}
