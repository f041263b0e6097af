// The component end to end against a loopback server: check, download with its chunks,
// verification, and installation of a signed package into a scratch root.
#include "updater/updater.h"

#include <gtest/gtest.h>

#include "model/json_text.h"
#include "testing/loopback_server.h"
#include "testing/packages.h"

namespace marrowleaf::desktop::updater {
namespace {

using testing::LoopbackServer;
using testing::ScratchFolder;

// Runs the whole updater against a loopback server: it publishes a signed package, checks for it,
// downloads it and installs it into a scratch folder. release_json writes the release information,
// publish signs the bytes and sets up both routes, and make creates an Updater that trusts the
// fixture's key. A test publishes first, then passes the release from check on to download and
// install. Other tests cover wrong signatures, failing endpoints and the reading of settings, the
// last without a server.
std::string release_json(std::string_view version, std::string_view url, std::string_view signature,
                         std::string_view kind = kFolderKind) {
  model::json::Object package{{"url", std::string(url)}, {"signature", std::string(signature)}};
  model::json::Object platforms{{std::string(kind), model::json::Value(std::move(package))}};
  // Notes and time are fixed, and the first test checks for exactly these; 01:30 at +03:00 falls
  // on 28 February in UTC.
  model::json::Object root{{"version", std::string(version)},
                           {"notes", "Fixes"},
                           {"pub_date", "2026-03-01T01:30:00+03:00"},
                           {"platforms", model::json::Value(std::move(platforms))}};
  return model::json::to_compact(model::json::Value(std::move(root)));
}

class Component : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::minisign_available()) GTEST_SKIP() << "minisign is not installed";
    auto k = testing::make_signing_key(keys.path());
    ASSERT_TRUE(k);
    key = *k;
    // An old program must be in place so that an installation has something to move aside and a
    // refused one has something to leave alone.
    testing::write_file(root + "/bin/marrowleaf-desktop", "old", 0755);
    package = testing::make_tar({{"bin/marrowleaf-desktop", testing::TarEntry::Type::File, "new", 0755},
                                 {"share/big", testing::TarEntry::Type::File, std::string(200000, 'z'), 0644}});
  }

  Updater make(std::vector<std::string> endpoints, bool require_version = true) {
    Settings s;
    s.endpoints = std::move(endpoints);
    s.pubkey = key.setting;
    s.require_signed_version = require_version;
    // The test server speaks plain HTTP, so without this exception its addresses would be refused.
    s.loopback_http = true;
    s.install_root = root;
    auto u = Updater::create(std::move(s));
    EXPECT_TRUE(u) << u.error().detail;
    return std::move(u).value();
  }

  // The two versions are separate so that they can disagree: version goes into the release
  // information, signed_for into the trusted comment of the signature.
  void publish(std::string_view version, std::string_view signed_for, std::string bytes) {
    // Signing has to come before the route is set, because the bytes are moved into the route.
    const auto sig = testing::minisign_sign(key, keys.path(), bytes, "version:" + std::string(signed_for));
    ASSERT_TRUE(sig);
    server.route("/pkg.tar", testing::answer_chunked(std::move(bytes), 4096));
    server.route("/updates/latest.json", testing::answer_with_length(release_json(version, server.url("/pkg.tar"), *sig)));
  }

  LoopbackServer server;
  ScratchFolder keys, scratch;
  testing::SigningKey key;
  // Built from scratch, which therefore has to be declared earlier.
  std::string root = scratch / "marrowleaf";
  std::string package;
};

TEST_F(Component, ChecksDownloadsAndInstallsASignedPackage) {
  publish("1.4.0", "1.4.0", package);
  const auto updater = make({server.url("/updates/latest.json")});
  const auto release = updater.check();
  ASSERT_TRUE(release) << release.error().detail;
  EXPECT_EQ(release->version, "1.4.0");
  EXPECT_EQ(release->notes, "Fixes");
  ASSERT_TRUE(release->pub_date);
  // The UTC date is one day before the written 1 March.
  EXPECT_EQ(utc_date(*release->pub_date), (CalendarDate{2026, 2, 28}));

  std::uint64_t received = 0;
  int chunks = 0;
  // Counts through references to the locals above, which is fine because the callback is only
  // needed while download runs.
  const auto bytes = updater.download(*release, [&](std::size_t n, std::optional<std::uint64_t> total) {
    received += n;
    ++chunks;
    EXPECT_FALSE(total);  // chunked: no length announced
  });
  ASSERT_TRUE(bytes) << bytes.error().detail;
  EXPECT_EQ(bytes->view(), package);
  EXPECT_EQ(received, package.size());
  // Over 200,000 bytes in pieces of 4096 make at least 49 pieces on the wire. How they are grouped
  // into callbacks is not fixed, so the test asks only for more than one.
  EXPECT_GT(chunks, 1);

  // The release is passed along with the bytes because install verifies the signature again and
  // needs it for that.
  const auto program = updater.install(*release, bytes->view());
  ASSERT_TRUE(program) << program.error().detail;
  EXPECT_EQ(*program, root + "/bin/marrowleaf-desktop");
  EXPECT_EQ(testing::read_file(*program), "new");
  // The replaced installation is kept beside the new one.
  EXPECT_EQ(testing::read_file(root + ".previous/bin/marrowleaf-desktop"), "old");
}

TEST_F(Component, NothingMisSignedIsHandedOverOrInstalled) {
  publish("1.4.0", "1.3.0", package);  // signed for another version
  const auto updater = make({server.url("/updates/latest.json")});
  const auto release = updater.check();
  // The check succeeds although the signed version is wrong: verification needs the package, so
  // the mismatch can first appear in download.
  ASSERT_TRUE(release);
  const auto bytes = updater.download(*release);
  ASSERT_FALSE(bytes);
  EXPECT_EQ(bytes.error().kind, FailureKind::VersionMismatch);
  // Given the bytes anyway, installation verifies them itself.
  const auto installed = updater.install(*release, package);
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error().kind, FailureKind::VersionMismatch);
  // The refusal must come before any file is touched.
  EXPECT_EQ(testing::read_file(root + "/bin/marrowleaf-desktop"), "old");
  // Without the version requirement the same package passes.
  EXPECT_TRUE(make({server.url("/updates/latest.json")}, false).download(*release));

  std::string altered = package;
  // Flips one bit and keeps the size. The signed version is still the wrong one too, but the
  // expected kind is SignatureInvalid, because the signature is verified before the version is
  // compared.
  altered[1000] ^= 0x20;
  const auto tampered = updater.install(*release, altered);
  ASSERT_FALSE(tampered);
  EXPECT_EQ(tampered.error().kind, FailureKind::SignatureInvalid);
}

TEST_F(Component, CheckFailuresAndEndpointOrder) {
  server.route("/500", testing::answer_with_length("down", 500));
  server.route("/bad-json", testing::answer_with_length("{\"version\":"));
  // One byte more than 1 MiB (1,048,577), sent without an announced length, must be over the limit
  // for release information.
  server.route("/huge", testing::answer_chunked(std::string((1u << 20) + 1, ' '), 65536));
  // The information is well formed, but its only package is of a kind the updater does not look
  // for.
  server.route("/other-platform", testing::answer_with_length(release_json("1.4.0", "https://x/p", "s", "mac-arm64")));
  struct Case {
    const char* path;
    FailureKind kind;
  };
  for (const Case c : {Case{"/500", FailureKind::Status}, Case{"/bad-json", FailureKind::ReleaseInvalid},
                       Case{"/huge", FailureKind::TooLarge}, Case{"/other-platform", FailureKind::NoPackage}}) {
    // Each path is the only endpoint here, so its own failure is what check returns.
    const auto release = make({server.url(c.path)}).check();
    ASSERT_FALSE(release) << c.path;
    EXPECT_EQ(release.error().kind, c.kind) << c.path;
  }
  publish("1.4.0", "1.4.0", package);
  // The first endpoint answers 500, and check must go on to the second instead of giving up.
  const auto second = make({server.url("/500"), server.url("/updates/latest.json")}).check();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->version, "1.4.0");

  // Default settings hold no endpoint, and that must be refused at creation, not at the first
  // check.
  Settings none;
  EXPECT_EQ(Updater::create(none).error().kind, FailureKind::NoEndpoint);
  Settings plain;
  plain.endpoints = {server.url("/updates/latest.json")};
  EXPECT_EQ(Updater::create(plain).error().kind, FailureKind::Setup);  // HTTP without the loopback exception
}

TEST(ComponentSettings, FromTheConfigurationSection) {
  const auto section = model::json::parse(
      R"({"endpoints":["https://u.example.org/updates/latest.json"],"pubkey":"abc","requireSignedVersion":true})");
  ASSERT_TRUE(section);
  const auto settings = settings_from_json(*section);
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->endpoints, std::vector<std::string>{"https://u.example.org/updates/latest.json"});
  EXPECT_EQ(settings->pubkey, "abc");
  EXPECT_TRUE(settings->require_signed_version);
  // A wrong type makes the whole section fail instead of falling back to a default: an array as
  // the section, text as the list, a number inside the list, and a number as the flag.
  for (const char* bad : {"[]", R"({"endpoints":"x"})", R"({"endpoints":[1]})", R"({"requireSignedVersion":1})"}) {
    const auto parsed = model::json::parse(bad);
    // Each text must be valid JSON, so that the refusal below comes from settings_from_json and
    // not from the parser.
    ASSERT_TRUE(parsed);
    EXPECT_FALSE(settings_from_json(*parsed)) << bad;
  }
}

}  // namespace
}  // namespace marrowleaf::desktop::updater
