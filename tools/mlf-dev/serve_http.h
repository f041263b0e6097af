// The small HTTP/1.1 subset of the loopback test host: reading one request from the bytes
// received so far, and writing one response. Only what a browser and curl send on loopback.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <variant>

namespace marrowleaf::dev::http {

inline constexpr std::size_t kMaxHead = 64 * 1024;
inline constexpr std::size_t kMaxBody = 16 * 1024 * 1024;

struct Request {
  std::string method;
  std::string path;   // decoded, without the query
  std::string query;  // raw, without "?"
  std::map<std::string, std::string> headers;  // names in lower case; a repeated name keeps the last
  std::string body;
  std::size_t consumed = 0;  // bytes of the buffer this request took
};

// More bytes are needed before the request is whole.
struct Incomplete {};

// The request cannot be read; answered with this status and closed.
struct Bad {
  int status;
  std::string reason;
};

using Parsed = std::variant<Incomplete, Bad, Request>;

// Reads the first request of `buffer`. Never throws; sizes are capped (kMaxHead, kMaxBody)
// before anything is allocated for them.
Parsed parse_request(std::string_view buffer);

// Percent-decodes a path into `out`; false on a malformed escape or a NUL byte.
bool decode_path(std::string_view raw, std::string& out);

// A whole response with Content-Length and "Connection: close"; `extra` holds further header
// lines, each ending in "\r\n".
std::string response(int status, std::string_view content_type, std::string_view body,
                     std::string_view extra = {});

std::string_view status_text(int status);

}  // namespace marrowleaf::dev::http
