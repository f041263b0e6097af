// Names of the failure kinds, as the developer tool prints them.
#include "updater/failure.h"

namespace marrowleaf::desktop::updater {

// Maps each failure kind to a fixed lower-case name through one switch; the views point at string
// literals, so callers may keep them for as long as they like.
std::string_view failure_kind_name(FailureKind kind) {
  switch (kind) {
    case FailureKind::Setup: return "setup";
    case FailureKind::NoEndpoint: return "no-endpoint";
    case FailureKind::Http: return "http";
    case FailureKind::Status: return "status";
    case FailureKind::TooLarge: return "too-large";
    case FailureKind::ReleaseInvalid: return "release-invalid";
    case FailureKind::NoPackage: return "no-package";
    case FailureKind::KeyDecode: return "key-decode";
    case FailureKind::SignatureDecode: return "signature-decode";
    case FailureKind::SignatureInvalid: return "signature-invalid";
    case FailureKind::VersionMismatch: return "version-mismatch";
    case FailureKind::NotInstallable: return "not-installable";
    case FailureKind::Archive: return "archive";
    case FailureKind::FileSystem: return "file-system";
    case FailureKind::Restore: return "restore";
  }
  // Reached only by a value outside the enumerators, such as a cast integer. Without a default
  // label, compilers can warn when a new kind has no case.
  return "unknown";
}

}  // namespace marrowleaf::desktop::updater
