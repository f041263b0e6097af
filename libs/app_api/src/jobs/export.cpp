// The preflight and the two exports, the shared typesetting step with its two compiled
// documents, the atomic writer of exported files and the pictures given to the e-book.
#include <algorithm>
#include <filesystem>

#include "base/atomic_file.h"
#include "epub/pictures.h"
#include "typeset/design.h"
#include "typeset/render_log.h"
#include "worker_state.h"

namespace marrowleaf::app {

namespace {

JobError typeset_failure(TypesetError e) { return JobError{JobError::Typeset{std::move(e)}}; }

}  // namespace

// Sends a progress event straight to the sink, without asking whether the job has been superseded.
void emit(WorkerState& state, std::uint64_t number, ProgressStep step) {
  state.queue->sink(JobEvent{number, JobEvent::Progress{step}});
}

// A hit moves to the front and the others keep their order: finding B in [A, B] leaves [B, A]. The
// front is thus the document used last, which keep_compiled relies on when it decides what to
// drop.
std::shared_ptr<const TypesetOutput> find_compiled(WorkerState& state, DocumentId id) {
  auto it = std::find_if(state.compiled.begin(), state.compiled.end(), [&](const auto& e) { return e.first == id; });
  if (it == state.compiled.end()) return nullptr;
  std::rotate(state.compiled.begin(), it, it + 1);
  return state.compiled.front().second;
}

// What the last run of this book found, as a starting point for the next one. A book without an
// entry gets a default assumption.
typeset::TypesetAssumption assumption_for(const WorkerState& state, const BookSnapshot& snapshot) {
  for (const auto& [book, assumed] : state.assumptions) {
    if (book == snapshot.book_key) return assumed;
  }
  return {};
}

// Entries belong to a book and not to one state of it, so the old entry is removed before the new
// one goes in front. Beyond kAssumedBooks the oldest results fall off the end.
void remember_assumption(WorkerState& state, const BookSnapshot& snapshot, const TypesetOutput& output) {
  std::erase_if(state.assumptions, [&](const auto& entry) { return entry.first == snapshot.book_key; });
  typeset::TypesetAssumption found{output.page_count(), output.protected_endings, nullptr};
  state.assumptions.insert(state.assumptions.begin(), {snapshot.book_key, std::move(found)});
  if (state.assumptions.size() > kAssumedBooks) state.assumptions.resize(kAssumedBooks);
}

// Cuts the list to its front before inserting, so at most two documents are held: the new one and
// the one used last. It does not look for a duplicate, so call it only after find_compiled has
// missed.
void keep_compiled(WorkerState& state, DocumentId id, std::shared_ptr<const TypesetOutput> output) {
  if (state.compiled.size() > 1) state.compiled.resize(1);
  state.compiled.insert(state.compiled.begin(), {id, std::move(output)});
}

// The typesetting step behind the jobs. A document already held is returned at once, without a
// progress event; otherwise the engine runs, and only a successful result is remembered, both as
// an assumption for the book and as a document under its identity.
Result<std::shared_ptr<const TypesetOutput>, TypesetError> typeset_for_job(
    WorkerState& state, std::uint64_t number, const BookSnapshot& snapshot,
    const model::PrintTarget& target, const typeset::TypesetOptions& options, DocumentId id) {
  if (auto hit = find_compiled(state, id)) return hit;
  emit(state, number, ProgressStep::Typesetting);
  // The quick run of this very state, when there was one, holds the document of the full run's
  // first pass whenever their sources agree.
  std::shared_ptr<const TypesetOutput> quick;
  if (!options.preview_window) {
    const DocumentId qid = quick_document_id(id);
    // Searched by hand because find_compiled would move the quick document to the front, and the
    // lookup is not meant to change which document is dropped next.
    for (const auto& [doc, kept] : state.compiled) {
      if (doc == qid) quick = kept;
    }
  }
  auto output = state.engine->typeset(*snapshot.book, *snapshot.pictures, target, assumption_for(state, snapshot),
                                      options, std::move(quick));
  if (!output.ok()) return output;
  remember_assumption(state, snapshot, **output);
  keep_compiled(state, id, *output);
  return output;
}

// Last step of both exports. Success is reported to the sink with the size in bytes only once the
// file has been replaced; a failure comes back as a write error that carries the path.
JobStatus write_file_atomically(WorkerState& state, std::uint64_t number, const std::string& path,
                                const std::string& bytes) {
  emit(state, number, ProgressStep::Saving);
  const std::filesystem::path target(path);
  const std::filesystem::path name = target.filename();
  // Rejects paths such as "out/" or "out/..", which end without a file name, and paths with a NUL,
  // which the system calls would take as the end of the string.
  if (name.empty() || name == "." || name == ".." || base::has_nul(path)) {
    return err(JobError{JobError::Write{path, base::IoError::own("the path names no file")}});
  }
  // The write that saves use: through a link the file it names is replaced and the link stays;
  // a pipe or a device is refused rather than waited on. The file is made anew (0666 less the
  // umask), and a failed folder sync after the rename does not undo the export.
  base::AtomicOptions options;
  options.keep_mode = false;
  if (auto written = base::replace_file(path, bytes, std::move(options)); !written.ok()) {
    return err(JobError{JobError::Write{path, std::move(written).error()}});
  }
  state.queue->sink(JobEvent{number, JobEvent::Exported{path, bytes.size()}});
  return ok_unit();
}

// The preflight and the e-book export both get their pictures here, with the engine deciding which
// ones cannot be read, so the check looks at the same pictures the export uses.
epub::EbookPictures ebook_pictures(WorkerState& state, const BookSnapshot& snapshot) {
  const auto unreadable = [&](const model::Asset& p) { return state.engine->picture_unreadable(p); };
  return epub::ebook_pictures(*snapshot.book, *snapshot.pictures, unreadable);
}

// Typesets, writes the PDF in memory and checks it for print, then checks the e-book pictures.
// Nothing is saved; the outcome is a single event with both reports.
JobStatus run_preflight_job(WorkerState& state, std::uint64_t number, const JobTask::Preflight& task,
                            const BookSnapshot& snapshot) {
  const DocumentId id = model::document_identity(state.identity, snapshot.book, snapshot.pictures, task.target);
  auto output = typeset_for_job(state, number, snapshot, task.target, {}, id);
  if (!output.ok()) return err(typeset_failure(std::move(output).error()));
  {
    // If a newer preflight has arrived or the queue is closing, the job ends here without an error
    // and without a result, which saves writing the PDF. The inner scope releases the lock before
    // that slow part, so the queue is not blocked meanwhile.
    std::lock_guard guard(state.queue->lock);
    if (state.queue->shutdown || state.queue->latest_preflight != number) return ok_unit();
  }
  emit(state, number, ProgressStep::Pdf);
  auto pdf = state.engine->write_pdf(**output);
  if (!pdf.ok()) return err(typeset_failure(std::move(pdf).error()));
  emit(state, number, ProgressStep::Checking);
  auto print = state.engine->preflight_print(*snapshot.book, *snapshot.pictures, **output, *pdf);
  const auto pictures = ebook_pictures(state, snapshot);
  auto epub = state.engine->epub_preflight(*snapshot.book, pictures);
  // A newer preflight can also arrive during the checks, so the result goes through emit_if_latest
  // and not directly to the sink.
  emit_if_latest(*state.queue, number, TaskKind::Preflight,
                 JobEvent{number, JobEvent::Preflight{(*output)->page_count(), std::move(print), std::move(epub)}});
  return ok_unit();
}

JobStatus run_pdf_export_job(WorkerState& state, std::uint64_t number, const JobTask::ExportPdf& task,
                             const BookSnapshot& snapshot) {
  // Built from the same inputs as in the preflight, so an export after a preflight of the same
  // book and target finds the typeset document and goes straight to the PDF, provided it is still
  // held.
  const DocumentId id = model::document_identity(state.identity, snapshot.book, snapshot.pictures, task.target);
  auto output = typeset_for_job(state, number, snapshot, task.target, {}, id);
  if (!output.ok()) return err(typeset_failure(std::move(output).error()));
  emit(state, number, ProgressStep::Pdf);
  auto pdf = state.engine->write_pdf(**output);
  if (!pdf.ok()) return err(typeset_failure(std::move(pdf).error()));
  return write_file_atomically(state, number, task.path, *pdf);
}

// Needs no typeset document, so it leaves the compiled list and the assumptions alone.
JobStatus run_epub_export_job(WorkerState& state, std::uint64_t number, const JobTask::ExportEpub& task,
                              const BookSnapshot& snapshot) {
  emit(state, number, ProgressStep::Epub);
  // The engine builds the design-derived options itself; a broken built-in theme is a
  // typesetting failure like any other.
  if (auto design = typeset::resolve_design(snapshot.book->style); !design.ok()) {
    return err(typeset_failure(TypesetError{TypesetError::Kind::Render, typeset::theme_error(design.error()).log, 0, 0}));
  }
  const auto pictures = ebook_pictures(state, snapshot);
  auto bytes = state.engine->build_epub(*snapshot.book, pictures, EpubJobOptions{task.modified, task.identifier, task.kindle});
  if (!bytes.ok()) return err(JobError{JobError::Epub{std::move(bytes).error()}});
  return write_file_atomically(state, number, task.path, *bytes);
}

// Announces the job and hands it to the function for its kind. Progress and results go out as
// events on the way, while the returned status tells the caller whether the job failed.
JobStatus run_job(WorkerState& state, const PendingJob& job) {
  const TaskKind kind = job.task.kind();
  state.queue->sink(JobEvent{job.number, JobEvent::Started{kind}});
  return std::visit(
      [&](const auto& task) -> JobStatus {
        using T = std::decay_t<decltype(task)>;
        // The branches are chosen at compile time, one for each kind of task. A new kind needs its
        // own branch, since no return follows them.
        if constexpr (std::is_same_v<T, JobTask::Preview>) return run_preview_job(state, job.number, task, job.snapshot);
        if constexpr (std::is_same_v<T, JobTask::Preflight>) return run_preflight_job(state, job.number, task, job.snapshot);
        if constexpr (std::is_same_v<T, JobTask::ExportPdf>) return run_pdf_export_job(state, job.number, task, job.snapshot);
        if constexpr (std::is_same_v<T, JobTask::ExportEpub>) return run_epub_export_job(state, job.number, task, job.snapshot);
      },
      job.task.variant);
}

}  // namespace marrowleaf::app
