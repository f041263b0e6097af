// bench-autosave: what an edit pays to post an autosave request (reference counts and the meta)
// against a deep copy of the book and pictures; one autosave write against `zip -0 -q` of the
// same files; list_recovery_folder of 20 such files against `unzip -tqq` of them. Best of five.
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "app_api/autosave.h"
#include "app_api/recovery.h"
#include "autosave_book.h"
#include "timing.h"

using namespace marrowleaf;
using bench::run;

int main() {
  std::string dir = "/tmp/bench-autosave-XXXXXX";
  if (mkdtemp(dir.data()) == nullptr) return 1;
  const model::ProjectFile project = bench::generated_novel();
  const auto book = std::make_shared<const model::Book>(project.book);
  const auto pictures = std::make_shared<const std::vector<model::Asset>>(project.assets);

  // Posting: the thread waits (long delays) so only the post itself is measured.
  auto handle = app::start_autosave(std::nullopt, std::chrono::hours(1), std::chrono::hours(1), {});
  if (!handle.ok()) return 1;
  const std::string path = dir + "/novel.marrowleaf";
  constexpr int kPosts = 1000;
  const double post = bench::best_seconds(5, [&] {
    for (int i = 0; i < kPosts; ++i) {
      app::post_autosave_request(*handle, app::AutosaveRequest{app::AutosaveRequest::Write{
                                              {app::AutosaveTargetKind::SavedCopy, path},
                                              app::AutosaveSnapshot{project.meta, book, pictures}}});
    }
  }) / kPosts;
  app::cancel_autosave(*handle);
  const double copy = bench::best_seconds(5, [&] {
    model::ProjectFile deep{*book, *pictures, project.meta};
    if (deep.assets.empty()) std::exit(1);
  });

  // One write of the copy.
  const double write = bench::best_seconds(5, [&] {
    if (!model::save_autosave_copy(project, path).ok()) std::exit(1);
  });
  const std::string files = dir + "/files";
  bench::write_project_files(project, files, "2026-10-21T08:00:00Z");
  const double zip = bench::best_seconds(5, [&] {
    run("cd '" + files + "' && rm -f ../plain.zip && zip -0 -q -r ../plain.zip meta.json book.json assets");
  });

  // The Recovery list of 20 such files.
  const std::string recovery = dir + "/Recovery";
  run("mkdir -p '" + recovery + "'");
  for (int i = 0; i < 20; ++i) {
    run("cp '" + path + ".autosave' '" + recovery + "/untitled-" + std::to_string(i) + ".marrowleaf'");
  }
  std::size_t listed = 0;
  const double list = bench::best_seconds(5, [&] { listed = app::list_recovery_folder(recovery, std::nullopt).size(); });
  const double unzip = bench::best_seconds(5, [&] { run("cd '" + recovery + "' && for f in *.marrowleaf; do unzip -tqq \"$f\" >/dev/null; done"); });

  std::printf("post          %10.3f us   deep copy  %10.3f ms   ratio %.6f (at most 0.001)\n", post * 1e6, copy * 1e3,
              post / copy);
  std::printf("autosave write %9.1f ms   zip -0 -q  %10.1f ms   ratio %.2f (at most 1.2)\n", write * 1e3, zip * 1e3,
              write / zip);
  std::printf("list_recovery  %9.1f ms   unzip -tqq %10.1f ms   ratio %.2f (at most 1.2), %zu items\n", list * 1e3,
              unzip * 1e3, list / unzip, listed);
  run("rm -rf '" + dir + "'");
  return 0;
}
