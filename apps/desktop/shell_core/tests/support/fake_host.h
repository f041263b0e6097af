// A window system for tests: records what the shell asked of it.
#pragma once

#include <string>
#include <vector>

#include "shell_core/host.h"

namespace marrowleaf::shell::fakes {

class FakeHost final : public ShellHost {
 public:
  bool window = true;
  bool events_fail = false;
  bool focus_fails = false;
  std::vector<std::string> calls;  // "emit EVENT PAYLOAD", "unminimize", "focus", "destroy", "restart"

  bool emit(std::string_view event, std::string_view payload) override {
    if (events_fail) return false;
    calls.push_back("emit " + std::string(event) + " " + std::string(payload));
    return true;
  }
  bool find_window(std::string_view label) override { return window && label == kMainWindow; }
  bool unminimize(std::string_view) override {
    calls.push_back("unminimize");
    return window;
  }
  bool focus(std::string_view) override {
    calls.push_back("focus");
    return window && !focus_fails;
  }
  bool destroy(std::string_view) override {
    calls.push_back("destroy");
    return true;
  }
  void restart() override { calls.push_back("restart"); }
};

}  // namespace marrowleaf::shell::fakes
