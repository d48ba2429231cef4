// Every Winsock call of the UDP socket lives here.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/net/socket_address.hpp"
#include "platform/net/udp_socket.hpp"
#include "platform/os_error.hpp"
#include "platform/winsock_windows.hpp"

namespace lumisk::net {
namespace {

// WSAGetLastError holds the calling thread's last Winsock error, so it is read straight after the
// failing call.
Err<SocketError> last_error() {
  return err(SocketError{WSAGetLastError()});
}

// The handle is stored as intptr_t. INVALID_SOCKET is never stored, because create() rejects it,
// so -1 marks the absence of a socket.
SOCKET as_socket(std::intptr_t handle) {
  return static_cast<SOCKET>(handle);
}

// Winsock takes int lengths, so a size above INT_MAX is clamped rather than turned negative; a
// larger span then sends or receives at most INT_MAX bytes.
int clamp_length(std::size_t size) {
  return static_cast<int>(std::min<std::size_t>(size, std::numeric_limits<int>::max()));
}

}  // namespace

std::string SocketError::display_text() const {
  return os_error_text(code);
}

int message_too_long_code() {
  return WSAEMSGSIZE;
}

Result<UdpSocket, SocketError> UdpSocket::create() {
  // start_winsock() runs before every WSASocketW call. WSA_FLAG_NO_HANDLE_INHERIT keeps child
  // processes from inheriting the socket.
  start_winsock();
  const SOCKET socket = ::WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0,
                                     WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  if (socket == INVALID_SOCKET) return last_error();
  return UdpSocket(static_cast<std::intptr_t>(socket));
}

void UdpSocket::close() {
  // The sentinel compared against is the -1 that move and close leave behind.
  if (handle_ != -1) ::closesocket(as_socket(handle_));
  handle_ = -1;
}

Result<void, SocketError> UdpSocket::set_reuse_address(bool on) {
  const BOOL value = on ? TRUE : FALSE;
  if (::setsockopt(as_socket(handle_), SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&value),
                   sizeof value) != 0)
    return last_error();
  return {};
}

Result<void, SocketError> UdpSocket::bind(UdpEndpoint local) {
  const sockaddr_in address = to_sockaddr(local);
  if (::bind(as_socket(handle_), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    return last_error();
  return {};
}

Result<void, SocketError> UdpSocket::join_multicast_v4(Ipv4Address group, Ipv4Address interface_addr) {
  ip_mreq request{};
  request.imr_multiaddr = to_in_addr(group);
  request.imr_interface = to_in_addr(interface_addr);
  if (::setsockopt(as_socket(handle_), IPPROTO_IP, IP_ADD_MEMBERSHIP, reinterpret_cast<const char*>(&request),
                   sizeof request) != 0)
    return last_error();
  return {};
}

// A zero or negative count becomes 1 ms; a count above the DWORD range becomes its maximum; 2500
// ms stays 2500.
Result<void, SocketError> UdpSocket::set_read_timeout(std::chrono::milliseconds timeout) {
  // Winsock takes the limit as a DWORD of milliseconds; 0 would mean none.
  const DWORD value = static_cast<DWORD>(
      std::clamp<std::chrono::milliseconds::rep>(timeout.count(), 1, std::numeric_limits<DWORD>::max()));
  if (::setsockopt(as_socket(handle_), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&value),
                   sizeof value) != 0)
    return last_error();
  return {};
}

Result<std::size_t, SocketError> UdpSocket::send_to(std::span<const std::uint8_t> datagram,
                                                    UdpEndpoint destination) {
  const sockaddr_in address = to_sockaddr(destination);
  // Lengths above INT_MAX are clamped, so the count returned can be smaller than the datagram.
  const int sent =
      ::sendto(as_socket(handle_), reinterpret_cast<const char*>(datagram.data()),
               clamp_length(datagram.size()), 0, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  if (sent == SOCKET_ERROR) return last_error();
  return static_cast<std::size_t>(sent);
}

// Plain recvfrom is enough here, since Windows reports an oversized datagram as an error rather
// than a flag.
Result<ReceivedDatagram, SocketError> UdpSocket::receive_from(std::span<std::uint8_t> buffer) {
  sockaddr_in sender{};
  int sender_length = sizeof sender;
  // A datagram longer than the buffer fails with WSAEMSGSIZE and is lost.
  const int received =
      ::recvfrom(as_socket(handle_), reinterpret_cast<char*>(buffer.data()), clamp_length(buffer.size()), 0,
                 reinterpret_cast<sockaddr*>(&sender), &sender_length);
  if (received == SOCKET_ERROR) return last_error();
  // sender is filled in by recvfrom; sender_length is not checked afterwards.
  return ReceivedDatagram{static_cast<std::size_t>(received), from_sockaddr(sender)};
}

}  // namespace lumisk::net
