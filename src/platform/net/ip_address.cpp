/*
 * Formats and parses IPv4 dotted-decimal text. Formatting joins the four octets with dots. Parsing
 * reads exactly four dot-separated parts under strict digit, leading-zero and range rules, then
 * requires the text to end.
 */
#include "platform/net/ip_address.hpp"

#include <charconv>

namespace lumisk::net {

std::string format_ipv4(Ipv4Address address) {
  std::string text;
  for (std::size_t i = 0; i < address.size(); ++i) {
    if (i > 0) text += '.';
    text += std::to_string(address[i]);
  }
  return text;
}

std::optional<Ipv4Address> parse_ipv4(std::string_view text) {
  Ipv4Address octets{};
  std::size_t at = 0;
  for (std::size_t part = 0; part < octets.size(); ++part) {
    if (part > 0) {
      if (at >= text.size() || text[at] != '.') return std::nullopt;
      ++at;
    }
    std::size_t begin = at;
    // The scan stops after four digits, so a long run such as "00001" is rejected as too long
    // without reading all of it.
    while (at < text.size() && at - begin < 4 && text[at] >= '0' && text[at] <= '9')
      ++at;
    std::size_t digits = at - begin;
    if (digits == 0 || digits > 3) return std::nullopt;
    if (digits > 1 && text[begin] == '0') return std::nullopt;
    unsigned value = 0;
    // At most three digits reach this point, so the value is at most 999; for example "256" is
    // parsed, then rejected below.
    std::from_chars(text.data() + begin, text.data() + at, value);
    if (value > 255) return std::nullopt;
    octets[part] = static_cast<std::uint8_t>(value);
  }
  // Trailing text fails the whole parse, so "1.2.3.4.5" gives no address.
  if (at != text.size()) return std::nullopt;
  return octets;
}

}  // namespace lumisk::net
