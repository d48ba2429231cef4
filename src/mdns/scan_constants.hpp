// What one scan puts on the wire and what the interface prints about it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace lumisk::mdns {

inline constexpr std::string_view SERVICE_NAME = "_googlecast._tcp.local.";
inline constexpr std::uint16_t QUERY_ID = 0x4C4B;
inline constexpr std::uint16_t QUERY_TYPE = 12;   // PTR
inline constexpr std::uint16_t QUERY_CLASS = 10;  // what the test devices answer; unicast-response bit clear
inline constexpr std::uint8_t MDNS_GROUP[4] = {224, 0, 0, 251};
inline constexpr std::uint16_t MDNS_PORT = 5353;
inline constexpr std::string_view TEST_DEVICE_MARKER = "vantoro_test";
inline constexpr int QUERY_INTERVAL_SECS = 5;
inline constexpr int RECV_TIMEOUT_MS = 200;
inline constexpr std::size_t RECV_BUFFER_SIZE = 4096;

}  // namespace lumisk::mdns
