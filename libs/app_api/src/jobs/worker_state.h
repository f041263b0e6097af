// What the job thread keeps between jobs (no lock: it is the thread's alone), and the job steps
// the thread runs.
#pragma once

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "app_api/jobs.h"

namespace marrowleaf::app {

inline constexpr std::size_t kCompiledDocuments = 2;
inline constexpr std::size_t kAssumedBooks = 4;

struct WorkerState {
  std::shared_ptr<JobQueue> queue;
  std::shared_ptr<JobEngine> engine;
  // Per book (its `BookSnapshot::book_key`), from its last full or quick typesetting: the page
  // count and the words kept whole at page ends, the starting point of the book's next run.
  // Most recently used first, at most kAssumedBooks.
  std::vector<std::pair<std::uint64_t, typeset::TypesetAssumption>> assumptions;
  // Most recently used first, at most kCompiledDocuments.
  std::vector<std::pair<DocumentId, std::shared_ptr<const TypesetOutput>>> compiled;
  std::vector<DocumentId> provisional_windows;
  model::IdentityCache identity;
};

using JobStatus = Status<JobError>;

void emit(WorkerState& state, std::uint64_t number, ProgressStep step);

// The compiled document under `id`, moved to the front; null when there is none.
std::shared_ptr<const TypesetOutput> find_compiled(WorkerState& state, DocumentId id);
// What the book's last full or quick run found (nothing for a book not typeset before).
typeset::TypesetAssumption assumption_for(const WorkerState& state, const BookSnapshot& snapshot);
// Remembers what a full or quick run of the book found for its next run to start from: its page
// count and the endings it kept whole, in place of what the book's runs found before.
void remember_assumption(WorkerState& state, const BookSnapshot& snapshot, const TypesetOutput& output);
// Keeps the front entry only, then puts (id, output) first.
void keep_compiled(WorkerState& state, DocumentId id, std::shared_ptr<const TypesetOutput> output);

Result<std::shared_ptr<const TypesetOutput>, TypesetError> typeset_for_job(
    WorkerState& state, std::uint64_t number, const BookSnapshot& snapshot,
    const model::PrintTarget& target, const typeset::TypesetOptions& options, DocumentId id);
JobStatus write_file_atomically(WorkerState& state, std::uint64_t number, const std::string& path,
                                const std::string& bytes);
// The e-book's pictures of the snapshot, made once for the job; they view the snapshot's.
epub::EbookPictures ebook_pictures(WorkerState& state, const BookSnapshot& snapshot);

JobStatus run_preflight_job(WorkerState& state, std::uint64_t number, const JobTask::Preflight& task,
                            const BookSnapshot& snapshot);
JobStatus run_pdf_export_job(WorkerState& state, std::uint64_t number, const JobTask::ExportPdf& task,
                             const BookSnapshot& snapshot);
JobStatus run_epub_export_job(WorkerState& state, std::uint64_t number, const JobTask::ExportEpub& task,
                              const BookSnapshot& snapshot);
JobStatus run_preview_job(WorkerState& state, std::uint64_t number, const JobTask::Preview& task,
                          const BookSnapshot& snapshot);

JobStatus run_job(WorkerState& state, const PendingJob& job);
void job_worker(WorkerState state);

// SipHash-1-3 ids of the provisional documents of a book state.
DocumentId quick_document_id(DocumentId id);
DocumentId window_document_id(DocumentId id, std::uint64_t first, std::uint64_t last, std::uint32_t page);

}  // namespace marrowleaf::app
