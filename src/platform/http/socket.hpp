// The TCP socket that a connection owns and every system call made on it:
// resolving, connecting, the time limit set before each read and write, and
// the reads and writes. Each system has its own file (socket_posix.cpp,
// socket_windows.cpp); the client above them is the same everywhere.
#pragma once
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/result.hpp"

namespace lumisk::http {

using Clock = std::chrono::steady_clock;

// Closes a socket handle (close or closesocket).
void close_socket(int fd);

class Socket {
 public:
  Socket() = default;
  explicit Socket(int fd) : fd_(fd) {}
  Socket(Socket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Socket& operator=(Socket&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  ~Socket() { reset(); }
  // The system's handle; Windows socket handles fit an int as OpenSSL takes them.
  int fd() const { return fd_; }
  explicit operator bool() const { return fd_ != -1; }
  void reset() {
    if (fd_ != -1) close_socket(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// One address that a name resolved to, as the system's socket address.
struct SocketAddress {
  alignas(8) std::array<std::uint8_t, 128> storage{};  // a sockaddr_storage
  std::uint32_t length = 0;
};

// The stream addresses of `host` (a name, or an address when `numeric`) and
// `port`, in the resolver's order; on failure, the resolver's description.
Result<std::vector<SocketAddress>, std::string> resolve_stream_addresses(const std::string& host,
                                                                         const std::string& port,
                                                                         bool numeric);

// One connection attempt that gives up after `limit`: a connected blocking
// socket, or the system's error text ("connection timed out" when `limit`
// ran out).
Result<Socket, std::string> connect_stream(const SocketAddress& address, Clock::duration limit);

// Gives the socket the time left until `deadline` as its read and write limit
// (at least the smallest the system takes: a zero limit would mean none).
void set_socket_time_limit(int fd, Clock::time_point deadline);

// Up to out.size() bytes, 0 at the end of the stream; on failure, the system's
// error code (a time limit that ran out included).
Result<std::size_t, int> receive_some(const Socket& socket, std::span<std::uint8_t> out);

// Sends some of `bytes`, how many it sent; on failure, the system's error code.
// A peer that has gone never raises a signal.
Result<std::size_t, int> send_some(const Socket& socket, std::span<const std::uint8_t> bytes);

}  // namespace lumisk::http
