// SipHash-1-3 (one compression round per 8-byte word, three finalisation rounds), zero key.
#include "base/siphash.h"

#include <bit>
#include <cstring>

namespace marrowleaf::base {

namespace {

// Hashes bytes to 64 bits, in one call or as a stream. SipHash13::update mixes each full 8-byte
// word into the four state words and keeps the zero to seven bytes left over in tail_ for the next
// call, so the way the input is cut into calls does not change the hash. SipHash13::finish works
// on a copy of the state, so more input may follow it.
inline std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

inline void sip_round(std::uint64_t& v0, std::uint64_t& v1, std::uint64_t& v2, std::uint64_t& v3) {
  v0 += v1; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32);
  v2 += v3; v3 = rotl(v3, 16); v3 ^= v2;
  v0 += v3; v3 = rotl(v3, 21); v3 ^= v0;
  v2 += v1; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32);
}

// memcpy allows an unaligned address, and the swap gives big-endian machines the same hash.
inline std::uint64_t load_le(const unsigned char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
  return w;
}

}  // namespace

// The key is zero, so k0 = k1 = 0 and the initial state is the bare constants.
SipHash13::SipHash13()
    : v0_(0x736f6d6570736575ULL), v1_(0x646f72616e646f6dULL), v2_(0x6c7967656e657261ULL),
      v3_(0x7465646279746573ULL) {}

void SipHash13::update(std::string_view bytes) {
  auto p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t n = bytes.size();
  length_ += n;
  auto compress = [this](std::uint64_t m) {
    v3_ ^= m;
    sip_round(v0_, v1_, v2_, v3_);
    v0_ ^= m;
  };
  // Complete a pending word first.
  while (tail_size_ > 0 && n > 0) {
    // The first byte is the lowest: with three bytes pending, the next one lands in bits 24 to 31.
    tail_ |= static_cast<std::uint64_t>(*p++) << (8 * tail_size_);
    --n;
    if (++tail_size_ == 8) {
      compress(tail_);
      tail_ = 0;
      tail_size_ = 0;
    }
  }
  // Bytes are left here only if no word is pending, so these words keep to the stream's 8-byte
  // grid.
  while (n >= 8) {
    compress(load_le(p));
    p += 8;
    n -= 8;
  }
  for (std::size_t i = 0; i < n; ++i) tail_ |= static_cast<std::uint64_t>(p[i]) << (8 * i);
  tail_size_ += n;
}

std::uint64_t SipHash13::finish() const {
  std::uint64_t v0 = v0_, v1 = v1_, v2 = v2_, v3 = v3_;
  // The top byte is the length modulo 256; the tail has at most seven bytes and stays below it.
  std::uint64_t b = (length_ << 56) | tail_;
  v3 ^= b;
  sip_round(v0, v1, v2, v3);
  v0 ^= b;
  v2 ^= 0xff;
  sip_round(v0, v1, v2, v3);
  sip_round(v0, v1, v2, v3);
  sip_round(v0, v1, v2, v3);
  return v0 ^ v1 ^ v2 ^ v3;
}

std::uint64_t siphash13(std::string_view bytes) {
  SipHash13 h;
  h.update(bytes);
  return h.finish();
}

}  // namespace marrowleaf::base
