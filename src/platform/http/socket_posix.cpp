// Every system call of the client's TCP socket, for POSIX systems.
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/http/socket.hpp"
#include "platform/os_error.hpp"

namespace lumisk::http {

void close_socket(int fd) {
  ::close(fd);
}

// Only TCP stream addresses of either family are requested; AI_NUMERICHOST keeps an address
// literal from reaching name lookup.
Result<std::vector<SocketAddress>, std::string> resolve_stream_addresses(const std::string& host,
                                                                         const std::string& port,
                                                                         bool numeric) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  if (numeric) hints.ai_flags = AI_NUMERICHOST;
  addrinfo* found = nullptr;
  int rc = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
  if (rc != 0) {
    // Resolver failures are no errno values; only EAI_SYSTEM carries one.
    return err(rc == EAI_SYSTEM ? os_error_text(errno) : std::string(::gai_strerror(rc)));
  }
  std::vector<SocketAddress> addresses;
  for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
    // An entry that would not fit the 128-byte storage is skipped rather than cut short.
    if (a->ai_addrlen > sizeof(sockaddr_storage)) continue;
    SocketAddress address;
    std::memcpy(address.storage.data(), a->ai_addr, a->ai_addrlen);
    address.length = a->ai_addrlen;
    addresses.push_back(address);
  }
  ::freeaddrinfo(found);
  return addresses;
}

Result<Socket, std::string> connect_stream(const SocketAddress& address, Clock::duration limit) {
  const auto* target = reinterpret_cast<const sockaddr*>(address.storage.data());
  // The socket starts non-blocking so that the connect can be bounded by `limit`; SOCK_CLOEXEC
  // keeps it from leaking into child processes.
  Socket socket(::socket(target->sa_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_TCP));
  if (!socket) return err(os_error_text(errno));
  int rc = ::connect(socket.fd(), target, address.length);
  if (rc != 0 && errno != EINPROGRESS) return err(os_error_text(errno));
  if (rc != 0) {
    Clock::time_point until = Clock::now() + limit;
    for (;;) {
      // Rounding up makes 0.4 ms left a 1 ms poll; otherwise it would become 0, and poll would
      // return at once over and over.
      auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
      if (left.count() <= 0) return err(std::string("connection timed out"));
      pollfd p{socket.fd(), POLLOUT, 0};
      // The clamp keeps the milliseconds within an int.
      int ready = ::poll(&p, 1, static_cast<int>(std::min<std::int64_t>(left.count(), 1 << 30)));
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0) return err(os_error_text(errno));
      if (ready == 0) continue;  // the loop head decides whether time is left
      int so_error = 0;
      socklen_t len = sizeof so_error;
      // SO_ERROR holds the outcome of the finished connect; if getsockopt itself fails, its errno
      // is reported instead.
      if (::getsockopt(socket.fd(), SOL_SOCKET, SO_ERROR, &so_error, &len) != 0) so_error = errno;
      if (so_error != 0) return err(os_error_text(so_error));
      break;
    }
  }
  // Back to blocking, so that reads and writes wait, bounded by the limits that
  // set_socket_time_limit sets.
  int flags = ::fcntl(socket.fd(), F_GETFL);
  ::fcntl(socket.fd(), F_SETFL, flags & ~O_NONBLOCK);
  return socket;
}

void set_socket_time_limit(int fd, Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
  // A zero timeval means no limit, so a deadline that has passed becomes 1 µs; for example 2.5 s
  // left gives 2 s and 500000 µs.
  left = std::max(left, std::chrono::microseconds(1));
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(left.count() / 1000000);
  tv.tv_usec = static_cast<suseconds_t>(left.count() % 1000000);
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

Result<std::size_t, int> receive_some(const Socket& socket, std::span<std::uint8_t> out) {
  for (;;) {
    // A time limit that runs out comes back as an errno value, not as 0; only EINTR is retried.
    ssize_t n = ::recv(socket.fd(), out.data(), out.size(), 0);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno == EINTR) continue;
    return err(int{errno});
  }
}

Result<std::size_t, int> send_some(const Socket& socket, std::span<const std::uint8_t> bytes) {
  for (;;) {
    // MSG_NOSIGNAL keeps a peer that has gone from raising SIGPIPE; the failure comes back as an
    // error code instead.
    ssize_t n = ::send(socket.fd(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno == EINTR) continue;
    return err(int{errno});
  }
}

}  // namespace lumisk::http
