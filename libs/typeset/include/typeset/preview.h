// The theme previews: the first page of a fixed sample chapter set in a theme on a 6 × 9 in
// page, as a 180 × 270 pixel PNG.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"
#include "model/book.h"
#include "typeset/render_log.h"

namespace marrowleaf::typeset {

inline constexpr std::uint32_t kPreviewWidth = 180;
inline constexpr std::uint32_t kPreviewHeight = 270;

// The sample chapter, with the theme chosen and the 6 × 9 in trim.
model::Book preview_book(std::string_view theme_id);

// Typesets the sample chapter in the theme now and returns the PNG bytes.
Result<std::string, RenderLog> render_theme_preview(std::string_view theme_id);

}  // namespace marrowleaf::typeset
