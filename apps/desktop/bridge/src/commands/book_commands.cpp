// Reading the book, its metadata, outline and sections, and carrying edits, undo and redo back.
// book_get takes only a second reference to the book under the lock and writes it afterwards.
#include "bodies.h"

#include "app_api/edit.h"
#include "app_api/findings.h"
#include "app_api/outline.h"
#include "bridge/codecs/responses_write.h"
#include "typeset/finding_json.h"

namespace marrowleaf::desktop {

Answer book_get(Context& c) {
  std::optional<Result<app::BookResponse, app::AppError>> book =
      with_workspace(c, [](app::Workspace& ws) { return app::get_book(ws); });
  Answer answer = result_answer(*book, write_book_response);
  // The reference is dropped under the lock: an edit that then finds the book unshared changes
  // it in place, and the lock orders this thread's reading before that.
  with_workspace(c, [&](app::Workspace&) { book.reset(); });
  return answer;
}

Answer book_apply(Context& c) {
  auto ops = c.arg<std::vector<app::Op>>("ops");
  auto result = with_workspace(c, [&](app::Workspace& ws) { return app::apply_ops(ws, std::move(ops)); });
  return result_answer(result, write_edit);
}

Answer undo(Context& c) {
  return result_answer(with_workspace(c, [](app::Workspace& ws) { return app::undo_redo(ws, true); }), write_edit);
}

Answer redo(Context& c) {
  return result_answer(with_workspace(c, [](app::Workspace& ws) { return app::undo_redo(ws, false); }), write_edit);
}

Answer metadata_get(Context& c) {
  struct Copy {
    std::uint64_t revision = 0;
    model::Metadata metadata;
  };
  const auto copy = with_workspace(c, [](app::Workspace& ws) -> Result<Copy, app::AppError> {
    if (!ws.project) return err(app::AppError(app::AppError::NoProject{}));
    return Copy{ws.project->revision, ws.project->book->metadata};
  });
  return result_answer(copy, [](model::json::Writer& w, const Copy& m) {
    return write_metadata_response(w, m.revision, m.metadata);
  });
}

Answer metadata_check(Context& c) {
  const auto findings = app::check_metadata(c.arg<model::Metadata>("metadata"));
  return json_answer([&](model::json::Writer& w) -> Status<std::string> {
    typeset::write_findings(w, findings);
    return ok_unit();
  });
}

Answer outline_get(Context& c) {
  return result_answer(with_workspace(c, [](app::Workspace& ws) { return app::get_outline(ws); }), write_outline);
}

Answer section_get(Context& c) {
  struct Copy {
    std::uint64_t revision = 0;
    std::uint64_t id = 0;
    model::Section section;
  };
  const std::uint64_t index = c.arg<std::uint64_t>("index");
  const auto copy = with_workspace(c, [&](app::Workspace& ws) -> Result<Copy, app::AppError> {
    if (!ws.project) return err(app::AppError(app::AppError::NoProject{}));
    const app::OpenProject& p = *ws.project;
    if (index >= p.book->sections.size() || index >= p.section_ids.size())
      return err(app::AppError(app::AppError::NoSuchSection{index}));
    return Copy{p.revision, p.section_ids[index], p.book->sections[index]};
  });
  return result_answer(copy, [](model::json::Writer& w, const Copy& s) {
    return write_section_response(w, s.revision, s.id, s.section);
  });
}

}  // namespace marrowleaf::desktop
