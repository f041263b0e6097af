// The diagnostics and update commands: their bodies are the shell's, reached through the
// registered states; the bridge's own bases answer the interim error until the shell's exist.
#include "commands.h"

#include <fmt/format.h>

namespace marrowleaf::desktop {

namespace {

Answer not_built(std::string_view name) {
  return error_answer(app::AppError::internal(fmt::format("{} is not built yet", name)));
}

}  // namespace

Answer Updates::check(Store&, Log&, bool) { return not_built("app_check_update"); }
Answer Updates::download(Log&) { return not_built("app_download_update"); }
Answer Updates::install(Backend&, Log&) { return not_built("app_install_update"); }
Answer Diagnostics::get(Backend&, Log&, bool) { return not_built("diagnostics_get"); }
Answer Diagnostics::report(Backend&, Log&, bool) { return not_built("report_prepare"); }

Answer diagnostics_get(Context& c) {
  return c.states.diagnostics->get(*c.states.backend, *c.states.log, c.arg<bool>("source"));
}

Answer report_prepare(Context& c) {
  return c.states.diagnostics->report(*c.states.backend, *c.states.log, c.arg<bool>("scrambled"));
}

Answer app_check_update(Context& c) {
  return c.states.updates->check(*c.states.store, *c.states.log, c.arg<bool>("automatic"));
}

Answer app_download_update(Context& c) { return c.states.updates->download(*c.states.log); }

Answer app_install_update(Context& c) { return c.states.updates->install(*c.states.backend, *c.states.log); }

}  // namespace marrowleaf::desktop
