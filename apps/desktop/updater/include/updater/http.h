// HTTPS requests with libcurl: one GET, the body kept in memory under a byte cap, with time
// limits and a callback per received chunk. Plain HTTP only to 127.0.0.1 and only when the
// caller allows it (the developer tool and the tests); redirects always stay on HTTPS.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "updater/body.h"
#include "updater/failure.h"

namespace marrowleaf::desktop::updater {

struct HttpLimits {
  std::uint64_t max_bytes = 0;       // a longer body, announced or received, is TooLarge
  long connect_timeout_ms = 10'000;
  long total_timeout_ms = 0;         // 0: none
  long low_speed_bytes = 0;          // per second; 0: no check
  long low_speed_seconds = 0;        // how long the speed may stay below it
};

// Called once per received chunk with its length and the length the server announced (none
// when it announced none).
using ChunkFn = std::function<void(std::size_t chunk, std::optional<std::uint64_t> total)>;

// An address this component may ask: HTTPS to any host, or plain HTTP to 127.0.0.1 when
// `loopback_http` is set.
bool address_allowed(std::string_view url, bool loopback_http);

// The whole body of a successful (2xx) answer. Status for another status; TooLarge past the
// cap; Http for every other client failure, an address that is not allowed included.
Result<Body, Failure> http_get(std::string_view url, const HttpLimits& limits, bool loopback_http,
                                      const ChunkFn& on_chunk = {});

}  // namespace marrowleaf::desktop::updater
