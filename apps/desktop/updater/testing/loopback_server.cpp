// The tests' loopback HTTP server: one thread accepts, one thread per connection serves.
#include "testing/loopback_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>

namespace marrowleaf::testing {

// Serves canned HTTP answers to tests over real sockets. The acceptor thread starts a worker for
// each connection; the worker reads the request head, counts the path, and lets the routed Handler
// write raw bytes through Connection::send, which repeats partial writes until all is sent or the
// peer is gone. Routes, hits and workers are shared between threads under one mutex, which is not
// held while a handler runs. The answer_ functions build handlers that own their body, so one
// route can answer many requests.
bool Connection::send(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

LoopbackServer::LoopbackServer() {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) throw std::runtime_error("socket");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free port, which getsockname reads back below, so servers
  // running side by side do not collide.
  addr.sin_port = 0;
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listen_fd_, 16) != 0)
    throw std::runtime_error("bind");
  socklen_t len = sizeof addr;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  // Started last, as the thread uses the listening socket. The socket already listens by now, so a
  // client may connect as soon as the constructor returns.
  acceptor_ = std::thread([this] { accept_loop(); });
}

LoopbackServer::~LoopbackServer() {
  // Set before the shutdown, so that the acceptor finds it when the shutdown wakes its poll.
  stopping_ = true;
  ::shutdown(listen_fd_, SHUT_RDWR);
  // Joined before the descriptor is closed, so the loop cannot poll a number that has been reused.
  // Afterwards no new workers can appear.
  acceptor_.join();
  ::close(listen_fd_);
  std::vector<std::thread> workers;
  {
    std::lock_guard lock(mutex_);
    // Taken out under the lock but joined without it: serve needs the same mutex, and joining
    // while holding it would deadlock. The joins wait for running handlers to finish.
    workers.swap(workers_);
  }
  for (auto& w : workers) w.join();
}

void LoopbackServer::route(std::string path, Handler handler) {
  std::lock_guard lock(mutex_);
  routes_[std::move(path)] = std::move(handler);
}

std::string LoopbackServer::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

int LoopbackServer::hits(std::string_view path) const {
  std::lock_guard lock(mutex_);
  auto it = hits_.find(path);
  return it == hits_.end() ? 0 : it->second;
}

void LoopbackServer::accept_loop() {
  while (!stopping_) {
    pollfd p{listen_fd_, POLLIN, 0};
    // The 100 ms limit makes the loop look at stopping_ regularly even when no client connects.
    if (::poll(&p, 1, 100) <= 0) continue;
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard lock(mutex_);
    workers_.emplace_back([this, fd] { serve(fd); });
  }
}

void LoopbackServer::serve(int fd) {
  std::string request;
  char buffer[4096];
  // Reads up to the blank line that ends the head, or about 64 KiB; a request body is not waited
  // for.
  while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    request.append(buffer, static_cast<std::size_t>(n));
  }
  std::string path;
  if (const auto space = request.find(' '); space != std::string::npos) {
    const auto end = request.find(' ', space + 1);
    // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so the path is the 2 characters from 4. A
    // query string stays part of it and must match the route too.
    path = request.substr(space + 1, end == std::string::npos ? std::string::npos : end - space - 1);
  }
  Handler handler;
  {
    std::lock_guard lock(mutex_);
    // Counted before the handler runs and also for paths without a route, so a client that has its
    // answer is already included in hits.
    ++hits_[path];
    // Copied, so the handler can run without the lock and route may replace it meanwhile.
    if (auto it = routes_.find(path); it != routes_.end()) handler = it->second;
  }
  Connection connection(fd);
  if (handler) {
    handler(connection);
  } else {
    connection.send("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  }
  ::shutdown(fd, SHUT_WR);
  ::close(fd);
}

namespace {

std::string reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
  }
}

}  // namespace

Handler answer_with_length(std::string body, int status) {
  return [body = std::move(body), status](Connection& c) {
    c.send("HTTP/1.1 " + std::to_string(status) + " " + reason(status) + "\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n");
    c.send(body);
  };
}

Handler answer_chunked(std::string body, std::size_t chunk) {
  return [body = std::move(body), chunk](Connection& c) {
    c.send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n");
    // `chunk` must be above 0, since the loop advances by it. A body of 10 with chunk 4 goes out
    // as 4, 4 and 2 bytes.
    for (std::size_t at = 0; at < body.size(); at += chunk) {
      const std::string_view piece = std::string_view(body).substr(at, chunk);
      char size[32];
      // Chunk sizes are hexadecimal: a piece of 26 bytes is announced as "1a".
      std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
      if (!c.send(size) || !c.send(piece) || !c.send("\r\n")) return;
    }
    // The empty chunk marks the end, also for an empty body; it is left out when a send failed.
    c.send("0\r\n\r\n");
  };
}

Handler answer_until_close(std::string body) {
  return [body = std::move(body)](Connection& c) {
    c.send("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
    // The handler just returns after this; serve then closes the connection, which the client
    // takes as the end.
    c.send(body);
  };
}

Handler answer_slowly(std::string body, std::size_t piece, int pause_ms, bool announce_length) {
  return [body = std::move(body), piece, pause_ms, announce_length](Connection& c) {
    std::string head = "HTTP/1.1 200 OK\r\nConnection: close\r\n";
    if (announce_length) head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    if (!c.send(head + "\r\n")) return;
    for (std::size_t at = 0; at < body.size(); at += piece) {
      // Stops once the client has gone, so a server being destroyed need not wait out the
      // remaining pauses.
      if (!c.send(std::string_view(body).substr(at, piece))) return;
      // The pause also follows the last piece: 10 bytes in pieces of 4 with 50 ms take about 150
      // ms before the connection closes.
      std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
    }
  };
}

}  // namespace marrowleaf::testing
