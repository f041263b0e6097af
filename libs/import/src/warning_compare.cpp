// Message-free comparison of two warning lists and the debug renderings of kinds, details, texts
// and numbering that its lines use.
#include "import/warning_compare.h"

#include <type_traits>

#include "unicode_text.h"

namespace marrowleaf::import {

namespace {

// Characters shown escaped: controls, format characters, private use, and separators other
// than the space.
bool prints(char32_t c) {
  // Covers the C0 controls, then DEL together with the C1 controls up to 0x9F.
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return false;
  // Must come before the white-space test, so that the plain space is kept whatever that test says
  // of it.
  if (c == 0x20) return true;
  if (text::is_white_space(c)) return false;
  if (c == 0xAD || (c >= 0x600 && c <= 0x605) || c == 0x61C || c == 0x6DD || c == 0x70F || c == 0x180E ||
      (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x2064) ||
      (c >= 0x2066 && c <= 0x206F) || c == 0xFEFF || (c >= 0xFFF9 && c <= 0xFFFB) || c == 0x110BD ||
      (c >= 0x1BCA0 && c <= 0x1BCA3) || (c >= 0x1D173 && c <= 0x1D17A) || c == 0xE0001 ||
      (c >= 0xE0020 && c <= 0xE007F)) {
    return false;
  }
  // The second range has no upper end: everything from plane 15 on is private use.
  if ((c >= 0xE000 && c <= 0xF8FF) || c >= 0xF0000) return false;
  return true;
}

// Keeps an absent text apart from an empty one: the first gives None, the second Some("").
std::string optional_text(const std::optional<std::string>& t) {
  return t ? "Some(" + debug_text(*t) + ")" : "None";
}

}  // namespace

// Two warnings that differ only in their message give equal keys.
WarningKey warning_key(const ImportWarning& w) { return WarningKey{w.kind, w.location, w.section, w.detail}; }

// Works by code point, not by byte, so a multi-byte character is either copied whole or escaped
// whole.
std::string debug_text(std::string_view t) {
  std::string out = "\"";
  for (text::Utf8Char ch : text::Utf8Chars(t)) {
    char32_t c = ch.code_point;
    switch (c) {
      case U'"': out += "\\\""; break;
      case U'\\': out += "\\\\"; break;
      case U'\t': out += "\\t"; break;
      case U'\r': out += "\\r"; break;
      case U'\n': out += "\\n"; break;
      case U'\0': out += "\\0"; break;
      default:
        if (prints(c)) {
          // Copies the bytes from the input by offset and length, so nothing is encoded again.
          out.append(t.substr(ch.offset, ch.length));
        } else {
          static const char* const kHex = "0123456789abcdef";
          std::string hex;
          // Takes the lowest four bits first and puts each digit in front. 0x200B yields b, 0, 0,
          // 2 and so "200b", without leading zeros.
          for (char32_t v = c; v > 0 || hex.empty(); v >>= 4) hex.insert(hex.begin(), kHex[v & 0xF]);
          out += "\\u{" + hex + "}";
        }
    }
  }
  out += '"';
  return out;
}

// The last branch takes whatever alternative is left and reads its breaks, so a new alternative
// without that field stops the build here until it gets its own branch.
std::string warning_detail_debug(const WarningDetail& detail) {
  return std::visit(
      [](const auto& d) -> std::string {
        using T = std::decay_t<decltype(d)>;
        if constexpr (std::is_same_v<T, ImageDetail>) {
          return "Image { name: " + optional_text(d.name) + " }";
        } else if constexpr (std::is_same_v<T, FootnoteDetail>) {
          return "Footnote { label: " + debug_text(d.label) + " }";
        } else if constexpr (std::is_same_v<T, FrontMatterKeyDetail>) {
          return "FrontMatterKey { key: " + debug_text(d.key) + " }";
        } else if constexpr (std::is_same_v<T, FenceDetail>) {
          return "Fence { name: " + debug_text(d.name) + " }";
        } else {
          std::string list = "[";
          for (std::size_t i = 0; i < d.breaks.size(); ++i) {
            if (i > 0) list += ", ";
            list += "SceneBreakAt { block: " + std::to_string(d.breaks[i].block) +
                    ", words: " + debug_text(d.breaks[i].words) + " }";
          }
          return "SceneBreaks { breaks: " + list + "] }";
        }
      },
      detail);
}

std::string numbering_debug(const model::Numbering& n) {
  switch (n.kind) {
    case model::Numbering::Kind::Auto: return "Auto";
    case model::Numbering::Kind::None: return "None";
    case model::Numbering::Kind::Explicit: return "Explicit(" + std::to_string(n.value) + ")";
  }
  return {};
}

// Groups b by kind and location. The map holds pointers to b's elements, so b must stay alive and
// unchanged while next() is in use.
UnmatchedWarnings::UnmatchedWarnings(const std::vector<WarningKey>& a, const std::vector<WarningKey>& b) : a_(a) {
  for (const WarningKey& key : b) remaining_[{key.kind, key.location}].push_back(&key);
}

// Returns the next key of a without a partner in b, or nullopt at the end. Each partner is used
// once: two equal keys in a against one in b leave the second unmatched.
std::optional<std::string> UnmatchedWarnings::next() {
  while (position_ < a_.size()) {
    const WarningKey& key = a_[position_++];
    auto candidates = remaining_.find({key.kind, key.location});
    if (candidates != remaining_.end()) {
      auto& list = candidates->second;
      bool matched = false;
      for (auto it = list.begin(); it != list.end(); ++it) {
        // Section and detail are not part of the map key, so they are compared here.
        if ((*it)->section == key.section && warning_detail_eq((*it)->detail, key.detail)) {
          // Erasing invalidates the iterator, so the loop has to end at once.
          list.erase(it);
          matched = true;
          break;
        }
      }
      if (matched) continue;
    }
    // The section is not printed, so a key that differs only in its section gives a line that does
    // not show why.
    std::string line = std::string(warning_kind_name(key.kind)) + " at " + std::to_string(key.location);
    if (key.detail) line += " (" + warning_detail_debug(*key.detail) + ")";
    return line;
  }
  return std::nullopt;
}

// Works one way only: keys found just in b are not reported. Swap the arguments to get those.
std::vector<std::string> unmatched_warnings(const std::vector<WarningKey>& a, const std::vector<WarningKey>& b) {
  std::vector<std::string> lines;
  UnmatchedWarnings walk(a, b);
  while (auto line = walk.next()) lines.push_back(std::move(*line));
  return lines;
}

}  // namespace marrowleaf::import
