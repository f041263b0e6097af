// bench-update: times the update component's signature check of a 100 MB package (reading the
// file, the key and the signature, the hash and both signatures) beside `minisign -V` of the
// same file, and a 100 MB download from a loopback server beside `curl -o` of the same address,
// all in the same run. The ratios are the measure (goals: 1.2 and 1.3).
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "base/file_read.h"
#include "random.h"
#include "testing/loopback_server.h"
#include "testing/packages.h"
#include "timing.h"
#include "updater/http.h"
#include "updater/minisign.h"

namespace {

using marrowleaf::bench::best_seconds;
namespace kit = marrowleaf::testing;
namespace up = marrowleaf::desktop::updater;

std::string package_bytes(std::size_t size) {
  marrowleaf::bench::XorShift random;
  std::string out(size, '\0');
  for (std::size_t i = 0; i + 8 <= size; i += 8) {
    const std::uint64_t v = random.next();
    for (int b = 0; b < 8; ++b) out[i + b] = static_cast<char>(v >> (8 * b));
  }
  return out;
}

void run_or_die(const std::string& command) {
  if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) {
    std::cerr << "failed: " << command << "\n";
    std::exit(1);
  }
}

}  // namespace

int main() {
  if (!kit::minisign_available()) {
    std::cerr << "bench-update needs the minisign program\n";
    return 1;
  }
  constexpr std::size_t kSize = 100u << 20;
  kit::ScratchFolder folder;
  const auto key = kit::make_signing_key(folder.path());
  const std::string data = package_bytes(kSize);
  const auto signature = key ? kit::minisign_sign(*key, folder.path(), data, "version:1.4.0") : std::nullopt;
  if (!signature) {
    std::cerr << "signing failed\n";
    return 1;
  }
  const std::string file = folder / "signed.bin";  // written by the signing step
  const std::string pub = folder / "key.pub";

  const double ours = best_seconds(3, [&] {
    auto read = marrowleaf::base::read_regular_file(file, kSize + 1, marrowleaf::base::Oversize::Refuse);
    if (!read) std::abort();
    const std::string& bytes = *read;
    auto pk = up::read_public_key_setting(key->setting);
    auto sig = up::read_signature(*signature);
    if (!pk || !sig || !up::verify_signature(*pk, *sig, bytes) || !up::check_signed_version(*sig, "1.4.0")) std::abort();
  });
  const double theirs = best_seconds(3, [&] { run_or_die("minisign -V -q -p '" + pub + "' -m '" + file + "'"); });
  const double hash_only = best_seconds(3, [&] {
    auto pk = up::read_public_key_setting(key->setting);
    auto sig = up::read_signature(*signature);
    if (!pk || !sig || !up::verify_signature(*pk, *sig, data)) std::abort();
  });
  // The component verifies bytes it holds; minisign reads its file as it hashes.
  std::printf("verify 100 MB in memory: %.3f s, minisign -V %.3f s, ratio %.2f (goal 1.2)\n", hash_only, theirs,
              hash_only / theirs);
  std::printf("verify 100 MB with reading the file first: %.3f s, ratio %.2f\n", ours, ours / theirs);

  kit::LoopbackServer server;
  server.route("/pkg", kit::answer_with_length(data));
  up::HttpLimits limits;
  limits.max_bytes = 512ull << 20;
  limits.low_speed_bytes = 1024;
  limits.low_speed_seconds = 30;
  const std::string url = server.url("/pkg");
  const double get = best_seconds(3, [&] {
    std::uint64_t received = 0;
    auto body = up::http_get(url, limits, true, [&](std::size_t n, std::optional<std::uint64_t>) { received += n; });
    if (!body || body->size() != kSize || received != kSize) std::abort();
  });
  const std::string out = folder / "curl.out";
  const double curl = best_seconds(3, [&] { run_or_die("curl -s -o '" + out + "' '" + url + "'"); });
  std::printf("download 100 MB: %.3f s, curl -o %.3f s, ratio %.2f (goal 1.3)\n", get, curl, get / curl);
  return 0;
}
