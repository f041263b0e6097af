// What one import may hold in memory: an amount in proportion to the input it has read, so
// that no manuscript inside the read limits, however it is made, can take the machine. Readers
// charge what they build; once the budget is spent they stop and the import is refused.
#pragma once

#include <cstdint>
#include <string>

namespace marrowleaf::import {

class ReadBudget {
 public:
  // Bytes a reader may build for any input at all, besides a share for each byte read. With
  // what the input itself, the reader's own passes and anything built after take besides, an
  // import stays within twenty times its input and 300 MB.
  static constexpr std::uint64_t kFixed = std::uint64_t{64} << 20;

  ReadBudget(std::uint64_t input_bytes, std::uint64_t per_input_byte, std::uint64_t fixed = kFixed)
      : input_(input_bytes), per_byte_(per_input_byte), fixed_(fixed) {}

  // What the book may hold of copies of one piece of the manuscript (a note, once for each of its
  // citations). Copies multiply what is typeset, not only what is held, so they get a quarter of
  // the share for each byte read and a small fixed share, not the one for any input at all.
  static constexpr std::uint64_t kCopiesFixed = std::uint64_t{1} << 20;

  // More input read on the way (a picture file).
  void add_input(std::uint64_t bytes) { input_ += bytes; }
  // Counts bytes about to be held; false from the charge that passes the limit on.
  bool charge(std::uint64_t bytes) {
    used_ += bytes;
    spent_ = spent_ || used_ > limit();
    return !spent_;
  }
  // Counts a copy about to be placed (besides what it costs in the budget itself); false from the
  // copy that passes the copies' limit on.
  bool charge_copy(std::uint64_t bytes) {
    copies_ += bytes;
    if (!spent_ && copies_ > copy_limit()) spent_ = copies_spent_ = true;
    return !spent_;
  }
  bool spent() const { return spent_; }
  std::uint64_t limit() const { return input_ * per_byte_ + fixed_; }
  std::uint64_t copy_limit() const { return input_ * per_byte_ / 4 + kCopiesFixed; }
  std::uint64_t input() const { return input_; }

  // Why the import is refused, naming the limit that was passed: "... would need more than 270 MiB
  // of memory, ...".
  std::string refusal() const;

 private:
  std::uint64_t input_;
  std::uint64_t per_byte_;
  std::uint64_t fixed_;
  std::uint64_t used_ = 0;
  std::uint64_t copies_ = 0;
  bool spent_ = false;
  bool copies_spent_ = false;  // the copies were what spent it
};

}  // namespace marrowleaf::import
