// The preview, preflight and export commands.
#pragma once

#include "../commands.h"

namespace marrowleaf::desktop {

Answer preview_render(Context& c);
Answer preview_page(Context& c);
Answer preview_summary(Context& c);
Answer preflight(Context& c);
Answer export_pdf(Context& c);
Answer export_epub(Context& c);

}  // namespace marrowleaf::desktop
