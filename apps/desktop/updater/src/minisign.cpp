// Reading minisign keys and signatures and checking them with libsodium: Ed25519 signatures
// and the unkeyed BLAKE2b-512 hash that the pre-hashed kind signs.
#include "updater/minisign.h"

#include <cstring>
#include <optional>
#include <vector>

#include <sodium.h>

namespace marrowleaf::desktop::updater {

namespace {

// Parses minisign key and signature texts into fixed-size arrays and checks them against a file's
// bytes. Both parsers split the text into lines, demand an exact line count and decode Base64 of
// an exact length. verify_signature then checks two signatures with the same key, one over the
// file's hash and one that ties the trusted comment to the first. check_signed_version only reads
// that comment, so its answer means something only once verify_signature has passed.
constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";

bool sodium_ready() {
  // sodium_init answers 1 when the library is already initialised, so only a negative result is a
  // failure. The static runs it once, even with several threads.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// Lines split at LF (a CR before it is dropped); one empty last line is no line.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  // "a\r\nb\n" gives "a" and "b": after the last LF nothing is left, so no empty line is added. A
  // blank line in the middle does count.
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// Strict standard Base64 with padding, of exactly `size` bytes.
std::optional<std::vector<std::uint8_t>> base64_exact(std::string_view text, std::size_t size) {
  if (!sodium_ready()) return std::nullopt;
  // One spare byte lets a text that is one byte too long decode, and the length check below then
  // refuses it.
  std::vector<std::uint8_t> out(size + 1);
  std::size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0)
    return std::nullopt;
  // Given an end pointer, libsodium succeeds even when it stops at a foreign character, so the
  // whole text must be shown to be used.
  if (end != text.data() + text.size() || length != size) return std::nullopt;
  out.resize(size);
  return out;
}

Failure key_failure(std::string detail) { return Failure{FailureKind::KeyDecode, std::move(detail)}; }
Failure signature_failure(std::string detail) {
  return Failure{FailureKind::SignatureDecode, std::move(detail)};
}

}  // namespace

Result<PublicKey, Failure> read_public_key_file(std::string_view text) {
  const auto lines = split_lines(text);
  if (lines.size() != 2 || !lines[0].starts_with(kUntrusted)) return err(key_failure("not a public-key file"));
  // 42 bytes are 2 of algorithm, 8 of key id and 32 of key, which gives the offsets 2 and 10
  // below.
  const auto bytes = base64_exact(lines[1], 42);
  if (!bytes) return err(key_failure("the key line is not Base64 of 42 bytes"));
  if ((*bytes)[0] != 'E' || (*bytes)[1] != 'd') return err(key_failure("not an Ed25519 key"));
  PublicKey key;
  std::memcpy(key.key_id.data(), bytes->data() + 2, 8);
  std::memcpy(key.key.data(), bytes->data() + 10, 32);
  return key;
}

Result<PublicKey, Failure> read_public_key_setting(std::string_view setting) {
  if (!sodium_ready()) return err(key_failure("libsodium could not start"));
  // The file is two short lines; anything much longer is no key.
  if (setting.size() > 4096) return err(key_failure("the key setting is too long"));
  // Base64 decodes to at most three quarters of its length, so a buffer as long as the setting is
  // enough.
  std::string text(setting.size(), '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(text.data()), text.size(), setting.data(),
                        setting.size(), nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != setting.data() + setting.size())
    return err(key_failure("the key setting is not Base64"));
  text.resize(length);
  return read_public_key_file(text);
}

Result<Signature, Failure> read_signature(std::string_view text) {
  const auto lines = split_lines(text);
  if (lines.size() != 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted))
    return err(signature_failure("not a signature file"));
  // 74 bytes are 2 of algorithm, 8 of key id and 64 of signature.
  const auto sig = base64_exact(lines[1], 74);
  if (!sig) return err(signature_failure("the signature line is not Base64 of 74 bytes"));
  // Only the case of the second letter separates the two kinds, "ED" being pre-hashed and "Ed"
  // legacy.
  if ((*sig)[0] != 'E' || (*sig)[1] != 'D')
    return err(signature_failure((*sig)[0] == 'E' && (*sig)[1] == 'd' ? "a legacy signature" : "an unknown algorithm"));
  const auto global = base64_exact(lines[3], 64);
  if (!global) return err(signature_failure("the global signature is not Base64 of 64 bytes"));
  Signature out;
  std::memcpy(out.key_id.data(), sig->data() + 2, 8);
  std::memcpy(out.signature.data(), sig->data() + 10, 64);
  // The prefix is cut off because the global signature covers only the text after it.
  out.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  std::memcpy(out.global_signature.data(), global->data(), 64);
  return out;
}

Status<Failure> verify_signature(const PublicKey& key, const Signature& signature, std::string_view data) {
  if (!sodium_ready()) return err(Failure{FailureKind::SignatureInvalid, "libsodium could not start"});
  // Neither signature covers the key id, so this comparison only gives an early and clearer
  // answer; the checks below decide.
  if (key.key_id != signature.key_id)
    return err(Failure{FailureKind::SignatureInvalid, "signed with another key"});
  std::array<std::uint8_t, crypto_generichash_BYTES_MAX> hash{};
  static_assert(crypto_generichash_BYTES_MAX == 64);
  // A null key of length 0 selects the unkeyed hash, and the 64-byte output length must match what
  // the signer used.
  crypto_generichash(hash.data(), hash.size(), reinterpret_cast<const unsigned char*>(data.data()),
                     data.size(), nullptr, 0);
  if (crypto_sign_verify_detached(signature.signature.data(), hash.data(), hash.size(), key.key.data()) != 0)
    return err(Failure{FailureKind::SignatureInvalid, "the signature does not match the file"});
  // The signed bytes are the 64 raw signature bytes followed directly by the comment, with no
  // separator, so a comment taken from another file's signature fails.
  std::string global(reinterpret_cast<const char*>(signature.signature.data()), signature.signature.size());
  global += signature.trusted_comment;
  if (crypto_sign_verify_detached(signature.global_signature.data(),
                                  reinterpret_cast<const unsigned char*>(global.data()), global.size(),
                                  key.key.data()) != 0)
    return err(Failure{FailureKind::SignatureInvalid, "the trusted comment does not match its signature"});
  return ok_unit();
}

Status<Failure> check_signed_version(const Signature& signature, std::string_view version) {
  constexpr std::string_view kField = "version:";
  bool named = false;
  std::string_view rest = signature.trusted_comment;
  // In "file:a\tversion:1.4.0" the second field matches the version 1.4.0. Repeated separators
  // give empty fields, which are passed over.
  while (!rest.empty()) {
    const auto end = rest.find_first_of("\t ");
    const std::string_view field = rest.substr(0, end);
    if (field.starts_with(kField)) {
      // The whole rest of the field is compared, so "version:1.4.0" does not match 1.4.
      if (field.substr(kField.size()) != version)
        return err(Failure{FailureKind::VersionMismatch, "signed for another version"});
      // The loop goes on after a match, so a later field that names another version still refuses
      // the signature.
      named = true;
    }
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  if (!named) return err(Failure{FailureKind::VersionMismatch, "the signature names no version"});
  return ok_unit();
}

}  // namespace marrowleaf::desktop::updater
