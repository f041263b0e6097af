// bench-edit: the edit services on the 150,000-word book of the generated Markdown manuscript:
// an edit-paragraph batch on an exclusive book, the first edit after a snapshot beside a deep
// copy of the book, undo and redo, the weight of a splice of all sections beside the book's
// compact JSON, and 1,000 merged keystrokes.
#include <cstdio>
#include <memory>
#include <string>

#include "app_api/edit.h"
#include "app_api/history.h"
#include "import/manuscript.h"
#include "model/identity.h"
#include "novel.h"
#include "timing.h"

using namespace marrowleaf;

namespace {

app::Op keystroke(std::size_t n) {
  return app::Op::EditParagraph{{3, 2}, {model::Inline::Text{"typed " + std::to_string(n)}}};
}

}  // namespace

int main() {
  auto outcome = import::read_markdown(bench::novel(150'000), {});
  if (!outcome) return 1;
  const model::Book book = outcome->book;
  app::Workspace ws;
  model::ProjectFile file;
  file.book = book;
  app::install_project(ws, std::nullopt, std::move(file), true);

  std::size_t n = 0;
  const double exclusive = bench::best_seconds(50, [&] { (void)app::apply_ops(ws, {keystroke(++n)}); });
  std::printf("edit-paragraph batch, exclusive book: %.4f ms (target <= 0.1)\n", exclusive * 1e3);

  double first_after_snapshot = 1e30;
  for (int i = 0; i < 5; ++i) {
    std::shared_ptr<const model::Book> held = ws.project->book;  // what a job or the autosave holds
    first_after_snapshot =
        std::min(first_after_snapshot, bench::best_seconds(1, [&] { (void)app::apply_ops(ws, {keystroke(++n)}); }));
  }
  const double deep_copy = bench::best_seconds(5, [&] { model::Book copy = *ws.project->book; (void)copy; });
  std::printf("first edit after a snapshot %.2f ms, deep copy %.2f ms: %.3f (target <= 1.2)\n",
              first_after_snapshot * 1e3, deep_copy * 1e3, first_after_snapshot / deep_copy);

  (void)app::apply_ops(ws, {app::Op::SetSectionTitle{1, std::string("t")}});
  const double undo = bench::best_seconds(1, [&] { (void)app::undo_redo(ws, true); });
  const double redo = bench::best_seconds(1, [&] { (void)app::undo_redo(ws, false); });
  std::printf("undo %.4f ms, redo %.4f ms (target <= 0.1)\n", undo * 1e3, redo * 1e3);

  std::vector<app::BookChange> splice;
  app::BookChange::SpliceSections all;
  for (std::size_t i = 0; i < book.sections.size(); ++i) all.items.emplace_back(i + 1, book.sections[i]);
  splice.push_back(std::move(all));
  const double weight = bench::best_seconds(5, [&] { (void)app::changes_weight(splice); });
  const double json = bench::best_seconds(5, [&] { (void)model::book_to_compact_json(book); });
  std::printf("entry weight of a splice of all sections %.2f ms, compact JSON %.2f ms: %.3f (target <= 0.5)\n",
              weight * 1e3, json * 1e3, weight / json);

  const double keystrokes = bench::best_seconds(3, [&] {
    for (int i = 0; i < 1000; ++i) (void)app::apply_ops(ws, {keystroke(++n)});
  });
  std::printf("1,000 merged keystrokes: %.2f ms (target <= 50), %zu undo steps\n", keystrokes * 1e3,
              ws.project->history.undo.size());
  return 0;
}
