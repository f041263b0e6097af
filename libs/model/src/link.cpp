// Link targets: the schemes the book's links may use and the encoding of what follows them.
#include "model/link.h"

#include <fmt/format.h>

#include "base/unicode.h"

namespace marrowleaf::model {

namespace unicode = base::unicode;

namespace {

bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Percent-encoding of the part after the host; none when it holds a control character.
std::optional<std::string> encode_rest(std::string_view rest) {
  // '#' and '%' are absent because they have branches of their own below; a space, a quote or a
  // bracket falls through to the encoding.
  static constexpr std::string_view kKept = "!$&'()*+,-./:;=?@_~";
  std::string out;
  bool hash_seen = false;
  std::size_t i = 0;
  while (i < rest.size()) {
    const unicode::Utf8Char c = unicode::decode_utf8(rest, i);
    const char32_t cp = c.code_point;
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return std::nullopt;
    if (cp < 0x80 && (unicode::is_ascii_letter(cp) || unicode::is_ascii_digit(cp) ||
                      kKept.find(static_cast<char>(cp)) != std::string_view::npos)) {
      out.push_back(static_cast<char>(cp));
    } else if (cp == '#') {
      // Only the first '#' can start the fragment, so later ones are escaped: "#a#b" becomes
      // "#a%23b".
      out += hash_seen ? "%23" : "#";
      hash_seen = true;
    } else if (cp == '%') {
      // An escape already present is kept, so it is not encoded twice: "%20" stays, while the '%'
      // of "100%" becomes "%25". The two hex digits are copied by the next rounds of the loop.
      if (i + 2 < rest.size() && is_hex(rest[i + 1]) && is_hex(rest[i + 2])) {
        out.push_back('%');
      } else {
        out += "%25";
      }
    } else {
      // Encodes the bytes of the input rather than the decoded code point: "é" gives "%C3%A9".
      for (std::size_t k = 0; k < c.length; ++k) {
        out += fmt::format("%{:02X}", static_cast<unsigned char>(rest[i + k]));
      }
    }
    i += c.length;
  }
  return out;
}

}  // namespace

// Accepts http, https and mailto; a text without a colon or with another scheme gives none. The
// scheme comes out in lower case, the host as it was written.
std::optional<std::string> link_target(std::string_view url) {
  url = unicode::trim_white_space(url);
  const auto colon = url.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string scheme = unicode::ascii_lower(url.substr(0, colon));
  const std::string_view rest = url.substr(colon + 1);
  if (scheme == "http" || scheme == "https") {
    if (rest.substr(0, 2) != "//") return std::nullopt;
    const std::string_view after = rest.substr(2);
    const auto end = after.find_first_of("/?#");
    // When none of the three delimiters occurs, end is npos and the host is all that follows the
    // slashes.
    const std::string_view host = after.substr(0, end);
    // At least one ASCII letter or digit is required, so an empty host or one like "..." is
    // refused. Since only '-', '.' and ':' may stand beside them, a user part with '@', a
    // bracketed address and non-ASCII names are refused too.
    bool alnum = false;
    for (char ch : host) {
      const auto c = static_cast<unsigned char>(ch);
      if (unicode::is_ascii_letter(c) || unicode::is_ascii_digit(c)) alnum = true;
      else if (c != '-' && c != '.' && c != ':') return std::nullopt;
    }
    if (!alnum) return std::nullopt;
    // substr would throw for npos, hence the separate empty view when nothing follows the host.
    auto encoded = encode_rest(end == std::string_view::npos ? std::string_view{} : after.substr(end));
    if (!encoded) return std::nullopt;
    return scheme + "://" + std::string(host) + *encoded;
  }
  if (scheme == "mailto") {
    if (rest.empty()) return std::nullopt;
    auto encoded = encode_rest(rest);
    if (!encoded) return std::nullopt;
    return "mailto:" + *encoded;
  }
  return std::nullopt;
}

}  // namespace marrowleaf::model
