#include "mdns/dns_reading.hpp"

#include "platform/utf8.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "mdns/scan_constants.hpp"

namespace lumisk::mdns {
namespace {

constexpr std::uint16_t TYPE_PTR = 12;
constexpr std::uint16_t TYPE_SRV = 33;
constexpr std::size_t HEADER_SIZE = 12;
constexpr std::size_t RECORD_FIXED_SIZE = 10;  // type, class, time to live, data length
constexpr std::size_t SRV_TARGET_OFFSET = 6;   // after priority, weight and port

std::uint16_t read_u16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>((bytes[at] << 8) | bytes[at + 1]);
}

}  // namespace

std::optional<std::string> read_dns_name(std::span<const std::uint8_t> datagram, std::size_t& position) {
  const std::size_t n = datagram.size();
  std::size_t p = position;
  if (p >= n) return std::nullopt;
  std::string text;
  int jumps = 0;
  // Where each followed pointer stood. The walk is fixed by its position, so
  // meeting a pointer twice is a loop that only the jump limit would end: the
  // name fails either way, and failing at once keeps a hostile datagram cheap.
  std::array<std::size_t, MAX_NAME_JUMPS> pointer_at{};
  for (;;) {
    const std::uint8_t b = datagram[p];
    if (b == 0) {
      if (jumps == 0) position = p + 1;
      return text;
    }
    if (b >= 0xC0) {
      if (p + 1 >= n) return std::nullopt;
      if (jumps == 0) position = p + 2;
      if (jumps == MAX_NAME_JUMPS) return std::nullopt;
      const auto seen = pointer_at.begin() + jumps;
      if (std::find(pointer_at.begin(), seen, p) != seen) return std::nullopt;
      *seen = p;
      ++jumps;
      p = (static_cast<std::size_t>(b & 0x3F) << 8) | datagram[p + 1];
    } else {
      if (p + 1 + b > n) return std::nullopt;
      const auto label = datagram.subspan(p + 1, b);
      if (!utf8::is_valid(label)) return std::nullopt;
      if (!text.empty()) text += '.';
      text.append(reinterpret_cast<const char*>(label.data()), label.size());
      p += 1 + b;
      if (jumps == 0) position = p;
    }
    if (p >= n) return std::nullopt;
  }
}

std::optional<ReplyRecords> parse_mdns_reply(std::span<const std::uint8_t> datagram) {
  const std::size_t n = datagram.size();
  if (n < HEADER_SIZE || read_u16(datagram, 0) != QUERY_ID || (datagram[2] & 0x80) == 0) return std::nullopt;
  const std::uint16_t question_count = read_u16(datagram, 4);
  const std::size_t record_count =
      std::size_t{read_u16(datagram, 6)} + read_u16(datagram, 8) + read_u16(datagram, 10);

  std::size_t q = HEADER_SIZE;
  for (std::uint16_t i = 0; i < question_count; ++i) {
    if (q >= n) return std::nullopt;
    for (;;) {
      const std::uint8_t b = datagram[q];
      if (b == 0) {
        q += 1;
        break;
      }
      if (b >= 0xC0) {
        if (q + 1 >= n) return std::nullopt;
        q += 2;
        break;
      }
      q += std::size_t{b} + 1;
      if (q >= n) return std::nullopt;
    }
    q += 4;  // type and class, which need not be there: the records' reading tests its own bytes
  }

  ReplyRecords records;
  std::size_t r = q;
  for (std::size_t i = 0; i < record_count; ++i) {
    std::optional<std::string> owner = read_dns_name(datagram, r);
    if (!owner) break;
    if (r + RECORD_FIXED_SIZE > n) break;
    const std::uint16_t type = read_u16(datagram, r);
    const std::size_t data_length = read_u16(datagram, r + 8);
    const std::size_t d = r + RECORD_FIXED_SIZE;
    if (d + data_length > n) break;
    r = d + data_length;
    if (type == TYPE_PTR) {
      // The data length does not bound the target: it is read wherever it leads.
      std::size_t at = d;
      if (std::optional<std::string> target = read_dns_name(datagram, at))
        records.ptr_targets.push_back(std::move(*target));
    } else if (type == TYPE_SRV && data_length >= SRV_TARGET_OFFSET) {
      std::size_t at = d + SRV_TARGET_OFFSET;
      if (read_dns_name(datagram, at)) records.srv_map.insert(std::move(*owner));
    }
  }
  return records;
}

std::vector<Found> match_test_devices(const std::vector<std::string>& ptr_targets,
                                      const std::unordered_set<std::string>& srv_map) {
  std::vector<Found> found;
  for (const std::string& target : ptr_targets)
    if (target.find(TEST_DEVICE_MARKER) != std::string::npos && srv_map.contains(target))
      found.push_back(Found{target});
  return found;
}

}  // namespace lumisk::mdns
