// Reading requests of the loopback test host as they arrive, its Host check and its responses.
#include "serve_http.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "base/unicode.h"

namespace marrowleaf::dev::http {

namespace {

bool is_token_char(unsigned char c) {
  if (c >= '0' && c <= '9') return true;
  // Setting bit 0x20 folds upper case onto lower case, so one range covers both: 'A' (0x41)
  // becomes 'a' (0x61). The neighbours stay outside, as '[' becomes '{' and '@' becomes '`'.
  if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

// Strips spaces and tabs only, the white space HTTP allows around a header value.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Decodes in a single pass, so "%2541" becomes "%41" and not "A"; '+' is left alone. On false,
// `out` holds whatever was decoded up to the bad place.
bool decode_path(std::string_view raw, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < raw.size(); ++i) {
    char c = raw[i];
    if (c == '%') {
      // An escape needs three characters counted from the '%', so "%4" at the end is refused
      // before the two reads below. As i is less than the size, the subtraction cannot wrap.
      if (raw.size() - i < 3) return false;
      int hi = hex_value(raw[i + 1]);
      int lo = hex_value(raw[i + 2]);
      if (hi < 0 || lo < 0) return false;
      c = static_cast<char>(hi * 16 + lo);
      i += 2;
    }
    // Tested after decoding, so that it catches "%00" as well as a raw NUL.
    if (c == '\0') return false;
    out.push_back(c);
  }
  return true;
}

namespace {

// The request line: method, target and version, checked as soon as the line is whole.
std::optional<Bad> read_request_line(std::string_view line, Request& request) {
  std::size_t sp1 = line.find(' ');
  if (sp1 == std::string_view::npos || sp1 == 0) return Bad{400, "malformed request line"};
  std::size_t sp2 = line.find(' ', sp1 + 1);
  // "GET /" alone is HTTP/0.9, which has no headers and no status line to wait for.
  if (sp2 == std::string_view::npos) return Bad{505, "only HTTP/1.x is spoken"};
  std::string_view method = line.substr(0, sp1);
  std::string_view target = line.substr(sp1 + 1, sp2 - sp1 - 1);
  // Everything after the second space counts as the version, so "GET /a b HTTP/1.1" has the
  // version "b HTTP/1.1" and is refused by the exact comparison below.
  std::string_view version = line.substr(sp2 + 1);
  for (char c : method) {
    if (!is_token_char(static_cast<unsigned char>(c))) return Bad{400, "malformed method"};
  }
  if (version != "HTTP/1.1" && version != "HTTP/1.0") return Bad{505, "only HTTP/1.x is spoken"};
  if (target.empty() || target.front() != '/') return Bad{400, "the target must be a path"};
  request.method = std::string(method);
  // The query is cut off before decoding, so an escaped "%3F" stays part of the path and does not
  // start a query.
  std::size_t q = target.find('?');
  if (q != std::string_view::npos) {
    request.query = std::string(target.substr(q + 1));
    target = target.substr(0, q);
  }
  if (!decode_path(target, request.path)) return Bad{400, "malformed path"};
  return std::nullopt;
}

// Removes one CR at most, which lets CRLF and bare LF line ends share the code that follows.
std::string_view without_cr(std::string_view line) {
  return line.ends_with('\r') ? line.substr(0, line.size() - 1) : line;
}

// The header lines (each ending in LF, with or without CR before it).
std::optional<Bad> read_headers(std::string_view lines, Request& request) {
  while (!lines.empty()) {
    std::size_t lf = lines.find('\n');
    std::string_view header = without_cr(lines.substr(0, lf));
    lines = lf == std::string_view::npos ? std::string_view() : lines.substr(lf + 1);
    std::size_t colon = header.find(':');
    // A continuation line, which starts with white space, gets no special handling: without a
    // colon it fails here, and with one its leading space fails the name check.
    if (colon == std::string_view::npos || colon == 0) return Bad{400, "malformed header"};
    std::string_view name = header.substr(0, colon);
    for (char c : name) {
      if (!is_token_char(static_cast<unsigned char>(c))) return Bad{400, "malformed header name"};
    }
    // Names are stored in lower case because the lookups here and in settle use lower-case
    // literals.
    std::string key = base::unicode::ascii_lower(name);
    // Which of two would count is the reader's guess, and the Host check must not guess.
    if (key == "host" && request.headers.count(key)) return Bad{400, "more than one Host header"};
    request.headers[std::move(key)] = std::string(trim(header.substr(colon + 1)));
  }
  return std::nullopt;
}

}  // namespace

// The caller can lower the body limit but not raise it above kMaxBody. Both clocks start at
// now_ms, so a connection that sends nothing expires too.
RequestReader::RequestReader(std::size_t max_body, std::int64_t now_ms, std::int64_t timeout_ms)
    : max_body_(std::min(max_body, kMaxBody)), timeout_ms_(timeout_ms), started_ms_(now_ms), last_ms_(now_ms) {}

std::size_t RequestReader::room() const {
  // The subtractions below cannot wrap while the result is Incomplete: settle refuses a buffer
  // above kMaxHead without a whole head, and completes the request once head and body are there.
  if (!std::holds_alternative<Incomplete>(result_)) return 0;
  // One byte past the cap tells a head that is too large.
  if (head_end_ == 0) return kMaxHead + 1 - buffer_.size();
  return head_end_ + body_length_ - buffer_.size();
}

std::size_t RequestReader::feed(std::string_view bytes, std::int64_t now_ms) {
  std::size_t take = std::min(bytes.size(), room());
  // Returning before last_ms_ is set means that an empty feed does not count as progress for
  // expired.
  if (take == 0) return 0;
  last_ms_ = now_ms;
  buffer_.append(bytes.substr(0, take));
  settle();
  // Bytes past the request (a next request sent ahead) are left to the sender.
  if (auto* r = std::get_if<Request>(&result_)) {
    // Until the head is known, room may let in bytes of a following request. If 130 bytes arrive
    // at once and the request takes 100, the 30 left over are subtracted and 100 is returned.
    if (buffer_.size() > r->consumed) take -= std::min(take, buffer_.size() - r->consumed);
    std::string().swap(buffer_);  // the request holds its body
  }
  return take;
}

// Moves the state on after new bytes: lines are found until the blank one ends the head, then the
// body is waited for. scanned_ and line_start_ persist between calls, so bytes already searched
// for a line end are not searched again.
void RequestReader::settle() {
  while (head_end_ == 0 && scanned_ < buffer_.size()) {
    std::size_t lf = buffer_.find('\n', scanned_);
    if (lf == std::string::npos) {
      scanned_ = buffer_.size();
      break;
    }
    scanned_ = lf + 1;
    std::string_view line = without_cr(std::string_view(buffer_).substr(line_start_, lf - line_start_));
    std::size_t line_start = line_start_;
    line_start_ = lf + 1;
    if (!request_line_checked_) {
      // Set before the check, so the request line is read exactly once and the lines after it
      // count as headers.
      request_line_checked_ = true;
      if (auto bad = read_request_line(line, request_)) {
        result_ = std::move(*bad);
        return;
      }
      continue;
    }
    // Header lines are only stepped over here; they are parsed together when the blank line
    // arrives.
    if (!line.empty()) continue;
    // The blank line: the head ends after it.
    if (lf + 1 > kMaxHead) {
      result_ = Bad{431, "the request head is too large"};
      return;
    }
    // The headers lie between the first LF and the start of the blank line. With no headers the
    // two meet and the range is empty, which read_headers accepts.
    std::size_t first_lf = buffer_.find('\n');
    if (auto bad = read_headers(std::string_view(buffer_).substr(first_lf + 1, line_start - first_lf - 1), request_)) {
      result_ = std::move(*bad);
      return;
    }
    // Comes before Content-Length is looked at, so a request that carries both headers is refused.
    if (request_.headers.count("transfer-encoding")) {
      result_ = Bad{501, "chunked bodies are not read"};
      return;
    }
    if (auto it = request_.headers.find("content-length"); it != request_.headers.end()) {
      const std::string& text = it->second;
      std::size_t length = 0;
      auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), length);
      // The whole value must be digits: from_chars takes no sign for an unsigned type, and for
      // "12x" it stops at the x, short of the end.
      if (text.empty() || text.size() > 12 || ec != std::errc() || ptr != text.data() + text.size()) {
        result_ = Bad{400, "malformed Content-Length"};
        return;
      }
      if (length > max_body_) {
        result_ = Bad{413, "the request body is too large"};
        return;
      }
      body_length_ = length;
    }
    // Set last, when the head has passed its checks, because a value other than 0 ends the loop
    // and makes room count the body. Body bytes are therefore never scanned for lines.
    head_end_ = lf + 1;
  }
  if (head_end_ == 0) {
    if (buffer_.size() > kMaxHead) result_ = Bad{431, "the request head is too large"};
    return;
  }
  if (buffer_.size() < head_end_ + body_length_) return;
  request_.body = buffer_.substr(head_end_, body_length_);
  request_.consumed = head_end_ + body_length_;
  // request_ is moved from here and must not be used again. feed sees to that, since room is 0
  // from now on.
  result_ = std::move(request_);
}

bool RequestReader::expired(std::int64_t now_ms) const {
  if (!std::holds_alternative<Incomplete>(result_)) return false;
  // The head's deadline runs from the start, so single bytes sent slowly do not extend it. With a
  // 10,000 ms timeout and a byte every 9,000 ms, an unfinished head expires at 10,000, while a
  // body arriving at that pace goes on.
  if (head_end_ == 0 && now_ms - started_ms_ >= timeout_ms_) return true;
  return now_ms - last_ms_ >= timeout_ms_;
}

Parsed parse_request(std::string_view buffer) {
  // The clock is fixed at 0, as expired is not asked here.
  RequestReader reader(kMaxBody, 0);
  reader.feed(buffer, 0);
  return reader.result();
}

bool is_own_host(std::string_view host, int port) {
  std::string lower = base::unicode::ascii_lower(host);
  const std::string suffix = ":" + std::to_string(port);
  for (std::string_view name : {"127.0.0.1", "localhost", "[::1]"}) {
    // Equal length makes prefix and suffix cover the whole text with nothing between them. For
    // port 8080, "LOCALHOST:8080" matches, while "localhost.example:8080" and "localhost" without
    // a port do not.
    if (lower.size() == name.size() + suffix.size() && lower.starts_with(name) && lower.ends_with(suffix)) return true;
  }
  return false;
}

std::string_view status_text(int status) {
  switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 413: return "Content Too Large";
    case 421: return "Misdirected Request";
    case 431: return "Request Header Fields Too Large";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    case 505: return "HTTP Version Not Supported";
    default: return "Error";
  }
}

// An empty content_type leaves that header out. The length is counted in bytes, as HTTP requires.
std::string response(int status, std::string_view content_type, std::string_view body,
                     std::string_view extra) {
  std::string out = "HTTP/1.1 " + std::to_string(status) + " " + std::string(status_text(status)) + "\r\n";
  if (!content_type.empty()) out += "Content-Type: " + std::string(content_type) + "\r\n";
  out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  out += "Cache-Control: no-store\r\nConnection: close\r\nX-Content-Type-Options: nosniff\r\n";
  // Goes in just before the blank line, so an `extra` without its final CRLF would use up the line
  // end that closes the head.
  out += extra;
  out += "\r\n";
  out += body;
  return out;
}

}  // namespace marrowleaf::dev::http
