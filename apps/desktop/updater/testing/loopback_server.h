// A small HTTP/1.1 server on 127.0.0.1 for the tests: each request's path goes to a handler
// that writes the raw answer to the connection, so that a test can answer any way it likes
// (chunked, without a length, slowly, with a failing status).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace marrowleaf::testing {

class Connection {
 public:
  explicit Connection(int fd) : fd_(fd) {}
  // False once the peer has gone.
  bool send(std::string_view bytes);

 private:
  int fd_;
};

using Handler = std::function<void(Connection&)>;

class LoopbackServer {
 public:
  LoopbackServer();
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  void route(std::string path, Handler handler);
  // "http://127.0.0.1:PORT" followed by the path.
  std::string url(std::string_view path) const;
  // Requests seen for the path so far.
  int hits(std::string_view path) const;

 private:
  void accept_loop();
  void serve(int fd);

  int listen_fd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::map<std::string, Handler, std::less<>> routes_;
  std::map<std::string, int, std::less<>> hits_;
  std::vector<std::thread> workers_;
  std::thread acceptor_;
};

// Answers of the usual shapes.
Handler answer_with_length(std::string body, int status = 200);
Handler answer_chunked(std::string body, std::size_t chunk);
Handler answer_until_close(std::string body);  // no length, no chunks: the end is the close
// Sends `body` in pieces of `piece` bytes with a pause of `pause_ms` after each.
Handler answer_slowly(std::string body, std::size_t piece, int pause_ms, bool announce_length);

}  // namespace marrowleaf::testing
