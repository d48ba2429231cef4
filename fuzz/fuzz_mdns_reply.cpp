// Any datagram, as received and as an accepted reply, through the reading and
// matching of the scan: no read outside it, no hang, and only sound events.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "mdns/dns_reading.hpp"
#include "mdns/scan_constants.hpp"

namespace {

void check(std::span<const std::uint8_t> datagram) {
  std::size_t position = 0;
  if (lumisk::mdns::read_dns_name(datagram, position) && position > datagram.size()) __builtin_trap();

  const auto records = lumisk::mdns::parse_mdns_reply(datagram);
  if (!records) return;
  for (const lumisk::mdns::Found& found :
       lumisk::mdns::match_test_devices(records->ptr_targets, records->srv_map))
    if (found.name.find(lumisk::mdns::TEST_DEVICE_MARKER) == std::string::npos ||
        !records->srv_map.contains(found.name))
      __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > lumisk::mdns::RECV_BUFFER_SIZE) return -1;  // the scan never reads a longer datagram
  check({data, size});
  if (size >= 3) {
    // The same bytes with the identifier and response flag of a reply, so
    // that every input reaches the record walk.
    std::vector<std::uint8_t> reply(data, data + size);
    reply[0] = static_cast<std::uint8_t>(lumisk::mdns::QUERY_ID >> 8);
    reply[1] = static_cast<std::uint8_t>(lumisk::mdns::QUERY_ID & 0xFF);
    reply[2] |= 0x80;
    check(reply);
  }
  return 0;
}
