#include "serve_http.h"

#include <charconv>

#include "base/unicode.h"

namespace marrowleaf::dev::http {

namespace {

bool is_token_char(unsigned char c) {
  if (c >= '0' && c <= '9') return true;
  if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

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

bool decode_path(std::string_view raw, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < raw.size(); ++i) {
    char c = raw[i];
    if (c == '%') {
      if (raw.size() - i < 3) return false;
      int hi = hex_value(raw[i + 1]);
      int lo = hex_value(raw[i + 2]);
      if (hi < 0 || lo < 0) return false;
      c = static_cast<char>(hi * 16 + lo);
      i += 2;
    }
    if (c == '\0') return false;
    out.push_back(c);
  }
  return true;
}

Parsed parse_request(std::string_view buffer) {
  std::size_t end = buffer.find("\r\n\r\n");
  if (end == std::string_view::npos) {
    if (buffer.size() > kMaxHead) return Bad{431, "the request head is too large"};
    return Incomplete{};
  }
  if (end + 4 > kMaxHead) return Bad{431, "the request head is too large"};
  std::string_view head = buffer.substr(0, end);

  std::size_t line_end = head.find("\r\n");
  std::string_view line = head.substr(0, line_end);
  std::size_t sp1 = line.find(' ');
  std::size_t sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
  if (sp1 == std::string_view::npos || sp2 == std::string_view::npos || sp1 == 0) {
    return Bad{400, "malformed request line"};
  }
  std::string_view method = line.substr(0, sp1);
  std::string_view target = line.substr(sp1 + 1, sp2 - sp1 - 1);
  std::string_view version = line.substr(sp2 + 1);
  for (char c : method) {
    if (!is_token_char(static_cast<unsigned char>(c))) return Bad{400, "malformed method"};
  }
  if (version != "HTTP/1.1" && version != "HTTP/1.0") return Bad{505, "only HTTP/1.x is spoken"};
  if (target.empty() || target.front() != '/') return Bad{400, "the target must be a path"};

  Request request;
  request.method = std::string(method);
  std::size_t q = target.find('?');
  if (q != std::string_view::npos) {
    request.query = std::string(target.substr(q + 1));
    target = target.substr(0, q);
  }
  if (!decode_path(target, request.path)) return Bad{400, "malformed path"};

  std::string_view rest = line_end == std::string_view::npos ? std::string_view() : head.substr(line_end + 2);
  while (!rest.empty()) {
    std::size_t next = rest.find("\r\n");
    std::string_view header = rest.substr(0, next);
    rest = next == std::string_view::npos ? std::string_view() : rest.substr(next + 2);
    std::size_t colon = header.find(':');
    if (colon == std::string_view::npos || colon == 0) return Bad{400, "malformed header"};
    std::string_view name = header.substr(0, colon);
    for (char c : name) {
      if (!is_token_char(static_cast<unsigned char>(c))) return Bad{400, "malformed header name"};
    }
    request.headers[base::unicode::ascii_lower(name)] = std::string(trim(header.substr(colon + 1)));
  }

  if (request.headers.count("transfer-encoding")) return Bad{501, "chunked bodies are not read"};
  std::size_t length = 0;
  if (auto it = request.headers.find("content-length"); it != request.headers.end()) {
    const std::string& text = it->second;
    if (text.empty() || text.size() > 12) return Bad{400, "malformed Content-Length"};
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), length);
    if (ec != std::errc() || ptr != text.data() + text.size()) return Bad{400, "malformed Content-Length"};
    if (length > kMaxBody) return Bad{413, "the request body is too large"};
  }
  std::size_t body_start = end + 4;
  if (buffer.size() - body_start < length) return Incomplete{};
  request.body = std::string(buffer.substr(body_start, length));
  request.consumed = body_start + length;
  return request;
}

std::string_view status_text(int status) {
  switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 413: return "Content Too Large";
    case 431: return "Request Header Fields Too Large";
    case 501: return "Not Implemented";
    case 505: return "HTTP Version Not Supported";
    default: return "Error";
  }
}

std::string response(int status, std::string_view content_type, std::string_view body,
                     std::string_view extra) {
  std::string out = "HTTP/1.1 " + std::to_string(status) + " " + std::string(status_text(status)) + "\r\n";
  if (!content_type.empty()) out += "Content-Type: " + std::string(content_type) + "\r\n";
  out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  out += "Cache-Control: no-store\r\nConnection: close\r\n";
  out += extra;
  out += "\r\n";
  out += body;
  return out;
}

}  // namespace marrowleaf::dev::http
