// SipHash-1-3 with a key of sixteen zero bytes: the hash behind document identities. Input may
// arrive in pieces of any size; the result equals that of the concatenated bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace marrowleaf::base {

class SipHash13 {
 public:
  SipHash13();
  void update(std::string_view bytes);
  // The hash of everything fed so far; the hasher is left unchanged and may be fed further.
  std::uint64_t finish() const;

 private:
  std::uint64_t v0_, v1_, v2_, v3_;
  std::uint64_t tail_ = 0;      // pending bytes (fewer than 8), least significant first
  std::size_t tail_size_ = 0;
  std::uint64_t length_ = 0;
};

std::uint64_t siphash13(std::string_view bytes);

}  // namespace marrowleaf::base
