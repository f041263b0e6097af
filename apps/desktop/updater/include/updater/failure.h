// What can go wrong in the update component, by kind, so that the application can sort every
// failure into its own error codes; the detail is for log-free debugging and tests only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace marrowleaf::desktop::updater {

enum class FailureKind : std::uint8_t {
  Setup,             // the settings cannot make a checker (an endpoint that is not HTTPS)
  NoEndpoint,        // no endpoint is configured
  Http,              // the HTTP client failed: connecting, TLS, a redirect, a timeout, the body
  Status,            // the server answered with a status other than success
  TooLarge,          // a body longer than its limit (announced or received)
  ReleaseInvalid,    // release information that cannot be read
  NoPackage,         // the release has no package for this kind of installation
  KeyDecode,         // the public key setting cannot be decoded
  SignatureDecode,   // the signature text cannot be decoded, or is of the legacy kind
  SignatureInvalid,  // the signature does not verify, or names another key
  VersionMismatch,   // the trusted comment names another version, or none
  NotInstallable,    // the running program is not a folder installation this component replaces
  Archive,           // the package cannot be unpacked, or holds an entry that is refused
  FileSystem,        // making, renaming or removing folders failed
  Restore,           // the installation failed and so did putting the previous folder back
};

struct Failure {
  FailureKind kind = FailureKind::Setup;
  std::string detail;

  bool operator==(const Failure&) const = default;
};

// "setup", "no-endpoint", … (for tests and the developer tool).
std::string_view failure_kind_name(FailureKind kind);

}  // namespace marrowleaf::desktop::updater
