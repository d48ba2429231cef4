// Every system call of the UDP socket lives here.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/net/socket_address.hpp"
#include "platform/net/udp_socket.hpp"
#include "platform/os_error.hpp"

namespace lumisk::net {
namespace {

// Reads errno, so it must be called right after the failing call, before anything else can
// overwrite it.
Err<SocketError> last_error() {
  return err(SocketError{errno});
}

}  // namespace

std::string SocketError::display_text() const {
  return os_error_text(code);
}

int message_too_long_code() {
  return EMSGSIZE;
}

Result<UdpSocket, SocketError> UdpSocket::create() {
  // SOCK_CLOEXEC keeps the descriptor from leaking into programs started with exec.
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
  if (fd < 0) return last_error();
  return UdpSocket(fd);
}

void UdpSocket::close() {
  // Resetting to -1 makes a second close, such as the destructor after a move assignment, do
  // nothing.
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
  handle_ = -1;
}

Result<void, SocketError> UdpSocket::set_reuse_address(bool on) {
  const int value = on ? 1 : 0;
  if (::setsockopt(static_cast<int>(handle_), SOL_SOCKET, SO_REUSEADDR, &value, sizeof value) != 0)
    return last_error();
  return {};
}

Result<void, SocketError> UdpSocket::bind(UdpEndpoint local) {
  const sockaddr_in address = to_sockaddr(local);
  if (::bind(static_cast<int>(handle_), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    return last_error();
  return {};
}

Result<void, SocketError> UdpSocket::join_multicast_v4(Ipv4Address group, Ipv4Address interface_addr) {
  ip_mreq request{};
  request.imr_multiaddr = to_in_addr(group);
  request.imr_interface = to_in_addr(interface_addr);
  if (::setsockopt(static_cast<int>(handle_), IPPROTO_IP, IP_ADD_MEMBERSHIP, &request, sizeof request) != 0)
    return last_error();
  return {};
}

Result<void, SocketError> UdpSocket::set_read_timeout(std::chrono::milliseconds timeout) {
  timeval value{};
  // Splits milliseconds into seconds and microseconds: 2500 ms gives 2 s and 500000 µs. An
  // all-zero timeval means no limit.
  value.tv_sec = static_cast<time_t>(timeout.count() / 1000);
  value.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
  if (::setsockopt(static_cast<int>(handle_), SOL_SOCKET, SO_RCVTIMEO, &value, sizeof value) != 0)
    return last_error();
  return {};
}

Result<std::size_t, SocketError> UdpSocket::send_to(std::span<const std::uint8_t> datagram,
                                                    UdpEndpoint destination) {
  const sockaddr_in address = to_sockaddr(destination);
  const ssize_t sent = ::sendto(static_cast<int>(handle_), datagram.data(), datagram.size(), 0,
                                reinterpret_cast<const sockaddr*>(&address), sizeof address);
  if (sent < 0) return last_error();
  return static_cast<std::size_t>(sent);
}

// recvmsg is used rather than recvfrom because the truncation mark is only visible in msg_flags.
Result<ReceivedDatagram, SocketError> UdpSocket::receive_from(std::span<std::uint8_t> buffer) {
  sockaddr_in sender{};
  iovec part{buffer.data(), buffer.size()};
  msghdr message{};
  message.msg_name = &sender;
  // The kernel overwrites msg_namelen with the sender address's real length.
  message.msg_namelen = sizeof sender;
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  const ssize_t received = ::recvmsg(static_cast<int>(handle_), &message, 0);
  if (received < 0) return last_error();
  // Linux cuts a datagram that does not fit and only says so in the flags;
  // a cut datagram is as lost as one that other systems refuse.
  if ((message.msg_flags & MSG_TRUNC) != 0) return err(SocketError{EMSGSIZE});
  // received is the number of bytes placed at the front of the buffer.
  return ReceivedDatagram{static_cast<std::size_t>(received), from_sockaddr(sender)};
}

}  // namespace lumisk::net
