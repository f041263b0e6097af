// Fuzz target: release information, signature files and key settings as the endpoint or the
// configuration may hand them over; none may crash, and what reads must hold together.
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "updater/minisign.h"
#include "updater/release.h"

using namespace marrowleaf::desktop::updater;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  constexpr std::array<std::string_view, 2> kinds{kFolderKind, kFallbackKind};
  if (auto release = parse_release(text, kinds)) {
    if (release->kind != kFolderKind && release->kind != kFallbackKind) std::abort();
    if (release->pub_date) {
      // A calendar date stays one in UTC; any other is handed back as written.
      const auto& t = *release->pub_date;
      const auto date = utc_date(t);
      const std::chrono::year_month_day written{std::chrono::year{t.year}, std::chrono::month{t.month},
                                                std::chrono::day{t.day}};
      const std::chrono::year_month_day utc{std::chrono::year{date.year}, std::chrono::month{date.month},
                                            std::chrono::day{date.day}};
      if (written.ok() != utc.ok()) std::abort();
    }
  }
  if (auto time = parse_rfc3339(text)) {
    if (time->hour > 23 || time->minute > 59 || time->offset_minutes <= -24 * 60 || time->offset_minutes >= 24 * 60)
      std::abort();
    (void)utc_date(*time);
  }
  (void)read_public_key_setting(text);
  (void)read_public_key_file(text);
  if (auto signature = read_signature(text)) {
    PublicKey key;
    key.key_id = signature->key_id;
    // An all-zero key is no signer of anything.
    if (verify_signature(key, *signature, text)) std::abort();
    (void)check_signed_version(*signature, "1.4.0");
  }
  return 0;
}
