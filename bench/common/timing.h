// Timing helper shared by the benchmark programs.
#pragma once

#include <algorithm>
#include <chrono>

namespace marrowleaf::bench {

// The fastest of `rounds` runs of f, in seconds.
template <typename F>
double best_seconds(int rounds, F&& f) {
  double best = 1e30;
  for (int i = 0; i < rounds; ++i) {
    auto start = std::chrono::steady_clock::now();
    f();
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count());
  }
  return best;
}

}  // namespace marrowleaf::bench
