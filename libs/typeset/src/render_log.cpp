// The render log's text: header, theme, details, and the generated sources with line numbers,
// split at the engine's own line breaks.
#include "typeset/render_log.h"

#include <fmt/format.h>

#include "typeset/theme.h"

namespace marrowleaf::typeset {
namespace {

// Length of a line break starting at i (0 for none): LF, CR, CR LF, VT, FF, NEL, LS, PS.
std::size_t break_at(std::string_view text, std::size_t i) {
  const char c = text[i];
  if (c == '\r') return i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
  if (c == '\n' || c == '\v' || c == '\f') return 1;
  if (text.substr(i, 2) == "\xC2\x85") return 2;
  if (text.substr(i, 3) == "\xE2\x80\xA8" || text.substr(i, 3) == "\xE2\x80\xA9") return 3;
  return 0;
}

void append_listing(std::string& out, std::string_view name, std::string_view text) {
  out += fmt::format("\n\u2500\u2500 {} \u2500\u2500\n", name);
  std::size_t number = 1, start = 0;
  for (std::size_t i = 0; i < text.size();) {
    if (std::size_t n = break_at(text, i)) {
      out += fmt::format("{:>6}  {}\n", number++, text.substr(start, i - start));
      i += n;
      start = i;
    } else {
      ++i;
    }
  }
  out += fmt::format("{:>6}  {}\n", number, text.substr(start));
}

// Length of the Unicode white-space character that ends `s` (0 for none).
std::size_t trailing_space(std::string_view s) {
  if (s.empty()) return 0;
  const char c = s.back();
  if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
  if (s.ends_with("\xC2\x85") || s.ends_with("\xC2\xA0")) return 2;
  if (s.size() < 3) return 0;
  const std::string_view last = s.substr(s.size() - 3);
  if (last == "\xE1\x9A\x80" || last == "\xE3\x80\x80") return 3;  // U+1680, U+3000
  if (last[0] != '\xE2') return 0;
  const auto b1 = static_cast<unsigned char>(last[1]), b2 = static_cast<unsigned char>(last[2]);
  // U+2000 to U+200A, U+2028, U+2029, U+202F; U+205F.
  if (b1 == 0x80 && (b2 <= 0x8A || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF)) return 3;
  if (b1 == 0x81 && b2 == 0x9F) return 3;
  return 0;
}

std::string_view trim_end(std::string_view s) {
  while (std::size_t n = trailing_space(s)) s.remove_suffix(n);
  return s;
}

}  // namespace

std::string_view stage_word(RenderStage stage) {
  switch (stage) {
    case RenderStage::Theme: return "theme";
    case RenderStage::Compile: return "compile";
    case RenderStage::Pdf: return "PDF export";
    case RenderStage::Png: return "PNG encoding";
  }
  return "compile";
}

RenderError render_error(RenderLog log) {
  return RenderError{RenderError::Kind::Render, std::make_shared<const RenderLog>(std::move(log))};
}

std::string render_log_text(const RenderLog& log) {
  std::string out = fmt::format("vellar-typeset 0.2.0: rendering failed ({})\n", stage_word(log.stage));
  if (log.sources) out += fmt::format("theme: {}\n", log.sources->theme);
  out += fmt::format("\n{}\n", trim_end(log.details));
  if (log.sources) {
    append_listing(out, "params.typ", log.sources->params);
    append_listing(out, "main.typ", log.sources->main);
  }
  return out;
}

RenderError theme_error(const ThemeError& error) {
  return render_error(RenderLog{RenderStage::Theme, error.display(), std::nullopt});
}

}  // namespace marrowleaf::typeset
