// The network-interface lister: every usable unicast address of every
// interface, in the order the system reports them.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "platform/net/ip_address.hpp"
#include "platform/result.hpp"

namespace lumisk::net {

struct ListedAddress {
  std::string display_name;  // the interface's name as the system shows it
  std::variant<Ipv4Address, Ipv6Address> address;
  bool operator==(const ListedAddress&) const = default;
};

// One entry per unicast address in the preferred state (not tentative,
// duplicate or deprecated), interfaces in the system's order and each one's
// addresses in reported order; IPv4 link-local (169.254/16) and IPv6 fe80
// addresses are left out and the up or down state is not consulted. On
// failure: the system's error text.
Result<std::vector<ListedAddress>, std::string> list_interface_addresses();

// False for the link-local addresses that the list leaves out: IPv4
// 169.254/16 and IPv6 addresses that begin with fe80.
inline bool is_listed(const ListedAddress& entry) {
  if (const auto* v4 = std::get_if<Ipv4Address>(&entry.address)) return !((*v4)[0] == 169 && (*v4)[1] == 254);
  const auto& v6 = std::get<Ipv6Address>(entry.address);
  return !(v6[0] == 0xfe && v6[1] == 0x80);
}

}  // namespace lumisk::net
