// Signature files of the minisign format, checked with libsodium. Only the pre-hashed kind is
// taken: Ed25519 over the BLAKE2b-512 hash of the file ("ED"); the legacy kind ("Ed", over the
// whole file) is refused. The trusted comment is covered by the global signature.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"
#include "updater/failure.h"

namespace marrowleaf::desktop::updater {

struct PublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct Signature {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};  // over the BLAKE2b-512 hash of the file
  std::string trusted_comment;                // the text after "trusted comment: "
  std::array<std::uint8_t, 64> global_signature{};  // over signature ‖ trusted comment
};

// The two lines of a public-key file: "untrusted comment: …", then Base64 of "Ed", the key id
// and the key. KeyDecode on any other shape.
Result<PublicKey, Failure> read_public_key_file(std::string_view text);
// The setting form: Base64 of that file's text.
Result<PublicKey, Failure> read_public_key_setting(std::string_view setting);

// The four lines of a signature file. SignatureDecode on any other shape, legacy included.
Result<Signature, Failure> read_signature(std::string_view text);

// SignatureInvalid when the key ids differ, the file's signature or the global one fails.
Status<Failure> verify_signature(const PublicKey& key, const Signature& signature, std::string_view data);

// The trusted comment's fields (separated by tabs or spaces) hold "version:X" with X equal to
// `version`, and no field names another version. VersionMismatch otherwise.
Status<Failure> check_signed_version(const Signature& signature, std::string_view version);

}  // namespace marrowleaf::desktop::updater
