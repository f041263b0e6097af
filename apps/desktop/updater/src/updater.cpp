// The update component's four steps over its settings: which limits each request gets, the
// order of endpoints, and verification before anything is handed over or installed.
#include "updater/updater.h"

#include <array>
#include <chrono>

#include "updater/minisign.h"

namespace marrowleaf::desktop::updater {

namespace {

// Carries an update from settings to installation. settings_from_json and create produce an
// Updater whose endpoints have been checked; check then asks them in turn for a Release, download
// fetches its package, and install unpacks it. Both download and install pass the bytes through
// verify, so neither depends on the caller having done so. The methods are const and keep nothing
// between calls: the Release and the package travel through the caller.
constexpr std::array<std::string_view, 2> kKinds{kFolderKind, kFallbackKind};

}  // namespace

Result<Settings, Failure> settings_from_json(const model::json::Value& section) {
  if (!section.is_object()) return err(Failure{FailureKind::Setup, "the updater settings are not an object"});
  Settings settings;
  // A missing list is no error here; it leaves the endpoints empty, which create refuses with
  // NoEndpoint.
  if (const auto* endpoints = section.find("endpoints")) {
    if (!endpoints->is_array()) return err(Failure{FailureKind::Setup, "endpoints is not a list"});
    for (const auto& e : endpoints->as_array()) {
      if (!e.is_string()) return err(Failure{FailureKind::Setup, "an endpoint is not a text"});
      settings.endpoints.push_back(e.as_string());
    }
  }
  if (const auto* key = section.find("pubkey"); key != nullptr && key->is_string()) settings.pubkey = key->as_string();
  if (const auto* require = section.find("requireSignedVersion"); require != nullptr) {
    if (!require->is_bool()) return err(Failure{FailureKind::Setup, "requireSignedVersion is not a boolean"});
    settings.require_signed_version = require->as_bool();
  }
  return settings;
}

Result<Updater, Failure> Updater::create(Settings settings) {
  if (settings.endpoints.empty()) return err(Failure{FailureKind::NoEndpoint, "no endpoint"});
  for (const auto& e : settings.endpoints) {
    // One refused address fails the whole setup, before any request is made. The loopback_http
    // flag used here is the same one http_get later receives.
    if (!address_allowed(e, settings.loopback_http))
      return err(Failure{FailureKind::Setup, "an endpoint is not an HTTPS address"});
  }
  return Updater(std::move(settings));
}

Result<Release, Failure> Updater::check() const {
  HttpLimits limits;
  limits.max_bytes = settings_.limits.release_bytes;
  limits.connect_timeout_ms = settings_.limits.connect_timeout_ms;
  // The time limit holds for the whole check, over every endpoint asked.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(settings_.limits.check_timeout_ms);
  // Holds the failure of the endpoint asked most recently; that is the one reported when none
  // gives a release.
  Failure last{FailureKind::NoEndpoint, "no endpoint"};
  for (const auto& endpoint : settings_.endpoints) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // The cast drops fractions of a millisecond, so a remainder below one counts as time used up.
    if (left.count() <= 0) return err(Failure{FailureKind::Http, "the check took too long"});
    // Each endpoint gets what the earlier ones left over: with 10000 ms for the check and 7000 ms
    // spent on the first, the second has 3000 ms.
    limits.total_timeout_ms = static_cast<long>(left.count());
    auto body = http_get(endpoint, limits, settings_.loopback_http);
    if (!body) {
      last = std::move(body).error();
      continue;
    }
    auto release = parse_release(body->view(), kKinds);
    if (release) return release;
    // An answer that cannot be used, including one without a package for this installation, moves
    // on to the next endpoint just as a failed request does.
    last = std::move(release).error();
  }
  return err(std::move(last));
}

Result<Body, Failure> Updater::download(const Release& release, const ChunkFn& on_chunk) const {
  HttpLimits limits;
  limits.max_bytes = settings_.limits.package_bytes;
  limits.connect_timeout_ms = settings_.limits.connect_timeout_ms;
  // No total time is set here, unlike in check; the low speed pair is passed instead, as the time
  // a package needs depends on its size and the line.
  limits.low_speed_bytes = settings_.limits.low_speed_bytes;
  limits.low_speed_seconds = settings_.limits.low_speed_seconds;
  auto package = http_get(release.url, limits, settings_.loopback_http, on_chunk);
  if (!package) return package;
  // on_chunk was passed to the request above, so anything it receives comes before this
  // verification. The body itself is returned only after it.
  if (auto verified = verify(release, package->view()); !verified) return err(std::move(verified).error());
  return package;
}

Status<Failure> Updater::verify(const Release& release, std::string_view package) const {
  auto key = read_public_key_setting(settings_.pubkey);
  if (!key) return err(std::move(key).error());
  auto signature = read_signature(release.signature);
  if (!signature) return err(std::move(signature).error());
  if (auto checked = verify_signature(*key, *signature, package); !checked) return checked;
  // Comes after verify_signature, so the version is compared using a signature that has already
  // been checked against the key and the package.
  if (settings_.require_signed_version) return check_signed_version(*signature, release.version);
  return ok_unit();
}

Result<std::string, Failure> Updater::install(const Release& release, std::string_view package,
                                              const InstallFault& fault) const {
  // The bytes come from the caller, and nothing records an earlier verification, so it is repeated
  // before the installation folder is even looked up.
  if (auto verified = verify(release, package); !verified) return err(std::move(verified).error());
  // A folder given in the settings takes precedence over the one found for the running program.
  const auto root = settings_.install_root ? settings_.install_root : running_install_root();
  if (!root) return err(Failure{FailureKind::NotInstallable, "the program is not a folder installation"});
  return install_tar(package, *root, fault);
}

}  // namespace marrowleaf::desktop::updater
