// An IPv4 UDP socket: the few operations multicast DNS needs, each failure
// carrying the operating system's error code and its display text.
#pragma once
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/net/ip_address.hpp"
#include "platform/result.hpp"

namespace lumisk::net {

struct UdpEndpoint {
  Ipv4Address address{};
  std::uint16_t port = 0;
  bool operator==(const UdpEndpoint&) const = default;
};

struct SocketError {
  int code = 0;  // the system's error code; a datagram longer than the buffer gives message_too_long_code()
  std::string display_text() const;  // as os_error_text gives it
};

// The code of the failure that a receive gives for a datagram that did not fit.
int message_too_long_code();

struct ReceivedDatagram {
  std::size_t length = 0;  // bytes at the front of the buffer
  UdpEndpoint sender;
};

// Owns one socket; closing it is dropping it. Move-only.
class UdpSocket {
 public:
  // A fresh IPv4 datagram socket, or the system's refusal.
  static Result<UdpSocket, SocketError> create();

  UdpSocket(UdpSocket&& other) noexcept;
  UdpSocket& operator=(UdpSocket&& other) noexcept;
  UdpSocket(const UdpSocket&) = delete;
  UdpSocket& operator=(const UdpSocket&) = delete;
  ~UdpSocket();

  // SO_REUSEADDR; the system's error on failure.
  Result<void, SocketError> set_reuse_address(bool on);
  // Binds to a local address and port; the system's error on failure.
  Result<void, SocketError> bind(UdpEndpoint local);
  // IP_ADD_MEMBERSHIP of `group` on the local interface `interface_addr`
  // (0.0.0.0: the system's choice); the system's error on failure.
  Result<void, SocketError> join_multicast_v4(Ipv4Address group, Ipv4Address interface_addr);
  // SO_RCVTIMEO; the system's error on failure.
  Result<void, SocketError> set_read_timeout(std::chrono::milliseconds timeout);
  // Sends one datagram; the bytes the system took, or its error.
  Result<std::size_t, SocketError> send_to(std::span<const std::uint8_t> datagram, UdpEndpoint destination);
  // Waits for one datagram, at most the read time-out; the time-out, a datagram
  // longer than `buffer` (which is then lost) and every other failure come
  // back as errors.
  Result<ReceivedDatagram, SocketError> receive_from(std::span<std::uint8_t> buffer);

 private:
  explicit UdpSocket(std::intptr_t handle) : handle_(handle) {}
  void close();

  std::intptr_t handle_ = -1;  // the system's socket handle; -1 once moved from or closed
};

}  // namespace lumisk::net
