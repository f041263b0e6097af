// Signatures made by the minisign program verify; every altered or foreign one fails.
#include "updater/minisign.h"

#include <gtest/gtest.h>

#include "base/base64.h"
#include "testing/packages.h"

namespace marrowleaf::desktop::updater {
namespace {

using testing::ScratchFolder;

// Has the minisign program sign data with fresh keys, then reads and verifies the results with the
// updater's own code. The fixture makes two key pairs per test, sign produces a signature file's
// text with the first, and check runs the steps from key setting to version in order. Tests alter
// one input at a time and expect the failure kind of the step that should notice it. Without the
// program installed, the tests are skipped.
class Minisign : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::minisign_available()) GTEST_SKIP() << "minisign is not installed";
    // The two names keep the key files apart, as both pairs go into the same folder.
    auto k = testing::make_signing_key(folder.path(), "one");
    auto other = testing::make_signing_key(folder.path(), "two");
    ASSERT_TRUE(k && other);
    key = *k;
    other_key = *other;
  }

  std::string sign(std::string_view data, std::string_view comment, bool legacy = false) {
    auto sig = testing::minisign_sign(key, folder.path(), data, comment, legacy);
    EXPECT_TRUE(sig);
    return sig.value_or("");
  }

  // Checks as the component does: the key setting, the signature, then the version.
  Status<Failure> check(const std::string& setting, std::string_view sig, std::string_view data,
                        std::string_view version = "1.4.0") {
    // The first step that fails decides the kind: key, then signature text, then verification,
    // then version. The version comes last because the trusted comment it is read from counts for
    // nothing until the signature over it has been verified.
    auto pk = read_public_key_setting(setting);
    if (!pk) return err(pk.error());
    auto s = read_signature(sig);
    if (!s) return err(s.error());
    if (auto v = verify_signature(*pk, *s, data); !v) return v;
    return check_signed_version(*s, version);
  }

  // The keys refer to a secret file in this folder, so it has to last as long as they are used for
  // signing.
  ScratchFolder folder;
  testing::SigningKey key, other_key;
  const std::string data = std::string(100000, 'x') + "the package";
};

TEST_F(Minisign, SignatureOfTheProgramVerifies) {
  const auto sig = sign(data, "version:1.4.0");
  EXPECT_TRUE(check(key.setting, sig, data));
  // The key as a file reads the same.
  auto file = read_public_key_file(key.public_text);
  // The setting is the Base64 form of the same two-line text, so both ways must give the same key
  // and key id.
  auto setting = read_public_key_setting(key.setting);
  ASSERT_TRUE(file && setting);
  EXPECT_EQ(file->key, setting->key);
  EXPECT_EQ(file->key_id, setting->key_id);
}

TEST_F(Minisign, VersionAmongOtherFields) {
  // Fields are separated by tabs, and the version must be found even when it is not the first.
  const auto sig = sign(data, "timestamp:1700000000\tfile:p.tar\tversion:1.4.0");
  EXPECT_TRUE(check(key.setting, sig, data));
}

TEST_F(Minisign, AlteredOrForeignSignaturesFail) {
  const auto good = sign(data, "version:1.4.0");
  std::string flipped = data;
  // Changes a single bit, turning one x into a y; the length stays the same.
  flipped[500] ^= 0x01;
  std::string other_comment = good;  // trusted comment edited by hand: the global signature fails
  // 13 is the length of version:1.4.0, and the new text is as long, so nothing else in the file
  // moves.
  other_comment.replace(other_comment.find("version:1.4.0"), 13, "version:1.5.0");

  struct Case {
    const char* name;
    std::string setting, sig, data, version;
    FailureKind kind;
  };
  // The edited comment is checked against 1.5.0, the version it now claims, so only the signature
  // can refuse it. A legacy signature is refused while being read, before any verification. Two
  // signed versions are refused even though one of them matches. The key of one line is valid
  // Base64, but its second line is missing.
  const Case cases[] = {
      {"flipped byte", key.setting, good, flipped, "1.4.0", FailureKind::SignatureInvalid},
      {"another key", other_key.setting, good, data, "1.4.0", FailureKind::SignatureInvalid},
      {"legacy signature", key.setting, sign(data, "version:1.4.0", true), data, "1.4.0",
       FailureKind::SignatureDecode},
      {"another version signed", key.setting, sign(data, "version:1.3.0"), data, "1.4.0",
       FailureKind::VersionMismatch},
      {"version with a v", key.setting, sign(data, "version:v1.4.0"), data, "1.4.0", FailureKind::VersionMismatch},
      {"no version signed", key.setting, sign(data, "timestamp:1\tfile:p.tar"), data, "1.4.0",
       FailureKind::VersionMismatch},
      {"two versions signed", key.setting, sign(data, "version:1.4.0 version:1.5.0"), data, "1.4.0",
       FailureKind::VersionMismatch},
      {"trusted comment edited", key.setting, other_comment, data, "1.5.0", FailureKind::SignatureInvalid},
      {"not a signature", key.setting, "hello", data, "1.4.0", FailureKind::SignatureDecode},
      {"key not Base64", "!!!", good, data, "1.4.0", FailureKind::KeyDecode},
      {"key of one line", base::base64_encode("untrusted comment: x\n"), good, data, "1.4.0", FailureKind::KeyDecode},
      {"empty key", "", good, data, "1.4.0", FailureKind::KeyDecode},
  };
  for (const auto& c : cases) {
    const auto result = check(c.setting, c.sig, c.data, c.version);
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error().kind, c.kind) << c.name << ": " << result.error().detail;
  }
}

TEST_F(Minisign, SignatureLinesMustBeExact) {
  const auto good = sign(data, "version:1.4.0");
  // The inner find gives the end of the first line and the outer one the end of the second, which
  // holds the signature; the space goes just before that line break.
  const auto lines_end = good.find('\n', good.find('\n') + 1);
  std::string padded = good;  // a space after the signature line
  padded.insert(lines_end, " ");
  std::string crlf;
  for (char c : good) {
    // Turns each line end into CR LF, as an editor or a transfer may do.
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  EXPECT_FALSE(read_signature(padded));
  EXPECT_FALSE(read_signature(good + "extra line\n"));
  EXPECT_TRUE(read_signature(crlf));
  // Reading is not enough here: the trusted comment is itself signed, so a CR left at its end
  // would make verification fail.
  EXPECT_TRUE(check(key.setting, crlf, data));
}

}  // namespace
}  // namespace marrowleaf::desktop::updater
