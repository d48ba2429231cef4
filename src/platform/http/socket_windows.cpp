// Every Winsock call of the client's TCP socket.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/http/socket.hpp"
#include "platform/os_error.hpp"
#include "platform/winsock_windows.hpp"

namespace lumisk::http {

namespace {

// The int handle that Socket keeps is turned back into a Winsock SOCKET.
SOCKET as_socket(int fd) {
  return static_cast<SOCKET>(fd);
}

int clamp_length(std::size_t size) {
  // Winsock takes lengths as int, so a larger span is read or sent in part, and the caller sees a
  // shorter count.
  return static_cast<int>(std::min<std::size_t>(size, std::numeric_limits<int>::max()));
}

bool set_blocking(SOCKET socket, bool blocking) {
  u_long non_blocking = blocking ? 0 : 1;
  // FIONBIO takes a nonzero value for non-blocking mode and zero for blocking mode.
  return ::ioctlsocket(socket, FIONBIO, &non_blocking) == 0;
}

}  // namespace

void close_socket(int fd) {
  ::closesocket(as_socket(fd));
}

Result<std::vector<SocketAddress>, std::string> resolve_stream_addresses(const std::string& host,
                                                                         const std::string& port,
                                                                         bool numeric) {
  start_winsock();
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  if (numeric) hints.ai_flags = AI_NUMERICHOST;
  addrinfo* found = nullptr;
  // The resolver's failures are Winsock codes (WSAHOST_NOT_FOUND and the like).
  int rc = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
  // getaddrinfo returns a Winsock error code, which goes to os_error_text as it is.
  if (rc != 0) return err(os_error_text(rc));
  std::vector<SocketAddress> addresses;
  for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
    if (a->ai_addrlen > sizeof(sockaddr_storage)) continue;
    SocketAddress address;
    std::memcpy(address.storage.data(), a->ai_addr, a->ai_addrlen);
    address.length = static_cast<std::uint32_t>(a->ai_addrlen);
    addresses.push_back(address);
  }
  ::freeaddrinfo(found);
  return addresses;
}

Result<Socket, std::string> connect_stream(const SocketAddress& address, Clock::duration limit) {
  start_winsock();
  const auto* target = reinterpret_cast<const sockaddr*>(address.storage.data());
  // WSA_FLAG_NO_HANDLE_INHERIT keeps child processes from inheriting the socket.
  const SOCKET handle = ::WSASocketW(target->sa_family, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                                     WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  if (handle == INVALID_SOCKET) return err(os_error_text(WSAGetLastError()));
  Socket socket(static_cast<int>(handle));
  // Non-blocking mode lets the connect return at once, so that `limit` can bound it; Socket closes
  // the handle on every early return.
  if (!set_blocking(handle, false)) return err(os_error_text(WSAGetLastError()));
  if (::connect(handle, target, static_cast<int>(address.length)) != 0) {
    const int started = WSAGetLastError();
    // WSAEWOULDBLOCK means the connect is under way; any other code is a failure.
    if (started != WSAEWOULDBLOCK) return err(os_error_text(started));
    Clock::time_point until = Clock::now() + limit;
    for (;;) {
      // Rounding up keeps a fraction of a millisecond from becoming a zero-time poll.
      auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
      if (left.count() <= 0) return err(std::string("connection timed out"));
      WSAPOLLFD p{handle, POLLOUT, 0};
      // The clamp keeps the timeout within an INT.
      int ready = ::WSAPoll(&p, 1, static_cast<INT>(std::min<std::int64_t>(left.count(), 1 << 30)));
      if (ready == SOCKET_ERROR) return err(os_error_text(WSAGetLastError()));
      if (ready == 0) continue;  // the loop head decides whether time is left
      // A refused attempt shows as POLLERR or POLLHUP; SO_ERROR tells why.
      int so_error = 0;
      int len = sizeof so_error;
      if (::getsockopt(handle, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&so_error), &len) != 0)
        so_error = WSAGetLastError();
      if (so_error != 0) return err(os_error_text(so_error));
      // When SO_ERROR is clear but the socket is not yet writable, the loop polls again.
      if ((p.revents & POLLOUT) == 0) continue;
      break;
    }
  }
  // Back to blocking, so that later recv and send calls wait, bounded by the limits that
  // set_socket_time_limit sets.
  if (!set_blocking(handle, true)) return err(os_error_text(WSAGetLastError()));
  return socket;
}

void set_socket_time_limit(int fd, Clock::time_point deadline) {
  // Winsock takes whole milliseconds as a DWORD, and 0 would mean no limit.
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  // A deadline that has passed gives a negative count, clamped to 1 ms; for example 1500.2 ms left
  // gives 1501.
  const DWORD limit =
      static_cast<DWORD>(std::clamp<decltype(left)>(left, 1, std::numeric_limits<DWORD>::max()));
  ::setsockopt(as_socket(fd), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&limit), sizeof limit);
  ::setsockopt(as_socket(fd), SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&limit), sizeof limit);
}

Result<std::size_t, int> receive_some(const Socket& socket, std::span<std::uint8_t> out) {
  // There is no retry loop: a time limit that runs out, like any other failure, comes back as the
  // WSAGetLastError code.
  int n = ::recv(as_socket(socket.fd()), reinterpret_cast<char*>(out.data()), clamp_length(out.size()), 0);
  if (n == SOCKET_ERROR) return err(WSAGetLastError());
  return static_cast<std::size_t>(n);
}

Result<std::size_t, int> send_some(const Socket& socket, std::span<const std::uint8_t> bytes) {
  // Winsock raises no signal for a peer that has gone.
  int n = ::send(as_socket(socket.fd()), reinterpret_cast<const char*>(bytes.data()),
                 clamp_length(bytes.size()), 0);
  // On success n is at least 0, so the cast to size_t keeps its value.
  if (n == SOCKET_ERROR) return err(WSAGetLastError());
  return static_cast<std::size_t>(n);
}

}  // namespace lumisk::http
