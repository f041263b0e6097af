// Reading and changing the design settings of the open book.
#include "bodies.h"

#include "app_api/design.h"
#include "bridge/codecs/responses_write.h"

namespace marrowleaf::desktop {

// Reads and changes the open book's design settings under the workspace lock and writes the answer
// after unlocking. Reading refuses at once when no project is open; a change answers with whatever
// result apply_settings gives.
Answer settings_get(Context& c) {
  const auto settings = with_workspace(c, [](app::Workspace& ws) -> Result<app::Settings, app::AppError> {
    if (!ws.project) return err(app::AppError(app::AppError::NoProject{}));
    return app::get_settings(ws);
  });
  return result_answer(settings, write_settings);
}

Answer settings_set(Context& c) {
  const auto& change = c.arg<app::SettingsChange>("change");
  const auto result = with_workspace(c, [&](app::Workspace& ws) { return app::apply_settings(ws, change); });
  return result_answer(result, write_settings_response);
}

}  // namespace marrowleaf::desktop
