// Requests against a loopback server made here: the shapes of answers a server may give, the
// byte cap, the time limits, and the addresses that are never asked.
#include "updater/http.h"

#include <gtest/gtest.h>

#include "testing/loopback_server.h"

namespace marrowleaf::desktop::updater {
namespace {

using testing::LoopbackServer;

// Sends http_get to a loopback server that each test starts for itself, then judges the answer by
// its body, its failure kind and the byte counts passed to the progress callback. Routes have to
// be registered before they are asked for, and server.url supplies the address to ask. Chunks
// collects what the callback was told, while limits gives every request a byte cap and time limits
// that a test may tighten. The last test also puts addresses through address_allowed without
// sending anything.
struct Chunks {
  std::uint64_t received = 0;
  int calls = 0;
  std::vector<std::optional<std::uint64_t>> totals;
  // The callback captures this object by pointer, so the Chunks must stay alive and in place until
  // http_get returns.
  ChunkFn fn() {
    return [this](std::size_t n, std::optional<std::uint64_t> total) {
      received += n;
      ++calls;
      totals.push_back(total);
    };
  }
};

// The 20 second total only keeps a stuck transfer from hanging the run; the test about slow bodies
// sets its own time limits.
HttpLimits limits(std::uint64_t cap) {
  HttpLimits l;
  l.max_bytes = cap;
  l.connect_timeout_ms = 2000;
  l.total_timeout_ms = 20000;
  return l;
}

TEST(Http, AnswerShapes) {
  LoopbackServer server;
  const std::string body(70000, 'b');
  server.route("/length", testing::answer_with_length(body));
  server.route("/chunked", testing::answer_chunked(body, 1000));
  server.route("/close", testing::answer_until_close(body));
  server.route("/empty", testing::answer_with_length(""));
  struct Case {
    const char* path;
    std::optional<std::uint64_t> total;
  };
  // Only a Content-Length answer can state its size ahead. The chunked answer and the one ended by
  // closing must report no total at all, rather than zero or a running count.
  for (const Case c : {Case{"/length", body.size()}, Case{"/chunked", std::nullopt}, Case{"/close", std::nullopt}}) {
    Chunks chunks;
    const auto got = http_get(server.url(c.path), limits(1 << 20), true, chunks.fn());
    ASSERT_TRUE(got) << c.path << ": " << got.error().detail;
    EXPECT_EQ(got->view(), body) << c.path;
    EXPECT_EQ(chunks.received, body.size()) << c.path;
    ASSERT_GE(chunks.calls, 1) << c.path;
    // The total has to be the same in each callback, not just in the first one.
    for (const auto& t : chunks.totals) EXPECT_EQ(t, c.total) << c.path;
  }
  // An empty body is a success without a single callback, so a caller can't rely on a last call to
  // learn that the transfer ended.
  Chunks none;
  const auto empty = http_get(server.url("/empty"), limits(10), true, none.fn());
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->view(), "");
  EXPECT_EQ(none.calls, 0);
}

TEST(Http, FailuresByKind) {
  LoopbackServer server;
  server.route("/500", testing::answer_with_length("oops", 500));
  // 1001 bytes is one over the cap of 1000 used below, so an off-by-one in the cap would show
  // here.
  server.route("/big-announced", testing::answer_with_length(std::string(1001, 'x')));
  server.route("/big-chunked", testing::answer_chunked(std::string(1001, 'x'), 100));
  // Nothing announces the size here, so the excess can only be noticed by counting bytes as they
  // arrive.
  server.route("/big-close", testing::answer_until_close(std::string(5000, 'x')));
  server.route("/exact", testing::answer_chunked(std::string(1000, 'x'), 100));
  // Announces 100 bytes and sends 11. A body cut short must be a failure, never a shorter success.
  server.route("/short", [](testing::Connection& c) {
    c.send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly a part");
  });
  server.route("/garbage", [](testing::Connection& c) { c.send("not http at all\r\n\r\n"); });
  // The target would succeed if asked directly, so a failure shows that the redirect was not
  // followed.
  server.route("/redirect", [&server](testing::Connection& c) {
    c.send("HTTP/1.1 302 Found\r\nLocation: " + server.url("/exact") + "\r\nContent-Length: 0\r\n\r\n");
  });
  struct Case {
    const char* path;
    FailureKind kind;
  };
  for (const Case c : {Case{"/500", FailureKind::Status}, Case{"/missing", FailureKind::Status},
                       Case{"/big-announced", FailureKind::TooLarge}, Case{"/big-chunked", FailureKind::TooLarge},
                       Case{"/big-close", FailureKind::TooLarge}, Case{"/short", FailureKind::Http},
                       Case{"/garbage", FailureKind::Http}, Case{"/redirect", FailureKind::Http}}) {
    Chunks chunks;
    const auto got = http_get(server.url(c.path), limits(1000), true, chunks.fn());
    ASSERT_FALSE(got) << c.path;
    EXPECT_EQ(got.error().kind, c.kind) << c.path << ": " << got.error().detail;
    // The cap also binds what the callback sees: even a request that fails as too large has
    // reported at most 1000 bytes.
    EXPECT_LE(chunks.received, 1000u) << c.path;
  }
  // A body of exactly the cap is taken.
  EXPECT_TRUE(http_get(server.url("/exact"), limits(1000), true));
}

TEST(Http, SlowBodiesAreGivenUp) {
  LoopbackServer server;
  // 20 bytes every 200 ms: 100 bytes a second, below the floor of 1,000.
  server.route("/slow", testing::answer_slowly(std::string(400, 's'), 20, 200, true));
  // The whole body needs about 4 seconds (400 / 20 = 20 pieces, 200 ms apart), so it would arrive
  // complete if the speed floor did not end the request first.
  HttpLimits floor = limits(1 << 20);
  floor.total_timeout_ms = 0;
  floor.low_speed_bytes = 1000;
  floor.low_speed_seconds = 1;
  const auto slow = http_get(server.url("/slow"), floor, true);
  ASSERT_FALSE(slow);
  EXPECT_EQ(slow.error().kind, FailureKind::Http);

  // Here the total time ends the request: 500 ms allows only a few of the 20 pieces. Both limits
  // give the kind Http, so the kind alone does not tell a timeout from a broken answer.
  HttpLimits deadline = limits(1 << 20);
  deadline.total_timeout_ms = 500;
  const auto late = http_get(server.url("/slow"), deadline, true);
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().kind, FailureKind::Http);
}

TEST(Http, OnlyHttpsAndTheLoopbackException) {
  struct Case {
    const char* url;
    bool plain, loopback;  // allowed without and with the loopback exception
  };
  const Case cases[] = {
      {"https://updates.example.org/updates/latest.json", true, true},
      {"HTTPS://updates.example.org/x", true, true},
      {"http://updates.example.org/x", false, false},
      {"http://127.0.0.1:8080/x", false, true},
      {"http://127.0.0.1/x", false, true},
      {"http://localhost:8080/x", false, false},
      {"http://127.0.0.2:8080/x", false, false},
      {"http://127.0.0.1@evil.example.org/x", false, false},
      {"http://127.0.0.1:80@evil.example.org/x", false, false},
      {"ftp://updates.example.org/x", false, false},
      {"file:///etc/passwd", false, false},
      {"updates.example.org/x", false, false},
      {"", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(address_allowed(c.url, false), c.plain) << c.url;
    EXPECT_EQ(address_allowed(c.url, true), c.loopback) << c.url;
  }
  LoopbackServer server;
  server.route("/x", testing::answer_with_length("x"));
  const auto refused = http_get(server.url("/x"), limits(10), false);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, FailureKind::Http);
  // The error alone could also come from a request that was sent and then dropped; the hit count
  // shows that the server was never asked.
  EXPECT_EQ(server.hits("/x"), 0);
}

}  // namespace
}  // namespace marrowleaf::desktop::updater
