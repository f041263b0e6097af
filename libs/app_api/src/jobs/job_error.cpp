// Wire names of the job records, the texts of job errors and the failure of a failed event.
#include <cmath>

#include <fmt/format.h>

#include "app_api/jobs.h"
#include "base/number_format.h"

namespace marrowleaf::app {

// The enumerator's number picks the name, so the table must follow the order of the enum and grow
// with it; there is no range check. The same holds for the other tables in this file.
std::string_view task_kind_wire(TaskKind kind) {
  static constexpr std::string_view kNames[] = {"preview", "preflight", "export-pdf", "export-epub"};
  return kNames[static_cast<int>(kind)];
}

std::string_view progress_step_wire(ProgressStep step) {
  static constexpr std::string_view kNames[] = {"typesetting", "pages", "pdf", "checking", "epub", "saving"};
  return kNames[static_cast<int>(step)];
}

// Every reason other than Superseded reads as "shutdown".
std::string_view skip_reason_wire(SkipReason reason) {
  return reason == SkipReason::Superseded ? "superseded" : "shutdown";
}

std::string_view failure_kind_wire(FailureKind kind) {
  static constexpr std::string_view kNames[] = {"render", "request", "epub", "write", "internal"};
  return kNames[static_cast<int>(kind)];
}

// The log is held through a shared pointer, so copies of the error, and the failure event made
// from it, share one log. Page and scale have no meaning for this kind and are set to 0.
TypesetError TypesetError::render(typeset::RenderLog log) {
  return {Kind::Render, std::make_shared<const typeset::RenderLog>(std::move(log)), 0, 0};
}

std::pair<std::uint64_t, std::uint64_t> raster_size(const PageSizePt& page, float scale) {
  auto side = [&](double pt) {
    const double px = std::round(pt * static_cast<double>(scale));
    return px < 1 ? std::uint64_t{1} : static_cast<std::uint64_t>(px);
  };
  return {side(page.width), side(page.height)};
}

namespace {

// The values that are not finite are named here first, so only ordinary numbers reach the
// formatter.
std::string scale_text(float scale) {
  if (std::isnan(scale)) return "NaN";
  if (std::isinf(scale)) return scale > 0 ? "inf" : "-inf";
  std::string text = base::format_f32(scale);
  // Whole numbers read "2", not "2.0".
  if (text.size() > 2 && text.compare(text.size() - 2, 2, ".0") == 0) text.resize(text.size() - 2);
  return text;
}

ErrorCode io_code(const base::IoError& e) { return io_error_code(e, ErrorCode::WriteFailed); }

}  // namespace

// The alternatives are tried in turn, and the last line takes what remains to be a Spawn error;
// std::get would throw for anything else. Whatever is added to the variant needs its own test
// before that line.
std::string job_error_message(const JobError& error) {
  if (const auto* t = std::get_if<JobError::Typeset>(&error.variant)) {
    switch (t->error.kind) {
      case TypesetError::Kind::Render: return "could not render the book, please report this problem";
      case TypesetError::Kind::NoSuchPage: return fmt::format("page {} does not exist", t->error.page);
      case TypesetError::Kind::InvalidScale: return "cannot rasterize a page at scale " + scale_text(t->error.scale);
    }
  }
  if (const auto* e = std::get_if<JobError::Epub>(&error.variant)) return e->error.message;
  if (const auto* w = std::get_if<JobError::Write>(&error.variant)) {
    return fmt::format("could not write {}: {}", w->path, w->source.text());
  }
  return "could not start the job thread: " + std::get<JobError::Spawn>(error.variant).error.text();
}

// Turns an error into what a failed event carries: the same text as job_error_message, plus a kind
// and a code.
JobFailure job_error_event(const JobError& error) {
  JobFailure f;
  f.message = job_error_message(error);
  if (const auto* t = std::get_if<JobError::Typeset>(&error.variant)) {
    // Only a rendering failure carries a log. A page that does not exist or an unusable scale
    // comes from the request itself, so these are reported as request failures with the internal
    // code.
    if (t->error.kind == TypesetError::Kind::Render) {
      f.kind = FailureKind::Render;
      f.code = ErrorCode::RenderFailed;
      f.render_log = t->error.log;
    } else {
      f.kind = FailureKind::Request;
      f.code = ErrorCode::Internal;
    }
  } else if (const auto* e = std::get_if<JobError::Epub>(&error.variant)) {
    // A bad modification date or identifier was handed in with the task, so it counts as a request
    // failure. Only the Io kind derives its code from the underlying error; the others have fixed
    // codes.
    switch (e->error.kind) {
      case EpubError::Kind::InvalidModified:
      case EpubError::Kind::InvalidIdentifier:
        f.kind = FailureKind::Request;
        f.code = ErrorCode::Internal;
        break;
      case EpubError::Kind::Zip:
        f.kind = FailureKind::Epub;
        f.code = ErrorCode::WriteFailed;
        break;
      case EpubError::Kind::Io:
        f.kind = FailureKind::Epub;
        f.code = io_code(e->error.io);
        break;
      case EpubError::Kind::Other:
        f.kind = FailureKind::Internal;
        f.code = ErrorCode::Internal;
        break;
    }
  } else if (const auto* w = std::get_if<JobError::Write>(&error.variant)) {
    f.kind = FailureKind::Write;
    f.code = io_code(w->source);
  } else {
    // What is left is a job thread that could not be started.
    f.kind = FailureKind::Internal;
    f.code = ErrorCode::Internal;
  }
  return f;
}

}  // namespace marrowleaf::app
