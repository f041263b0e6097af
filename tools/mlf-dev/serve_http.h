// The small HTTP/1.1 subset of the loopback test host: reading one request as its bytes arrive
// (never more than it may take, within time limits), the Host check that keeps other sites'
// pages out, and writing one response. Only what a browser and curl send on loopback.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>

namespace marrowleaf::dev::http {

inline constexpr std::size_t kMaxHead = 64 * 1024;
inline constexpr std::size_t kMaxBody = 16 * 1024 * 1024;
// Open connections at most; more wait in the listener's queue.
inline constexpr std::size_t kMaxConnections = 64;
// Open event streams at most (the page keeps one): each holds a connection past every limit.
inline constexpr std::size_t kMaxEventStreams = 8;
// Request bytes held by all connections together.
inline constexpr std::size_t kMaxBuffered = 32 * 1024 * 1024;
// Events not yet taken by a stream's client; past this the stream is dropped.
inline constexpr std::size_t kMaxEventBacklog = 4 * 1024 * 1024;
// A request head must be whole, and any connection must move, within this.
inline constexpr std::int64_t kTimeoutMs = 10'000;

struct Request {
  std::string method;
  std::string path;   // decoded, without the query
  std::string query;  // raw, without "?"
  std::map<std::string, std::string> headers;  // names in lower case; a repeated name keeps the last
                                               // (a repeated Host is refused)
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

// One request as it arrives. Lines may end in CRLF or a bare LF; a request line without a
// version (HTTP/0.9) or otherwise malformed is refused as soon as it is whole, not when a head
// that never comes would end. Holds at most the head (kMaxHead) and the body the head declares
// (at most `max_body`). Times are the caller's clock in milliseconds.
class RequestReader {
 public:
  RequestReader(std::size_t max_body, std::int64_t now_ms, std::int64_t timeout_ms = kTimeoutMs);

  // The most bytes that may be fed now: 0 once the request is whole or refused.
  std::size_t room() const;
  // Takes at most room() of the bytes; returns how many it took.
  std::size_t feed(std::string_view bytes, std::int64_t now_ms);
  const Parsed& result() const { return result_; }
  // The bytes held.
  std::size_t buffered() const { return buffer_.size(); }
  // The body size the head declared (0 before the head is whole).
  std::size_t declared_body() const { return body_length_; }
  // Still incomplete, and the head was not whole within the timeout of the start, or nothing
  // arrived for the timeout.
  bool expired(std::int64_t now_ms) const;

 private:
  void settle();

  std::size_t max_body_;
  std::int64_t timeout_ms_;
  std::int64_t started_ms_;
  std::int64_t last_ms_;
  std::string buffer_;
  std::size_t scanned_ = 0;           // where the search for the head's end goes on
  std::size_t line_start_ = 0;        // start of the line being scanned
  bool request_line_checked_ = false;
  std::size_t head_end_ = 0;          // bytes of the head with its blank line, once known
  std::size_t body_length_ = 0;
  Request request_;
  Parsed result_ = Incomplete{};
};

// Reads the first request of `buffer` as a reader fed all of it at once would.
Parsed parse_request(std::string_view buffer);

// Percent-decodes a path into `out`; false on a malformed escape or a NUL byte.
bool decode_path(std::string_view raw, std::string& out);

// The Host header names this machine as the page addresses it (127.0.0.1, localhost or [::1],
// in any letter case) with the port the request came in on. Anything else, a missing Host
// included, may be another site's page reaching this one through its name (DNS rebinding).
bool is_own_host(std::string_view host, int port);

// A whole response with Content-Length, "Connection: close" and "X-Content-Type-Options:
// nosniff"; `extra` holds further header lines, each ending in "\r\n".
std::string response(int status, std::string_view content_type, std::string_view body,
                     std::string_view extra = {});

std::string_view status_text(int status);

}  // namespace marrowleaf::dev::http
