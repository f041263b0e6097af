// A small deterministic random source for the benchmarks' generated books and manuscripts, so
// that every run measures the same input.
#pragma once

#include <cstddef>
#include <cstdint>

namespace marrowleaf::bench {

class XorShift {
 public:
  std::uint64_t next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return state_;
  }
  std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }

 private:
  std::uint64_t state_ = 0x9E3779B97F4A7C15ULL;
};

}  // namespace marrowleaf::bench
