// Reading the replies to the scan's query: just enough of the DNS message
// format (names with compression, PTR and SRV records) to decide which test
// devices a datagram advertises. Nothing here reads at or beyond the end of the
// datagram, and no name follows more than MAX_NAME_JUMPS pointers.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "mdns/mdns_event.hpp"

namespace lumisk::mdns {

inline constexpr int MAX_NAME_JUMPS = 64;

// What one accepted datagram holds that matters: the PTR targets in record
// order, and the owner names of the SRV records that count.
struct ReplyRecords {
  std::vector<std::string> ptr_targets;
  std::unordered_set<std::string> srv_map;
};

// Reads the name at `position`: its labels joined by ".", no trailing dot.
// Gives no name when the name runs off the datagram, needs a 65th pointer or
// holds a label that is not UTF-8; `position` is then of no further use. On
// success `position` is just past the name's 0 byte or its first pointer.
std::optional<std::string> read_dns_name(std::span<const std::uint8_t> datagram, std::size_t& position);

// Gives nothing unless the datagram is a response carrying QUERY_ID whose
// questions can be stepped over; otherwise what its records held up to the
// first one that could not be read.
std::optional<ReplyRecords> parse_mdns_reply(std::span<const std::uint8_t> datagram);

// One Found per PTR target, in order, that holds TEST_DEVICE_MARKER and is the
// owner of a counting SRV record; an empty list when none does.
std::vector<Found> match_test_devices(const std::vector<std::string>& ptr_targets,
                                      const std::unordered_set<std::string>& srv_map);

}  // namespace lumisk::mdns
