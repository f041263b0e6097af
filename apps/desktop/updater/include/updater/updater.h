// The update component as the application uses it: check the endpoint for the release
// information, download the package (verified before it is handed over), verify given bytes
// again, and install them over the program's folder. Every call blocks its thread; nothing is
// shared between calls, so calls may run on any thread at once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "model/json.h"
#include "updater/failure.h"
#include "updater/http.h"
#include "updater/install.h"
#include "updater/release.h"

namespace marrowleaf::desktop::updater {

struct Limits {
  std::uint64_t release_bytes = 1u << 20;          // the release information
  std::uint64_t package_bytes = 512ull << 20;      // the package
  long connect_timeout_ms = 10'000;
  long check_timeout_ms = 30'000;                  // the whole check
  long low_speed_bytes = 1024;                     // a download slower than this per second…
  long low_speed_seconds = 30;                     // …for this long is given up
};

struct Settings {
  std::vector<std::string> endpoints;
  std::string pubkey;  // Base64 of the two-line public-key file
  bool require_signed_version = true;
  bool loopback_http = false;  // plain HTTP to 127.0.0.1 (the developer tool and tests only)
  Limits limits;
  std::optional<std::string> install_root;  // none: the running program's folder
};

// The configuration's updater section: {"endpoints": [..], "pubkey": "..",
// "requireSignedVersion": bool}. Setup when it is not of that shape.
Result<Settings, Failure> settings_from_json(const model::json::Value& section);

class Updater {
 public:
  // Setup when an endpoint is not an allowed address; NoEndpoint when there is none.
  static Result<Updater, Failure> create(Settings settings);

  // The release information of the first endpoint that gives a readable one, with its package
  // for this installation; else the last endpoint's failure. Versions are not compared here.
  Result<Release, Failure> check() const;

  // The package of `release`, reporting each chunk, handed over only once it verified.
  Result<Body, Failure> download(const Release& release, const ChunkFn& on_chunk = {}) const;

  // The package's signature against the public key, and the version it names.
  Status<Failure> verify(const Release& release, std::string_view package) const;

  // Verifies the bytes once more and installs them; the answer is the new program's path, to
  // be started in place of the running one.
  Result<std::string, Failure> install(const Release& release, std::string_view package,
                                       const InstallFault& fault = {}) const;

  const Settings& settings() const { return settings_; }

 private:
  explicit Updater(Settings settings) : settings_(std::move(settings)) {}
  Settings settings_;
};

}  // namespace marrowleaf::desktop::updater
