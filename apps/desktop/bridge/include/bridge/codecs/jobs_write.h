// The members that job events and the preview summary are made of. Each writer writes one
// member, its key and its value, into the object its caller is writing.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "app_api/error.h"
#include "app_api/jobs.h"
#include "app_api/page_cache.h"
#include "model/json_text.h"
#include "typeset/design.h"

namespace marrowleaf::desktop {

// 16 lower-case hexadecimal digits, leading zeros kept: what preview_page reads back.
std::string doc_id_text(app::DocumentId doc);

void write_job_id(model::json::Writer& w, std::uint64_t job);  // "job"
void write_doc_id(model::json::Writer& w, app::DocumentId doc);  // "doc"
void write_task(model::json::Writer& w, app::TaskKind task);  // "task"
void write_failure_code(model::json::Writer& w, app::ErrorCode code);  // "code"
// "outline": (section, first page) pairs as {"section","page"}.
void write_outline_pages(model::json::Writer& w, const std::vector<std::pair<std::uint64_t, std::uint64_t>>& pages);
void write_param_warnings(model::json::Writer& w, const std::vector<typeset::ParamWarning>& warnings);  // "warnings"
// "images": "dpi" and "note" are written as null when absent, never left out.
void write_picture_placements(model::json::Writer& w, const std::vector<app::PicturePlacement>& images);
// "doc", "page_count", "labels", "outline", "warnings", "images", in that order.
void write_summary_members(model::json::Writer& w, const app::PreviewSummary& summary);
// The summary as an object of its own, or null for none: the answer of preview_summary.
void write_rendered_summary(model::json::Writer& w, const app::PreviewSummary* summary);

}  // namespace marrowleaf::desktop
