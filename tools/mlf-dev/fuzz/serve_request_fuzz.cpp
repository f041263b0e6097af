// Fuzz target of the test host's request reader: any bytes give a request, a "need more" or a
// refusal with an error status, never a crash; a request read is whole, within the caps, and
// reads the same again from exactly the bytes it took.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <variant>

#include "serve_http.h"

using namespace marrowleaf::dev::http;

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  Parsed parsed = parse_request(bytes);
  if (auto* bad = std::get_if<Bad>(&parsed)) {
    check(bad->status >= 400 && bad->status < 600);
    check(!bad->reason.empty());
    return 0;
  }
  if (std::holds_alternative<Incomplete>(parsed)) {
    check(bytes.size() <= kMaxHead + kMaxBody);
    return 0;
  }
  const Request& request = std::get<Request>(parsed);
  check(request.consumed <= bytes.size());
  check(request.body.size() <= kMaxBody);
  check(!request.path.empty() && request.path.front() == '/');
  check(request.path.find('\0') == std::string_view::npos);
  Parsed again = parse_request(bytes.substr(0, request.consumed));
  const Request* same = std::get_if<Request>(&again);
  check(same != nullptr);
  check(same->method == request.method && same->path == request.path && same->body == request.body &&
        same->headers == request.headers && same->consumed == request.consumed);
  return 0;
}
