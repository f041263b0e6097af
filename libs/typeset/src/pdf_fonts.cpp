// The scan of a PDF's fonts: object by object, the dictionaries of font descriptors and fonts,
// each font either embedded (a font file in its descriptor) or named in the result. Written
// PDFs separate tokens by white space or not at all; both are read.
#include "typeset/preflight.h"

#include <algorithm>

#include "base/unicode.h"

namespace marrowleaf::typeset {
namespace {

namespace uc = base::unicode;

bool pdf_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\0'; }

std::size_t skip_space(std::string_view s, std::size_t at) {
  while (at < s.size() && pdf_space(s[at])) ++at;
  return at;
}

bool ascii_alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Where the name `second` ("/Font") follows the key `first` ("/Type") with optional white space
// between, the offset after it; npos for none. With `whole`, the name must not go on.
std::size_t find_pair(std::string_view body, std::string_view first, std::string_view second, bool whole) {
  for (std::size_t at = body.find(first); at != std::string_view::npos; at = body.find(first, at + 1)) {
    const std::size_t next = skip_space(body, at + first.size());
    if (body.substr(next, second.size()) != second) continue;
    const std::size_t end = next + second.size();
    if (whole && end < body.size() && ascii_alnum(body[end])) continue;
    return end;
  }
  return std::string_view::npos;
}

bool name_delimiter(char32_t c) {
  return uc::is_white_space(c) || c == U'(' || c == U')' || c == U'/' || c == U'<' || c == U'>' || c == U'[' ||
         c == U']' || c == 0;
}

// The name after a key ("/FontName /ABCDEF+Serif" gives "Serif": a subset prefix goes).
std::optional<std::string> name_after(std::string_view body, std::string_view key) {
  for (std::size_t at = body.find(key); at != std::string_view::npos; at = body.find(key, at + 1)) {
    const std::size_t after_key = at + key.size();
    if (after_key < body.size() && ascii_alnum(body[after_key])) continue;  // a longer key
    const std::size_t slash = skip_space(body, after_key);
    if (slash >= body.size() || body[slash] != '/') return std::nullopt;
    std::size_t end = slash + 1;
    while (end < body.size()) {
      const uc::Utf8Char c = uc::decode_utf8(body, end);
      if (name_delimiter(c.code_point)) break;
      end += c.length;
    }
    std::string name(body.substr(slash + 1, end - slash - 1));
    if (name.empty()) return std::nullopt;
    if (name.size() > 7 && name[6] == '+' &&
        std::all_of(name.begin(), name.begin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; })) {
      name.erase(0, 7);
    }
    return name;
  }
  return std::nullopt;
}

// Bytes as text, ill-formed UTF-8 replaced.
std::string as_text(std::string_view bytes) {
  if (uc::is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  for (uc::Utf8Char c : uc::Utf8Chars(bytes)) {
    if (c.code_point == uc::kReplacementCharacter) {
      uc::append_utf8(out, c.code_point);
    } else {
      out.append(bytes.substr(c.offset, c.length));
    }
  }
  return out;
}

}  // namespace

std::vector<std::optional<std::string>> scan_pdf_fonts(std::string_view pdf, bool has_text) {
  std::vector<std::optional<std::string>> out;
  bool counted = false;
  std::size_t at = 0;
  while (pdf.size() - at >= 4) {
    const std::size_t obj = pdf.find(" obj", at);
    if (obj == std::string_view::npos) break;
    const std::size_t start = obj + 4;
    const std::size_t end_obj = pdf.find("endobj", start);
    const std::size_t end = end_obj == std::string_view::npos ? pdf.size() : end_obj;
    std::string_view raw = pdf.substr(start, end - start);
    if (const std::size_t stream = raw.find("stream"); stream != std::string_view::npos) raw = raw.substr(0, stream);
    const std::string body = as_text(raw);
    at = end_obj == std::string_view::npos ? pdf.size() : end_obj + 6;

    if (find_pair(body, "/Type", "/FontDescriptor", false) != std::string_view::npos) {
      counted = true;
      if (body.find("/FontFile") == std::string::npos) out.push_back(name_after(body, "/FontName"));
      continue;
    }
    if (find_pair(body, "/Type", "/Font", true) == std::string_view::npos) continue;
    counted = true;
    const auto subtype = name_after(body, "/Subtype");
    if (subtype == "Type0" || subtype == "Type3") continue;
    if (body.find("/FontDescriptor") == std::string::npos) out.push_back(name_after(body, "/BaseFont"));
  }
  out.erase(std::unique(out.begin(), out.end()), out.end());
  if (!counted && has_text) out.push_back(std::nullopt);
  return out;
}

}  // namespace marrowleaf::typeset
