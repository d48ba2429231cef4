// Reading one datagram and matching its test devices: a typical reply of a
// cast receiver, and the heaviest reply a 4096-byte buffer can hold, whose
// every name follows the full 64 pointers.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "fixtures/fake_mdns_datagram.hpp"
#include "mdns/dns_reading.hpp"
#include "mdns/scan_constants.hpp"

namespace {

using namespace lumisk::testing;

constexpr const char* SERVICE = "_googlecast._tcp.local";
constexpr const char* DEVICE = "Bench-vantoro_test-5e1c0b7d2a9f4c3e8b6a1d0f._googlecast._tcp.local";
constexpr const char* HOST = "5e1c0b7d-2a9f-4c3e-8b6a-1d0f5e1c0b7d.local";

std::vector<std::uint8_t> typical_reply() {
  DatagramBuilder b;
  b.header(lumisk::mdns::QUERY_ID, DNS_FLAGS_RESPONSE, 0, 1, 0, 3);
  b.compressed_name(SERVICE).record(DNS_TYPE_PTR, [](DatagramBuilder& d) { d.compressed_name(DEVICE); });
  b.compressed_name(DEVICE).record(DNS_TYPE_TXT, [](DatagramBuilder& d) {
    for (const char* entry : {"id=5e1c0b7d2a9f4c3e8b6a1d0f5e1c0b7d", "cd=0A1B2C3D4E5F60718293A4B5C6D7E8F9",
                              "rm=", "ve=05", "md=Vantoro Test Receiver", "ic=/setup/icon.png",
                              "fn=Bench vantoro_test", "ca=465413", "st=0", "bs=FA8FCA3B2C1D", "nf=1", "rs="})
      d.label(entry);
  });
  b.compressed_name(DEVICE).record(DNS_TYPE_SRV, [](DatagramBuilder& d) { d.srv_data(HOST); });
  b.compressed_name(HOST).record(DNS_TYPE_A, [](DatagramBuilder& d) { d.u32(0xC0A8010A); });
  return b.bytes();
}

// The device name once, as the owner of a TXT record whose data is a chain of
// 63 pointers to it; every later record names the top of the chain, so each
// name read follows 64 pointers.
std::vector<std::uint8_t> worst_reply() {
  DatagramBuilder b;
  b.header(lumisk::mdns::QUERY_ID, DNS_FLAGS_RESPONSE, 0, 0, 0, 0);
  std::size_t top = b.size();
  b.name(DEVICE).record(DNS_TYPE_TXT, [&](DatagramBuilder& d) {
    for (int i = 0; i < lumisk::mdns::MAX_NAME_JUMPS - 1; ++i) {
      const std::size_t here = d.size();
      d.pointer(top);
      top = here;
    }
  });
  constexpr std::size_t PAIR_SIZE = (2 + 10 + 2) + (2 + 10 + 6 + 2);
  std::uint16_t pairs = 0;
  while (b.size() + PAIR_SIZE <= lumisk::mdns::RECV_BUFFER_SIZE) {
    b.pointer(top).record(DNS_TYPE_PTR, [&](DatagramBuilder& d) { d.pointer(top); });
    b.pointer(top).record(DNS_TYPE_SRV, [&](DatagramBuilder& d) { d.u16(0).u16(0).u16(8009).pointer(top); });
    ++pairs;
  }
  std::vector<std::uint8_t> bytes = b.bytes();
  const auto answers = static_cast<std::uint16_t>(1 + pairs * 2);
  bytes[6] = static_cast<std::uint8_t>(answers >> 8);
  bytes[7] = static_cast<std::uint8_t>(answers & 0xFF);
  return bytes;
}

void read_and_match(benchmark::State& state, const std::vector<std::uint8_t>& datagram) {
  std::size_t found = 0;
  for (auto _ : state) {
    const auto records = lumisk::mdns::parse_mdns_reply(datagram);
    const auto events = lumisk::mdns::match_test_devices(records->ptr_targets, records->srv_map);
    found = events.size();
    benchmark::DoNotOptimize(events.data());
  }
  state.counters["bytes"] = static_cast<double>(datagram.size());
  state.counters["found"] = static_cast<double>(found);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * datagram.size()));
}

void BM_TypicalReply(benchmark::State& state) {
  read_and_match(state, typical_reply());
}
void BM_WorstReplyOf64PointerNames(benchmark::State& state) {
  read_and_match(state, worst_reply());
}

BENCHMARK(BM_TypicalReply);
BENCHMARK(BM_WorstReplyOf64PointerNames);

}  // namespace
