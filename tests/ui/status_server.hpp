// A tiny HTTP server on 127.0.0.1 for the check tests: it answers every
// request with {"result":"ok","version":"1"} (or a body set) and records the
// request lines.
// While held, it keeps each accepted connection waiting before it answers, so
// a check stays under way as long as a test needs.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/test_socket.hpp"

namespace lumisk::ui::testing_support {

using lumisk::fixture_sockets::SocketHandle;

class StatusServer {
 public:
  StatusServer() {
    listener_ = lumisk::fixture_sockets::open_socket(AF_INET, SOCK_STREAM);
    if (listener_ == lumisk::fixture_sockets::NO_SOCKET) throw std::runtime_error("socket() failed");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      lumisk::fixture_sockets::close_socket(listener_);
      throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
  }

  ~StatusServer() {
    release();
    stop_ = true;
    thread_.join();
    lumisk::fixture_sockets::close_socket(listener_);
  }

  StatusServer(const StatusServer&) = delete;
  StatusServer& operator=(const StatusServer&) = delete;

  std::uint16_t port() const { return port_; }
  std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // From now on answers wait until release().
  void hold() {
    std::lock_guard lock(mutex_);
    held_ = true;
  }
  void release() {
    {
      std::lock_guard lock(mutex_);
      held_ = false;
    }
    changed_.notify_all();
  }

  // The reply body from now on.
  void set_body(std::string body) {
    std::lock_guard lock(mutex_);
    body_ = std::move(body);
  }

  // The request lines received so far ("GET /status HTTP/1.1").
  std::vector<std::string> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

  // Waits up to `limit` for at least `count` requests; gives what arrived.
  std::vector<std::string> wait_for_requests(std::size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, limit, [&] { return requests_.size() >= count; });
    return requests_;
  }

 private:
  void serve() {
    while (!stop_) {
      if (lumisk::fixture_sockets::wait_readable(listener_, std::chrono::milliseconds(20)) <= 0) continue;
      SocketHandle conn = lumisk::fixture_sockets::accept_connection(listener_);
      if (conn == lumisk::fixture_sockets::NO_SOCKET) continue;
      answer(conn);
      lumisk::fixture_sockets::close_socket(conn);
    }
  }

  void answer(SocketHandle conn) {
    std::string head, body;
    char buf[1024];
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
      if (lumisk::fixture_sockets::wait_readable(conn, std::chrono::milliseconds(2000)) <= 0) return;
      auto n = ::recv(conn, buf, sizeof buf, 0);
      if (n <= 0) return;
      head.append(buf, static_cast<std::size_t>(n));
    }
    {
      std::unique_lock lock(mutex_);
      requests_.push_back(head.substr(0, head.find("\r\n")));
      changed_.notify_all();
      changed_.wait(lock, [&] { return !held_ || stop_; });
      body = body_;
    }
    const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                              std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    (void)::send(conn, reply.data(), static_cast<int>(reply.size()), lumisk::fixture_sockets::SEND_FLAGS);
  }

  SocketHandle listener_ = lumisk::fixture_sockets::NO_SOCKET;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool held_ = false;
  std::string body_ = R"({"result":"ok","version":"1"})";
  std::vector<std::string> requests_;
  std::thread thread_;
};

// A port on 127.0.0.1 that nobody listens on: bound once, then closed.
inline std::uint16_t refused_port() {
  SocketHandle s = lumisk::fixture_sockets::open_socket(AF_INET, SOCK_STREAM);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
  lumisk::fixture_sockets::close_socket(s);
  return ntohs(addr.sin_port);
}

}  // namespace lumisk::ui::testing_support
