// The bridge's states as the application sets them up, for the tool's calls (`mlf-dev call`,
// `mlf-dev serve`): a workspace with its autosave thread, the job thread, the data directory and
// the window's own log, whose tail the diagnostics and problem reports read.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "base/result.h"
#include "bridge/dispatch.h"
#include "shell_core/diagnostics.h"
#include "shell_core/log.h"
#include "shell_core/update.h"

namespace marrowleaf::dev {

class BridgeHost {
 public:
  // The job thread runs the system's engine; its "job" events go to `events` (none: dropped),
  // which must not wait and must outlive the host.
  explicit BridgeHost(std::optional<std::string> data_dir, desktop::EventSink events = nullptr);
  ~BridgeHost();
  bool ready() const { return failure_.empty(); }
  const std::string& failure() const { return failure_; }
  // One call; false from the dispatcher is "Command {} not found". The wait is bounded.
  Result<desktop::Answer, std::string> call(const std::string& name, model::json::Value args,
                                            std::chrono::seconds limit);
  desktop::OpenQueue& queue() { return queue_; }
  // Carries out a pending autosave request now (the workspace lock held), so that what the
  // last call changed is on disk before the next one.
  void flush_autosave();

 private:
  std::string failure_;
  desktop::Backend backend_;
  desktop::Store store_;
  desktop::OpenQueue queue_;
  // As the window registers them; no updater is configured here, so checks are gated off.
  shell::UpdateState updates_{shell::UpdateOptions{}};
  shell::DiagnosticsState diagnostics_;
  std::shared_ptr<shell::Log> log_;
  std::unique_ptr<desktop::Window> window_;
  desktop::States states_;
  std::unique_ptr<desktop::ThreadTaskRunner> runner_;
};

}  // namespace marrowleaf::dev
