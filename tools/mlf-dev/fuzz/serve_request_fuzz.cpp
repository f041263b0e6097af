// Fuzz target of the test host's request reading: any bytes give a request, a "need more" or a
// refusal with an error status, never a crash; the reader holds no more than the head and the
// body it declares, reads the same in any pieces as at once, reads bare line feeds as CRLF,
// refuses a request line without a version at once, and times out only while incomplete. The
// Host check accepts exactly this machine's names with the port, and every response says nosniff.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include "base/unicode.h"
#include "serve_http.h"

using namespace marrowleaf::dev::http;

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

bool same(const Parsed& a, const Parsed& b) {
  if (a.index() != b.index()) return false;
  if (const auto* x = std::get_if<Bad>(&a)) {
    const auto& y = std::get<Bad>(b);
    return x->status == y.status && x->reason == y.reason;
  }
  if (const auto* x = std::get_if<Request>(&a)) {
    const auto& y = std::get<Request>(b);
    return x->method == y.method && x->path == y.path && x->query == y.query && x->headers == y.headers &&
           x->body == y.body && x->consumed == y.consumed;
  }
  return true;
}

// The bytes of one request through a reader in pieces whose sizes come from `steps` (all at once
// without steps).
Parsed in_pieces(std::string_view bytes, std::string_view steps, std::size_t max_body) {
  RequestReader reader(max_body, 0);
  const std::int64_t now = 0;
  std::size_t step = 0;
  while (!bytes.empty() && reader.room() > 0) {
    std::size_t piece = steps.empty() ? bytes.size() : 1 + static_cast<unsigned char>(steps[step++ % steps.size()]) % 64;
    std::size_t taken = reader.feed(bytes.substr(0, piece), now);
    check(taken <= piece);
    check(reader.buffered() <= kMaxHead + 1 + max_body);
    check(!reader.expired(now));
    if (taken < std::min(piece, bytes.size())) {
      check(reader.room() == 0);
      break;
    }
    bytes.remove_prefix(std::min(piece, bytes.size()));
  }
  if (std::holds_alternative<Incomplete>(reader.result())) {
    // Nothing more arrives: the time limit ends it, and only after the limit.
    check(!reader.expired(now + kTimeoutMs - 1));
    check(reader.expired(now + kTimeoutMs));
  } else {
    check(reader.room() == 0 && !reader.expired(now + kTimeoutMs));
  }
  return reader.result();
}

// The head's CRLF line ends as bare line feeds.
std::string bare_line_feeds(std::string_view bytes, std::size_t head_end) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i < head_end && bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    out.push_back(bytes[i]);
  }
  return out;
}

void check_host(std::string_view text) {
  const int port = 1 + static_cast<int>(text.size() % 65535);
  std::string lower = marrowleaf::base::unicode::ascii_lower(text);
  const std::string p = ":" + std::to_string(port);
  bool expected = lower == "127.0.0.1" + p || lower == "localhost" + p || lower == "[::1]" + p;
  check(is_own_host(text, port) == expected);
  check(is_own_host("LOCALHOST" + p, port) && !is_own_host("localhost", port));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // An input that begins with 0x01 and a count n (up to 32) gives the sizes of the pieces in its
  // next n bytes, and the request after them; any other input is the request, read byte by byte.
  std::string_view steps("\0", 1);
  std::string_view bytes = input;
  if (input.size() >= 2 && input[0] == '\x01') {
    std::size_t n = std::min<std::size_t>(static_cast<unsigned char>(input[1]) % 33, input.size() - 2);
    steps = input.substr(2, n);
    bytes = input.substr(2 + n);
  }

  check_host(bytes.substr(0, 64));
  const std::string reply = response(200 + static_cast<int>(size % 400), "text/plain", bytes.substr(0, 64));
  check(reply.find("\r\nX-Content-Type-Options: nosniff\r\n") != std::string::npos);

  Parsed parsed = parse_request(bytes);
  check(same(parsed, in_pieces(bytes, steps, kMaxBody)));
  check(same(parsed, in_pieces(bytes, {}, kMaxBody)));
  if (auto* bad = std::get_if<Bad>(&parsed)) {
    check(bad->status >= 400 && bad->status < 600);
    check(!bad->reason.empty());
    return 0;
  }
  std::size_t first_lf = bytes.find('\n');
  if (std::holds_alternative<Incomplete>(parsed)) {
    check(bytes.size() <= kMaxHead + kMaxBody);
    // A whole request line is judged at once: only a line with a version waits for more.
    if (first_lf != std::string_view::npos) {
      std::string_view line = bytes.substr(0, first_lf);
      check(line.find(' ') != line.rfind(' '));
    }
    return 0;
  }
  const Request& request = std::get<Request>(parsed);
  check(request.consumed <= bytes.size());
  check(request.body.size() <= kMaxBody);
  check(!request.path.empty() && request.path.front() == '/');
  check(request.path.find('\0') == std::string_view::npos);
  Parsed again = parse_request(bytes.substr(0, request.consumed));
  check(same(parsed, again));
  // A page connection takes no body.
  Parsed page = in_pieces(bytes, steps, 0);
  if (request.body.empty() && request.headers.count("content-length") == 0) check(same(parsed, page));
  if (!request.body.empty()) check(std::get_if<Bad>(&page) && std::get<Bad>(page).status == 413);
  // The same head with bare line feeds reads the same (its body and its consumed bytes aside).
  std::size_t head_end = request.consumed - request.body.size();
  std::string bare = bare_line_feeds(bytes.substr(0, request.consumed), head_end);
  Parsed lf = parse_request(bare);
  if (auto* r = std::get_if<Request>(&lf)) {
    check(r->method == request.method && r->path == request.path && r->body == request.body);
  }
  return 0;
}
