// Stand-ins for the window's side of the bridge, for the tool, the tests, the fuzz targets and
// the benchmarks: a runner that runs each task at once on the calling thread (so a call has
// answered when invoke_handler returns), a log that keeps or drops its lines, a window that
// does nothing when closed, and a full set of states.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/dispatch.h"

namespace marrowleaf::desktop {

class InlineTaskRunner final : public TaskRunner {
 public:
  void spawn(std::function<void()> task) override { task(); }
};

class NullLog final : public Log {
 public:
  void write(LogLevel, std::string_view) override {}
};

// Keeps the messages, without level or time.
class MemoryLog final : public Log {
 public:
  void write(LogLevel, std::string_view message) override {
    std::lock_guard lock(mutex);
    lines.emplace_back(message);
  }
  std::mutex mutex;
  std::vector<std::string> lines;
};

class NullWindow final : public Window {
 public:
  void close() override {}
};

// Every registered state side by side, with `states` pointing at them.
template <typename LogType>
struct StateSet {
  Backend backend;
  Store store;
  LogType log;
  OpenQueue queue;
  Updates updates;
  Diagnostics diagnostics;
  States states{&backend, &store, &log, &queue, &updates, &diagnostics};
};

}  // namespace marrowleaf::desktop
