// Reading a reply and matching its test devices: ours beside libresolv and
// ldns doing the same job on the same datagrams, so that one run gives the
// ratios. Run with --benchmark_enable_random_interleaving=true and
// --benchmark_repetitions=10; bench/mdns_ratios.py reads the JSON output.
//
// The same job: accept the reply (identifier and response flag), read every
// record of the three sections, keep the PTR targets and the owners of SRV
// records whose target can be read, and build the Found events. libresolv
// writes names in its escaped presentation form and ldns hands them over in
// wire form, which is turned into dotted text here without escapes; neither
// changes which names match.
// ldns defines bool, true and false as macros unless stdbool.h came first.
#include <stdbool.h>  // NOLINT(modernize-deprecated-headers)

#include <arpa/nameser.h>
#include <benchmark/benchmark.h>
#include <ldns/ldns.h>
#include <resolv.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "mdns/dns_reading.hpp"
#include "mdns_replies.hpp"

// Heap allocations, counted so that each job shows how many it makes per reply.
namespace {
std::atomic<long long> allocations{0};
// Out of line, so that the compiler does not see free() meet operator new.
[[gnu::noinline]] void release(void* p) noexcept {
  std::free(p);
}
}  // namespace

void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  release(p);
}
void operator delete(void* p, std::size_t) noexcept {
  release(p);
}

namespace {

using Datagram = std::span<const std::uint8_t>;
using lumisk::mdns::Found;

std::vector<Found> match(const std::vector<std::string>& ptr_targets,
                         const std::unordered_set<std::string>& srv_map) {
  std::vector<Found> found;
  for (const std::string& target : ptr_targets)
    if (target.find(lumisk::mdns::TEST_DEVICE_MARKER) != std::string::npos && srv_map.contains(target))
      found.push_back(Found{target});
  return found;
}

std::vector<Found> lumisk_job(Datagram datagram) {
  const auto records = lumisk::mdns::parse_mdns_reply(datagram);
  if (!records) return {};
  return lumisk::mdns::match_test_devices(records->ptr_targets, records->srv_map);
}

std::vector<Found> libresolv_job(Datagram datagram) {
  ns_msg message;
  if (ns_initparse(datagram.data(), static_cast<int>(datagram.size()), &message) != 0) return {};
  if (ns_msg_id(message) != lumisk::mdns::QUERY_ID || ns_msg_getflag(message, ns_f_qr) == 0) return {};
  std::vector<std::string> ptr_targets;
  std::unordered_set<std::string> srv_map;
  char name[NS_MAXDNAME];
  for (const ns_sect section : {ns_s_an, ns_s_ns, ns_s_ar}) {
    for (int i = 0; i < ns_msg_count(message, section); ++i) {
      ns_rr record;
      if (ns_parserr(&message, section, i, &record) != 0) return match(ptr_targets, srv_map);
      if (ns_rr_type(record) == ns_t_ptr) {
        if (dn_expand(ns_msg_base(message), ns_msg_end(message), ns_rr_rdata(record), name, sizeof name) >= 0)
          ptr_targets.emplace_back(name);
      } else if (ns_rr_type(record) == ns_t_srv && ns_rr_rdlen(record) >= 6) {
        if (dn_expand(ns_msg_base(message), ns_msg_end(message), ns_rr_rdata(record) + 6, name,
                      sizeof name) >= 0)
          srv_map.emplace(ns_rr_name(record));
      }
    }
  }
  return match(ptr_targets, srv_map);
}

// A name in wire form (labels, uncompressed) as dotted text.
std::string wire_name_text(const ldns_rdf* rdf) {
  const std::uint8_t* bytes = ldns_rdf_data(rdf);
  const std::size_t size = ldns_rdf_size(rdf);
  std::string text;
  for (std::size_t at = 0; at < size && bytes[at] != 0; at += 1 + bytes[at]) {
    if (!text.empty()) text += '.';
    text.append(reinterpret_cast<const char*>(bytes + at + 1), bytes[at]);
  }
  return text;
}

std::vector<Found> ldns_job(Datagram datagram) {
  ldns_pkt* packet = nullptr;
  if (ldns_wire2pkt(&packet, datagram.data(), datagram.size()) != LDNS_STATUS_OK) return {};
  std::vector<std::string> ptr_targets;
  std::unordered_set<std::string> srv_map;
  if (ldns_pkt_id(packet) == lumisk::mdns::QUERY_ID && ldns_pkt_qr(packet)) {
    for (const ldns_rr_list* list :
         {ldns_pkt_answer(packet), ldns_pkt_authority(packet), ldns_pkt_additional(packet)}) {
      for (std::size_t i = 0; i < ldns_rr_list_rr_count(list); ++i) {
        const ldns_rr* record = ldns_rr_list_rr(list, i);
        if (ldns_rr_get_type(record) == LDNS_RR_TYPE_PTR && ldns_rr_rd_count(record) == 1) {
          ptr_targets.push_back(wire_name_text(ldns_rr_rdf(record, 0)));
        } else if (ldns_rr_get_type(record) == LDNS_RR_TYPE_SRV && ldns_rr_rd_count(record) == 4) {
          srv_map.insert(wire_name_text(ldns_rr_owner(record)));
        }
      }
    }
  }
  ldns_pkt_free(packet);
  return match(ptr_targets, srv_map);
}

void run(benchmark::State& state, std::vector<Found> (*job)(Datagram),
         const std::vector<std::uint8_t>& datagram) {
  std::size_t found = 0;
  const long long allocations_before = allocations.load();
  for (auto _ : state) {
    std::vector<Found> events = job(datagram);
    found = events.size();
    benchmark::DoNotOptimize(events.data());
    benchmark::ClobberMemory();
  }
  state.counters["bytes"] = static_cast<double>(datagram.size());
  state.counters["found"] = static_cast<double>(found);
  // operator new only: ldns allocates with malloc, which is not counted.
  state.counters["news"] =
      static_cast<double>(allocations.load() - allocations_before) / static_cast<double>(state.iterations());
}

// The heaviest reply a 4096-byte buffer can hold for the reader: every name
// follows the full 64 pointers.
std::vector<std::uint8_t> worst_reply() {
  using namespace lumisk::testing;
  const std::string device = lumisk::bench::device_name(0);
  DatagramBuilder b;
  b.header(lumisk::mdns::QUERY_ID, DNS_FLAGS_RESPONSE, 0, 0, 0, 0);
  std::size_t top = b.size();
  b.name(device).record(DNS_TYPE_TXT, [&](DatagramBuilder& d) {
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

struct Reply {
  const char* name;
  std::vector<std::uint8_t> bytes;
  bool compared;  // also read by libresolv and ldns
};

const bool registered = [] {
  static const std::vector<Reply> replies = {
      {"OnePtr", lumisk::bench::one_ptr_reply(), true},
      {"PtrTxtSrvA", lumisk::bench::typical_reply(), true},
      {"TwentyRecords", lumisk::bench::twenty_record_reply(), true},
      {"WorstOf64PointerNames", worst_reply(), false},
      {"Amplifying", lumisk::bench::amplifying_reply(), false},
  };
  struct Job {
    const char* name;
    std::vector<Found> (*run)(Datagram);
  };
  const Job jobs[] = {{"lumisk", lumisk_job}, {"libresolv", libresolv_job}, {"ldns", ldns_job}};
  for (const Reply& reply : replies) {
    const std::size_t expected = lumisk_job(reply.bytes).size();
    for (const Job& job : jobs) {
      if (!reply.compared && job.run != lumisk_job) continue;
      // A yardstick that finds other devices does another job.
      if (job.run(reply.bytes).size() != expected) {
        std::fprintf(stderr, "%s finds %zu devices in %s, not %zu\n", job.name, job.run(reply.bytes).size(),
                     reply.name, expected);
        std::abort();
      }
      benchmark::RegisterBenchmark(
          (std::string(job.name) + "/" + reply.name).c_str(),
          [&reply, run_job = job.run](benchmark::State& state) { run(state, run_job, reply.bytes); });
    }
  }
  return true;
}();

}  // namespace
