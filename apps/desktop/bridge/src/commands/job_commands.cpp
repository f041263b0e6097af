// The job commands take the book, the pictures and the print target under the workspace lock,
// let go of it, and only then submit, so that the work and the job queue's lock never meet the
// workspace lock. The page and summary fetches take the page cache's lock alone.
#include "job_commands.h"

#include <string>

#include "app_api/jobs.h"
#include "bridge/codecs/jobs_write.h"
#include "model/project.h"

namespace marrowleaf::desktop {

namespace {

namespace json = model::json;

struct Snapshot {
  app::BookSnapshot book;
  model::PrintTarget target;
};

Answer job_number(std::uint64_t job) { return Answer{Answer::Kind::Json, std::to_string(job), {}}; }

Answer overwrite_refused() {
  // The export would replace the book it was made from.
  json::Object error;
  error.emplace("code", app::error_code_wire(app::ErrorCode::WriteFailed));
  error.emplace("message", "the export would overwrite the open project; choose another file name");
  return Answer{Answer::Kind::Error, {}, json::Value(std::move(error))};
}

Answer no_job_thread() { return error_answer(app::AppError::internal("the job thread is not running")); }

// Under the workspace lock: nothing but two shared references and the print target. An
// export's path is checked against the project's own files in the same hold.
Result<Snapshot, Answer> take_snapshot(Backend& backend, const std::string* export_path = nullptr) {
  std::lock_guard lock(backend.mutex);
  const auto& project = backend.workspace.project;
  if (!project) return err(error_answer(app::AppError::NoProject{}));
  if (export_path != nullptr && app::is_project_file(backend.workspace, *export_path)) return err(overwrite_refused());
  return Snapshot{{project->book, project->pictures, project->book_key}, project->target};
}

Answer submit(Backend& backend, Result<Snapshot, Answer> snapshot,
              const std::function<app::JobTask(const model::PrintTarget&)>& task) {
  if (!snapshot) return std::move(snapshot).error();
  if (!backend.jobs) return no_job_thread();
  app::JobTask made = task(snapshot->target);
  return job_number(app::submit_job(*backend.jobs, std::move(snapshot->book), std::move(made)));
}

}  // namespace

Answer preview_render(Context& c) {
  Backend& backend = *c.states.backend;
  return submit(backend, take_snapshot(backend), [&](const model::PrintTarget& target) {
    return app::JobTask{app::JobTask::Preview{c.arg<std::vector<std::uint64_t>>("pages"), c.arg<float>("scale"), target}};
  });
}

Answer preflight(Context& c) {
  Backend& backend = *c.states.backend;
  return submit(backend, take_snapshot(backend),
                [](const model::PrintTarget& target) { return app::JobTask{app::JobTask::Preflight{target}}; });
}

Answer export_pdf(Context& c) {
  Backend& backend = *c.states.backend;
  const auto& path = c.arg<std::string>("path");
  return submit(backend, take_snapshot(backend, &path), [&](const model::PrintTarget& target) {
    return app::JobTask{app::JobTask::ExportPdf{path, target}};
  });
}

Answer export_epub(Context& c) {
  Backend& backend = *c.states.backend;
  const auto& path = c.arg<std::string>("path");
  auto snapshot = take_snapshot(backend, &path);
  // The time is taken once the workspace is free again.
  return submit(backend, std::move(snapshot), [&](const model::PrintTarget&) {
    return app::JobTask{app::JobTask::ExportEpub{path, model::utc_timestamp(), std::nullopt, c.arg<bool>("kindle")}};
  });
}

Answer preview_page(Context& c) {
  Backend& backend = *c.states.backend;
  if (!backend.jobs) return no_job_thread();
  auto page = app::cached_page(backend.jobs->queue()->page_cache, c.arg<std::uint64_t>("doc"),
                               c.arg<std::uint64_t>("index"), c.arg<float>("scale"));
  if (!page) return error_answer(app::AppError::PageNotCached{});
  return Answer{Answer::Kind::Bytes, app::preview_page_bytes(*page), {}};
}

Answer preview_summary(Context& c) {
  Backend& backend = *c.states.backend;
  if (!backend.jobs) return no_job_thread();
  auto& cache = backend.jobs->queue()->page_cache;
  std::shared_ptr<const app::PreviewSummary> summary;
  {
    std::lock_guard lock(cache.lock);
    summary = cache.current;
  }
  if (!summary) return null_answer();
  return json_answer([&](json::Writer& w) -> Status<std::string> {
    write_rendered_summary(w, summary.get());
    return ok_unit();
  });
}

}  // namespace marrowleaf::desktop
