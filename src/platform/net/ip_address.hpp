// IP addresses as the system handles them, and IPv4's dotted-decimal text.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lumisk::net {

// Four octets in the order of their dotted form; 0.0.0.0 stands for "any".
using Ipv4Address = std::array<std::uint8_t, 4>;
// Sixteen octets in network order.
using Ipv6Address = std::array<std::uint8_t, 16>;

// "a.b.c.d" in decimal, without leading zeros.
std::string format_ipv4(Ipv4Address address);

// Exactly four decimal numbers 0-255 without leading zeros (a lone "0" is
// one) joined by single dots, with nothing before, between or after them;
// any other text gives no address.
std::optional<Ipv4Address> parse_ipv4(std::string_view text);

}  // namespace lumisk::net
