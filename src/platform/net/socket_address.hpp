// IPv4 addresses and endpoints to and from the system's socket addresses,
// shared by the UDP socket's seams: the bytes are the same on every system,
// only the header that declares them differs.
#pragma once
#if defined(_WIN32)
#include <winsock2.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#endif

#include <cstring>

#include "platform/net/udp_socket.hpp"

namespace lumisk::net {

inline in_addr to_in_addr(Ipv4Address octets) {
  in_addr address{};
  std::memcpy(&address.s_addr, octets.data(), 4);  // octets are already in network order
  return address;
}

inline sockaddr_in to_sockaddr(UdpEndpoint endpoint) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(endpoint.port);
  address.sin_addr = to_in_addr(endpoint.address);
  return address;
}

inline UdpEndpoint from_sockaddr(const sockaddr_in& address) {
  UdpEndpoint endpoint;
  std::memcpy(endpoint.address.data(), &address.sin_addr.s_addr, 4);
  endpoint.port = ntohs(address.sin_port);
  return endpoint;
}

}  // namespace lumisk::net
