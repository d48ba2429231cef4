// What a UDP socket does the same on every system: only close() differs.
#include "platform/net/udp_socket.hpp"

#include <utility>

namespace lumisk::net {

UdpSocket::UdpSocket(UdpSocket&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

UdpSocket& UdpSocket::operator=(UdpSocket&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = std::exchange(other.handle_, -1);
  }
  return *this;
}

UdpSocket::~UdpSocket() {
  close();
}

}  // namespace lumisk::net
