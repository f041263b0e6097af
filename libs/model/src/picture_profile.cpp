// Colour profiles of PNG pictures kept within a budget: the chunks are walked by their lengths
// and a profile is inflated only as far as the budget, into a buffer that is thrown away.
#include "model/picture.h"

#include <utility>
#include <vector>

#include "base/zip.h"

namespace marrowleaf::model {

namespace {

std::uint32_t be32_at(std::string_view b, std::size_t i) {
  std::uint32_t v = 0;
  for (std::size_t k = 0; k < 4; ++k) v = (v << 8) | static_cast<unsigned char>(b[i + k]);
  return v;
}

// Whether an iCCP chunk's profile inflates to no more than the budget. A profile that does not
// read is left for the decoders to judge.
bool profile_fits(std::string_view data) {
  const std::size_t nul = data.find('\0');
  if (nul == std::string_view::npos || nul + 2 > data.size()) return true;
  const auto size = base::zip::zlib_inflated_size(data.substr(nul + 2), kProfileBudget);
  return !size || *size <= kProfileBudget;
}

}  // namespace

std::optional<std::string> png_without_large_profile(std::string_view b) {
  constexpr std::string_view kSignature = "\x89PNG\r\n\x1a\n";
  if (b.substr(0, kSignature.size()) != kSignature) return std::nullopt;
  std::vector<std::pair<std::size_t, std::size_t>> dropped;  // chunk start, chunk end
  bool profile = false;  // one profile has been judged: any other is left out unread
  std::size_t at = kSignature.size();
  while (at + 12 <= b.size()) {
    const std::uint64_t length = be32_at(b, at);
    const std::string_view type = b.substr(at + 4, 4);
    if (length > b.size() - at - 12) break;  // a damaged chunk: the decoders judge the rest
    const std::size_t end = at + 12 + static_cast<std::size_t>(length);
    if (type == "iCCP") {
      if (profile || !profile_fits(b.substr(at + 8, static_cast<std::size_t>(length)))) dropped.emplace_back(at, end);
      profile = true;
    }
    if (type == "IEND") break;
    at = end;
  }
  if (dropped.empty()) return std::nullopt;
  std::string out;
  std::size_t from = 0;
  for (const auto& [start, end] : dropped) {
    out.append(b.substr(from, start - from));
    from = end;
  }
  out.append(b.substr(from));
  return out;
}

}  // namespace marrowleaf::model
