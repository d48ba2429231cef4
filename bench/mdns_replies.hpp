// Replies of cast receivers as the benchmarks and the flood send them: built
// the way responders write them, with name compression.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fixtures/fake_mdns_datagram.hpp"
#include "mdns/scan_constants.hpp"

namespace lumisk::bench {

using testing::DatagramBuilder;
using testing::DNS_FLAGS_RESPONSE;
using testing::DNS_TYPE_A;
using testing::DNS_TYPE_PTR;
using testing::DNS_TYPE_SRV;
using testing::DNS_TYPE_TXT;

inline constexpr const char* SERVICE = "_googlecast._tcp.local";

inline std::string device_name(int i) {
  return "Bench-vantoro_test-5e1c0b7d2a9f4c3e8b6a1d0f" + std::to_string(i) + "._googlecast._tcp.local";
}
inline std::string host_name(int i) {
  return "5e1c0b7d-2a9f-4c3e-8b6a-1d0f5e1c0b7" + std::to_string(i) + ".local";
}

// The TXT, SRV and A records of device i, after its PTR record. A short TXT
// leaves out the certificate digest and the icon path; `extra_txt` pads it.
inline void device_records(DatagramBuilder& b, int i, bool short_txt = false,
                           const std::string& extra_txt = "") {
  b.compressed_name(device_name(i)).record(DNS_TYPE_TXT, [&](DatagramBuilder& d) {
    for (const char* entry : {"id=5e1c0b7d2a9f4c3e8b6a1d0f5e1c0b7d", "cd=0A1B2C3D4E5F60718293A4B5C6D7E8F9",
                              "rm=", "ve=05", "md=Vantoro Test Receiver", "ic=/setup/icon.png",
                              "fn=Bench vantoro_test", "ca=465413", "st=0", "bs=FA8FCA3B2C1D", "nf=1", "rs="})
      if (const std::string_view key(entry, 2); !short_txt || (key != "cd" && key != "ic")) d.label(entry);
    if (!extra_txt.empty()) d.label(extra_txt);
  });
  b.compressed_name(device_name(i)).record(DNS_TYPE_SRV, [&](DatagramBuilder& d) {
    d.srv_data(host_name(i));
  });
  b.compressed_name(host_name(i)).record(DNS_TYPE_A, [&](DatagramBuilder& d) { d.u32(0xC0A8010A + i); });
}

// One PTR record and nothing else: no SRV, so no Found.
inline std::vector<std::uint8_t> one_ptr_reply() {
  DatagramBuilder b;
  b.header(mdns::QUERY_ID, DNS_FLAGS_RESPONSE, 0, 1, 0, 0);
  b.compressed_name(SERVICE).record(DNS_TYPE_PTR,
                                    [](DatagramBuilder& d) { d.compressed_name(device_name(0)); });
  return b.bytes();
}

// What one receiver sends: PTR, then TXT, SRV and A; one Found.
inline std::vector<std::uint8_t> typical_reply() {
  DatagramBuilder b;
  b.header(mdns::QUERY_ID, DNS_FLAGS_RESPONSE, 0, 1, 0, 3);
  b.compressed_name(SERVICE).record(DNS_TYPE_PTR,
                                    [](DatagramBuilder& d) { d.compressed_name(device_name(0)); });
  device_records(b, 0);
  return b.bytes();
}

// Five receivers in one reply of exactly 1462 bytes: five PTR records, then
// each one's TXT, SRV and A; twenty records and five Found.
inline std::vector<std::uint8_t> twenty_record_reply() {
  constexpr std::size_t SIZE = 1462;
  const auto build = [](const std::string& extra) {
    DatagramBuilder b;
    b.header(mdns::QUERY_ID, DNS_FLAGS_RESPONSE, 0, 5, 0, 15);
    for (int i = 0; i < 5; ++i)
      b.compressed_name(SERVICE).record(DNS_TYPE_PTR,
                                        [&](DatagramBuilder& d) { d.compressed_name(device_name(i)); });
    for (int i = 0; i < 5; ++i)
      device_records(b, i, true, i == 4 ? extra : "");
    return b.bytes();
  };
  const std::size_t natural = build("").size();
  if (natural + 2 > SIZE) std::abort();
  std::vector<std::uint8_t> bytes = build("x=" + std::string(SIZE - natural - 3, 'y'));
  if (bytes.size() != SIZE) std::abort();
  return bytes;
}

// The reply that costs the most memory per byte: one name of 2047 bytes
// holding the marker, the owner of one SRV record, and 167 PTR records of data
// length 0 whose targets are read where the next record begins, a pointer to
// that name. 4085 bytes give 167 Found of 2047 bytes each.
inline std::vector<std::uint8_t> amplifying_reply() {
  constexpr int PTR_RECORDS = 167;
  DatagramBuilder b;
  b.header(mdns::QUERY_ID, DNS_FLAGS_RESPONSE, 0, PTR_RECORDS + 1, 0, 0);
  const std::size_t long_name_at = b.size();
  b.label("vantoro_test");
  for (int i = 0; i < 11; ++i)
    b.label(std::string(i < 10 ? 191 : 114, static_cast<char>('a' + i)));
  b.u8(0);
  b.record(DNS_TYPE_SRV, [&](DatagramBuilder& d) { d.u16(0).u16(0).u16(8009).pointer(long_name_at); });
  for (int i = 0; i < PTR_RECORDS; ++i)
    b.pointer(long_name_at).record_fields(DNS_TYPE_PTR, 0);
  b.pointer(long_name_at);  // the last PTR's target
  if (b.size() != 4085) std::abort();
  return b.bytes();
}

}  // namespace lumisk::bench
