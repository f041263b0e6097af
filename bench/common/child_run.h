// Runs a benchmark's work in a child process of its own, so that its peak memory is its alone.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

namespace marrowleaf::bench {

struct ChildRun {
  bool started = false;  // the child could be made and waited for
  bool ok = false;       // and it exited with 0
  double seconds = 0;
  double megabytes = 0;  // its peak resident memory
};

// `work` runs in the child and answers its exit status.
template <typename F>
ChildRun run_in_child(F&& work) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) _exit(work());
  int code = 0;
  rusage usage{};
  ChildRun run;
  if (child < 0 || wait4(child, &code, 0, &usage) != child) return run;
  run.started = true;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.ok = WIFEXITED(code) && WEXITSTATUS(code) == 0;
  run.megabytes = static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in kilobytes
  return run;
}

}  // namespace marrowleaf::bench
