// The update commands through the command table against a loopback server: the two gates, the
// automatic check made once, the answers and their log lines, progress events, the package kept
// with its release, installation into a scratch root and the restart it asks for.
#include "shell_core/update.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "inline_calls.h"
#include "model/json_text.h"
#include "testing/loopback_server.h"
#include "testing/packages.h"

namespace marrowleaf::shell {
namespace {

namespace json = model::json;
namespace kit = marrowleaf::testing;
using testing::answer_text;
using testing::call_command;

// What publish puts on the server for one release. The tests fill it by position, so the order of
// the fields matters.
struct Release {
  std::string version = "1.4.0";
  std::optional<std::string> notes = std::nullopt;
  std::optional<std::string> date = std::nullopt;
  std::string kind = "linux-x86_64-tar";
  std::string signed_for = "";  // "": the version
};

// Runs the real commands against an UpdateState wired to a loopback server and scratch folders.
// Members are destroyed in reverse order, so state goes before the mutex, events and restarts that
// its callbacks use; keep it declared below them.
class Updates : public ::testing::Test {
 protected:
  void SetUp() override {
    // Packages are signed with the minisign tool, so without it each test of this fixture is
    // skipped; a skip in SetUp also keeps the test body from running.
    if (!kit::minisign_available()) GTEST_SKIP() << "minisign is not installed";
    auto k = kit::make_signing_key(keys.path());
    ASSERT_TRUE(k);
    key = *k;
    kit::write_file(data / "prefs.json", R"({"update_check":true})");
    // The installed program reads "old" and the packaged one "new", so its content shows whether
    // an installation took place. The 300000-byte filler spreads the download over many chunks.
    kit::write_file(root + "/bin/marrowleaf-desktop", "old", 0755);
    package = kit::make_tar({{"bin/marrowleaf-desktop", kit::TarEntry::Type::File, "new", 0755},
                             {"share/big", kit::TarEntry::Type::File, std::string(300000, 'z'), 0644}});
    store.folder = data.path();
    make_state(section());
  }

  // Empty arguments stand for the working key and the server's address. A section with a truly
  // empty endpoint list therefore cannot be made here and is written out by hand in the gate
  // cases.
  json::Value section(std::string pubkey = "", json::Array endpoints = {}) {
    if (pubkey.empty()) pubkey = key.setting;
    if (endpoints.empty()) endpoints.push_back(server.url("/updates/latest.json"));
    return json::Object{{"endpoints", std::move(endpoints)}, {"pubkey", std::move(pubkey)},
                        {"requireSignedVersion", true}};
  }

  // A new state forgets the pending update, the package and the automatic check. states.updates
  // must be set again each time, because the state it pointed to is destroyed by the assignment.
  void make_state(json::Value updater_section) {
    UpdateOptions options;
    options.section = std::move(updater_section);
    options.loopback_http = true;
    options.install_root = root;
    // A download may run on a thread of its own, so events are added and taken under the mutex.
    options.emit_update = [this](const std::string& payload) {
      std::lock_guard lock(mutex);
      events.push_back(payload);
    };
    // The restart is only recorded, and true tells the caller that it worked.
    options.restart = [this](const std::vector<std::string>& argv) {
      restarts.push_back(argv);
      return true;
    };
    state = std::make_unique<UpdateState>(std::move(options));
    states.updates = state.get();
  }

  void publish(const Release& r, std::string bytes, bool chunked = true) {
    // Signing comes before the bytes are moved into the route. The version given to the signature
    // normally equals the published one; signed_for makes them differ.
    const auto sig = kit::minisign_sign(key, keys.path(), bytes,
                                        "version:" + (r.signed_for.empty() ? r.version : r.signed_for));
    ASSERT_TRUE(sig);
    // A chunked answer announces no length, so progress has no total until the end; the other form
    // sends the length first.
    server.route("/pkg.tar", chunked ? kit::answer_chunked(std::move(bytes), 8192) : kit::answer_with_length(std::move(bytes)));
    json::Object info{{"version", r.version},
                      {"platforms", json::Object{{r.kind, json::Object{{"url", server.url("/pkg.tar")}, {"signature", *sig}}}}}};
    // Absent notes and dates are left out of the JSON altogether rather than written as null.
    if (r.notes) info["notes"] = *r.notes;
    if (r.date) info["pub_date"] = *r.date;
    server.route("/updates/latest.json", kit::answer_with_length(json::to_compact(json::Value(std::move(info)))));
  }

  std::string call(const std::string& name, std::string_view args = "{}") {
    return answer_text(call_command(states, name, args));
  }
  std::string check(bool automatic = false) {
    return call("app_check_update", automatic ? R"({"automatic":true})" : R"({"automatic":false})");
  }
  // Swapping empties the list, so each call returns only what was emitted since the last one.
  std::vector<std::string> taken_events() {
    std::lock_guard lock(mutex);
    std::vector<std::string> out;
    out.swap(events);
    return out;
  }

  kit::LoopbackServer server;
  kit::ScratchFolder keys, data, scratch;
  kit::SigningKey key;
  std::string root = scratch / "marrowleaf";
  std::string package;
  std::mutex mutex;
  std::vector<std::string> events;
  std::vector<std::vector<std::string>> restarts;
  testing::MemoryLog log;
  desktop::Backend backend;
  desktop::Store store;
  desktop::Diagnostics diagnostics;
  desktop::OpenQueue queue;
  std::unique_ptr<UpdateState> state;
  desktop::States states{&backend, &store, &log, &queue, nullptr, &diagnostics};
};

// Both the download and the install command give this answer when they have nothing to work on or
// another download is running. The tests tell a refusal from a failed installation by the log,
// since only the latter writes a line.
const std::string kInstallFailed =
    R"(error: {"code":"update-install-failed","message":"the update could not be installed"})";

std::string check_failed(std::string_view text) {
  return R"(error: {"code":"update-check-failed","message":"could not check for updates: )" + std::string(text) + "\"}";
}

TEST_F(Updates, GatesComeFirstAndAreNotLogged) {
  const json::Value no_section;
  struct Case {
    const char* name;
    bool preference;
    json::Value section;
    const char* answer;
  };
  // The preference is looked at before the section, so with both missing the answer is "disabled".
  // White space in a key includes the wide space U+3000, not just ASCII.
  const Case cases[] = {
      {"preference off", false, section(), R"({"type":"disabled"})"},
      {"preference off and no section", false, no_section, R"({"type":"disabled"})"},
      {"no section", true, no_section, R"({"type":"unavailable"})"},
      {"section not an object", true, json::Array{}, R"({"type":"unavailable"})"},
      {"key of white space", true, section(" \t\u3000"), R"({"type":"unavailable"})"},
      {"placeholder key", true, section("RWQ-PLACEHOLDER-KEY"), R"({"type":"unavailable"})"},
      {"no endpoints", true, json::Object{{"endpoints", json::Array{}}, {"pubkey", key.setting}}, R"({"type":"unavailable"})"},
      {"endpoints not a list", true, json::Object{{"endpoints", "x"}, {"pubkey", key.setting}}, R"({"type":"unavailable"})"},
  };
  for (const auto& c : cases) {
    kit::write_file(data / "prefs.json", c.preference ? R"({"update_check":true})" : R"({"update_check":false})");
    make_state(c.section);
    // The second automatic call shows that a gate's answer does not turn into the "did not
    // succeed" text of a failed first check.
    for (const bool automatic : {false, true, true}) EXPECT_EQ(check(automatic), c.answer) << c.name;
  }
  // No data directory: no preference.
  store.folder.reset();
  make_state(section());
  EXPECT_EQ(check(), R"({"type":"disabled"})");
  EXPECT_EQ(log.taken(), std::vector<std::string>{});
  // No case above got as far as the network.
  EXPECT_EQ(server.hits("/updates/latest.json"), 0);
}

TEST_F(Updates, AnswersAndTheirLogLines) {
  struct Case {
    const char* name;
    Release release;
    std::string answer;
    std::string line;
  };
  const std::string long_notes(4100, 'n');
  // The version loses its "v" and leading zero, and the notes their outer spaces. 01:30 on 1 March
  // at +03:00 is 22:30 UTC on 28 February, hence the earlier date. Notes of 4100 letters are cut
  // to 4000 and an ellipsis. An impossible date such as 30 February fails the whole check instead
  // of being dropped.
  const Case cases[] = {
      {"newer", {"v01.4.0", "  Fixes  ", "2026-03-01T01:30:00+03:00"},
       R"({"type":"available","version":"1.4.0","notes":"Fixes","released":"2026-02-28"})",
       "INFO update check: newer build available"},
      {"no notes nor date", {"1.4.0"}, R"({"type":"available","version":"1.4.0","notes":null,"released":null})",
       "INFO update check: newer build available"},
      {"long notes", {"1.4.0", long_notes},
       R"({"type":"available","version":"1.4.0","notes":")" + std::string(4000, 'n') + "…\",\"released\":null}",
       "INFO update check: newer build available"},
      {"same version", {"0.2.0"}, R"({"type":"up-to-date"})", "INFO update check: up to date"},
      {"older", {"0.1.9"}, R"({"type":"up-to-date"})", "INFO update check: up to date"},
      {"unreadable version", {"1.4"}, R"({"type":"unreadable"})", "INFO update check: unreadable information"},
      {"fallback kind", {"1.4.0", std::nullopt, std::nullopt, "linux-x86_64"},
       R"({"type":"available","version":"1.4.0","notes":null,"released":null})", "INFO update check: newer build available"},
      {"other platform", {"1.4.0", std::nullopt, std::nullopt, "darwin-aarch64"}, R"({"type":"not-for-this-install"})",
       "INFO update check: none for this install"},
      {"no calendar date", {"1.4.0", std::nullopt, "2026-02-30T10:00:00Z"},
       check_failed("the release date in the update information"), "WARN update check failed: UpdateCheckFailed"},
  };
  for (const auto& c : cases) {
    publish(c.release, package);
    EXPECT_EQ(check(), c.answer) << c.name;
    // taken empties the log, so each case must write exactly one line of its own.
    EXPECT_EQ(log.taken(), std::vector<std::string>{c.line}) << c.name;
  }
}

TEST_F(Updates, AnAnswerOtherThanAvailableClearsThePendingUpdate) {
  // One version cannot be read and the other is not newer. Both are completed checks, and either
  // one withdraws the 1.4.0 offered before.
  for (const char* version : {"1.4", "0.2.0"}) {
    publish({"1.4.0"}, package);
    EXPECT_NE(check().find("available"), std::string::npos);
    publish({version}, package);
    check();
    EXPECT_EQ(call("app_download_update"), kInstallFailed) << version;
  }
  // A failed check changes nothing: the pending update stays.
  publish({"1.4.0"}, package);
  check();
  server.route("/updates/latest.json", kit::answer_with_length("down", 500));
  check();
  EXPECT_EQ(call("app_download_update"), "null");
}

TEST_F(Updates, ServerFailuresAreCheckFailures) {
  struct Case {
    const char* name;
    kit::Handler handler;
    const char* text;
  };
  // The limit is passed by ten bytes of plain spaces. The last case promises 50 bytes and sends
  // three, which is a connection failure; the bad JSON arrives at its full length and so is blamed
  // on the information.
  const Case cases[] = {
      {"status 500", kit::answer_with_length("down", 500), "the connection to the update server"},
      {"bad JSON", kit::answer_with_length("{\"version\":"), "the update information"},
      {"not an object", kit::answer_chunked("[1,2]", 2), "the update information"},
      {"over 1 MiB", kit::answer_until_close(std::string((1u << 20) + 10, ' ')), "the update information"},
      {"cut short", [](kit::Connection& c) { c.send("HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\n{\"v"); },
       "the connection to the update server"},
  };
  for (const auto& c : cases) {
    server.route("/updates/latest.json", c.handler);
    EXPECT_EQ(check(), check_failed(c.text)) << c.name;
    EXPECT_EQ(log.taken(), std::vector<std::string>{"WARN update check failed: UpdateCheckFailed"}) << c.name;
  }
  // Without the loopback exception the server's plain HTTP address cannot make a checker.
  UpdateOptions strict;
  strict.section = section();
  // loopback_http is left at its default here, while the section and the server are the same as
  // before, so only the address rule can cause the failure.
  UpdateState https_only(std::move(strict));
  states.updates = &https_only;
  EXPECT_EQ(check(), check_failed("the update information"));
  EXPECT_EQ(log.taken(), std::vector<std::string>{"WARN update check failed: UpdateCheckFailed"});
}

TEST_F(Updates, AutomaticCheckIsMadeOnce) {
  server.route("/updates/latest.json", kit::answer_with_length("down", 500));
  EXPECT_EQ(check(true), check_failed("the connection to the update server"));
  EXPECT_EQ(log.taken().size(), 1u);
  // The second automatic call does not ask the server again. It has its own text, and the hit
  // count below stays at 1.
  EXPECT_EQ(check(true), check_failed("the check made at start did not succeed"));
  EXPECT_EQ(server.hits("/updates/latest.json"), 1);
  // A manual check in between becomes the answer of later automatic calls.
  publish({"1.4.0"}, package);
  const auto manual = check(false);
  EXPECT_EQ(manual, R"({"type":"available","version":"1.4.0","notes":null,"released":null})");
  log.taken();
  // The stored answer is given word for word, with no request and no log line.
  EXPECT_EQ(check(true), manual);
  EXPECT_EQ(server.hits("/updates/latest.json"), 2);
  EXPECT_EQ(log.taken(), std::vector<std::string>{});
}

TEST_F(Updates, DownloadInstallAndRestart) {
  // Walks the stages in order: each command is first tried too early and must refuse without
  // touching anything.
  EXPECT_EQ(call("app_download_update"), kInstallFailed);  // nothing pending
  EXPECT_EQ(call("app_install_update"), kInstallFailed);
  publish({"1.4.0"}, package);
  check();
  log.taken();
  EXPECT_EQ(call("app_install_update"), kInstallFailed);  // nothing downloaded
  EXPECT_EQ(log.taken(), std::vector<std::string>{});

  EXPECT_EQ(call("app_download_update"), "null");
  auto got = taken_events();
  // A chunked package gives at least one event with an unknown total and then a closing one, where
  // the total equals the bytes received.
  ASSERT_GE(got.size(), 2u);
  EXPECT_EQ(got.front().find(R"("total":null)") != std::string::npos, true) << got.front();
  EXPECT_NE(got.front(), got.back());
  const std::string size = std::to_string(package.size());
  EXPECT_EQ(got.back(), R"({"received":)" + size + R"(,"total":)" + size + "}");
  EXPECT_EQ(log.taken(), std::vector<std::string>{"INFO update downloaded"});

  // Downloaded already: nothing again, no event.
  EXPECT_EQ(call("app_download_update"), "null");
  EXPECT_EQ(taken_events(), std::vector<std::string>{});
  EXPECT_EQ(server.hits("/pkg.tar"), 1);

  EXPECT_EQ(call("app_install_update"), "null");
  // The restart gets the program's path inside the install root as its only argument.
  EXPECT_EQ(restarts, (std::vector<std::vector<std::string>>{{root + "/bin/marrowleaf-desktop"}}));
  EXPECT_EQ(kit::read_file(root + "/bin/marrowleaf-desktop"), "new");
  EXPECT_EQ(log.taken(), std::vector<std::string>{"INFO update installed; restarting"});
}

TEST_F(Updates, AnnouncedLengthIsTheProgressTotal) {
  publish({"1.4.0"}, package, false);
  check();
  EXPECT_EQ(call("app_download_update"), "null");
  const std::string size = std::to_string(package.size());
  // With a Content-Length the total is known from the first event, not just in the closing one.
  for (const auto& e : taken_events()) EXPECT_NE(e.find(R"("total":)" + size), std::string::npos) << e;
}

TEST_F(Updates, ACheckDropsThePackage) {
  publish({"1.4.0"}, package);
  check();
  EXPECT_EQ(call("app_download_update"), "null");
  // The second check finds the same 1.4.0, yet the package is dropped all the same: it belongs to
  // the earlier check's result, and a new download is needed.
  check();
  log.taken();
  EXPECT_EQ(call("app_install_update"), kInstallFailed);
  EXPECT_EQ(log.taken(), std::vector<std::string>{});
  EXPECT_EQ(kit::read_file(root + "/bin/marrowleaf-desktop"), "old");
}

TEST_F(Updates, MisSignedPackageIsNotKept) {
  // The package bytes are properly signed, but for 1.3.0 while 1.4.0 is published. Without the
  // version check an older signed package could be passed off as a newer one.
  publish({"1.4.0", std::nullopt, std::nullopt, "linux-x86_64-tar", "1.3.0"}, package);
  check();
  log.taken();
  EXPECT_EQ(call("app_download_update"),
            R"(error: {"code":"update-signature","message":"the update did not pass the signature check; nothing was installed"})");
  for (const auto& e : taken_events()) EXPECT_NE(e.find(R"("total":null)"), std::string::npos) << e;  // no final event
  EXPECT_EQ(log.taken(), std::vector<std::string>{"WARN update download failed: UpdateSignature"});
  EXPECT_EQ(call("app_install_update"), kInstallFailed);
  EXPECT_EQ(log.taken(), std::vector<std::string>{});

  // Had the package been kept, this call would answer "null" without a request. The download error
  // shows that it went back to the server.
  server.route("/pkg.tar", kit::answer_with_length("gone", 500));
  EXPECT_EQ(call("app_download_update"),
            R"(error: {"code":"update-download-failed","message":"the update could not be downloaded"})");
  EXPECT_EQ(log.taken(), std::vector<std::string>{"WARN update download failed: UpdateDownloadFailed"});
}

TEST_F(Updates, FailedInstallKeepsThePendingUpdateButNotThePackage) {
  // The archive is signed correctly but lacks bin/marrowleaf-desktop, so the download passes and
  // only the installation can fail.
  publish({"1.4.0"}, kit::make_tar({{"bin/other", kit::TarEntry::Type::File, "x", 0755}}));
  check();
  EXPECT_EQ(call("app_download_update"), "null");
  log.taken();
  EXPECT_EQ(call("app_install_update"), kInstallFailed);
  EXPECT_EQ(log.taken(), std::vector<std::string>{"WARN update install failed: UpdateInstallFailed"});
  // The failed attempt used up the package, so this second call is a plain refusal and logs
  // nothing.
  EXPECT_EQ(call("app_install_update"), kInstallFailed);
  EXPECT_EQ(log.taken(), std::vector<std::string>{});
  // Still pending: a new download is possible.
  EXPECT_EQ(call("app_download_update"), "null");
  EXPECT_TRUE(restarts.empty());
}

// The package arrives in two parts; the second waits for the test.
kit::Handler held_package(std::string bytes, std::shared_future<void> release, std::promise<void>* started) {
  return [bytes = std::move(bytes), release, started](kit::Connection& c) {
    c.send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(bytes.size()) + "\r\n\r\n");
    c.send(std::string_view(bytes).substr(0, 1000));
    started->set_value();
    release.wait();
    c.send(std::string_view(bytes).substr(1000));
  };
}

TEST_F(Updates, InstallDuringADownloadAndACheckInBetween) {
  publish({"1.4.0"}, package);
  check();
  std::promise<void> go, started;
  // Replaces the route that publish made, so that the 1.4.0 package stops halfway until go is set.
  server.route("/pkg.tar", held_package(package, go.get_future().share(), &started));
  std::string downloaded;
  std::thread download([&] { downloaded = call("app_download_update"); });
  // Without this wait the installation below could run before the download has begun, and would be
  // refused for the wrong reason.
  started.get_future().wait();
  // Busy: the installation does not start, and does not clear the download's mark.
  EXPECT_EQ(call("app_install_update"), kInstallFailed);
  EXPECT_EQ(call("app_download_update"), kInstallFailed);
  // A check while the package of 1.4.0 is on its way offers 1.5.0.
  const auto sig = kit::minisign_sign(key, keys.path(), package, "version:1.5.0");
  ASSERT_TRUE(sig);
  server.route("/updates/latest.json",
               kit::answer_with_length(json::to_compact(json::Value(json::Object{
                   {"version", "1.5.0"},
                   {"platforms", json::Object{{"linux-x86_64-tar", json::Object{{"url", server.url("/pkg2.tar")},
                                                                                {"signature", *sig}}}}}}))));
  server.route("/pkg2.tar", kit::answer_with_length(package));
  EXPECT_EQ(check(), R"({"type":"available","version":"1.5.0","notes":null,"released":null})");
  // This must come before join: the download thread cannot finish until the server sends the rest.
  go.set_value();
  download.join();
  EXPECT_EQ(downloaded, "null");  // ends normally
  log.taken();
  // The package belongs to 1.4.0, no longer the pending update: never installed.
  EXPECT_EQ(call("app_install_update"), kInstallFailed);
  EXPECT_EQ(log.taken(), std::vector<std::string>{});
  EXPECT_EQ(kit::read_file(root + "/bin/marrowleaf-desktop"), "old");
  // The download of the pending update then installs.
  EXPECT_EQ(call("app_download_update"), "null");
  // The finished 1.4.0 download did not count as the package of 1.5.0, so a request of its own was
  // needed.
  EXPECT_EQ(server.hits("/pkg2.tar"), 1);
  EXPECT_EQ(call("app_install_update"), "null");
  EXPECT_EQ(restarts.size(), 1u);
}

TEST(UpdateSection, FromTheConfiguration) {
  UpdaterSettings settings;
  // Default settings give a section that the gate treats as unavailable; with both an endpoint and
  // a key it counts as configured.
  EXPECT_FALSE(updater_configured(updater_section(settings)));  // no key, no endpoint
  settings.endpoints = {"https://updates.example.org/updates/latest.json"};
  settings.pubkey = "UldRVU5RQnpUaFZtU2V0R3NkNS8rYzBQbHJLck11cUlzMjlwTXV4MUNodkJKRE13dGR1a1J0Q0s=";
  const auto section = updater_section(settings);
  EXPECT_TRUE(updater_configured(section));
  // The key and endpoints go into the section unchanged, and requireSignedVersion is written as
  // true although the settings here never mention it.
  EXPECT_EQ(json::to_compact(section),
            R"({"endpoints":["https://updates.example.org/updates/latest.json"],"pubkey":")" + settings.pubkey +
                R"(","requireSignedVersion":true})");
}

}  // namespace
}  // namespace marrowleaf::shell
