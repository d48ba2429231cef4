// One scan thread under a flood of matching replies: how much CPU the thread
// takes and how much memory the event queue grows to, with nobody draining it
// or with a drain every 80 ms as the window does.
//
// Run it only inside a network namespace of its own, since it multicasts:
//   tools/netns-run.sh build/ci/bench/mdns_flood --reply=typical --drain=80
// Options: --reply=typical|twenty|amplifying (bench/mdns_replies.hpp),
// --rate=replies per second (50000), --seconds=10, --drain=none|<ms>,
// --heap-cap-mb=4000: the flood ends early once the heap holds that much, so
// that a reply of many Found cannot take the machine's memory.
// Prints one line of name=value pairs.
#include <arpa/inet.h>
#include <malloc.h>
#include <net/if.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "mdns/scan.hpp"
#include "mdns/scan_constants.hpp"
#include "mdns_replies.hpp"

// ------------------------------------------------- heap bytes in use, at peak

namespace {
std::atomic<long long> heap_in_use{0};
std::atomic<long long> heap_peak{0};

void* counted(void* p) {
  if (p == nullptr) throw std::bad_alloc();
  const long long now = heap_in_use.fetch_add(static_cast<long long>(malloc_usable_size(p))) +
                        static_cast<long long>(malloc_usable_size(p));
  long long peak = heap_peak.load(std::memory_order_relaxed);
  while (now > peak && !heap_peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
  }
  return p;
}
void uncounted(void* p) noexcept {
  if (p == nullptr) return;
  heap_in_use.fetch_sub(static_cast<long long>(malloc_usable_size(p)));
  std::free(p);
}
}  // namespace

void* operator new(std::size_t size) {
  return counted(std::malloc(size == 0 ? 1 : size));
}
void* operator new[](std::size_t size) {
  return counted(std::malloc(size == 0 ? 1 : size));
}
void* operator new(std::size_t size, std::align_val_t align) {
  return counted(std::aligned_alloc(
      static_cast<std::size_t>(align),
      (size + static_cast<std::size_t>(align) - 1) & ~(static_cast<std::size_t>(align) - 1)));
}
void* operator new[](std::size_t size, std::align_val_t align) {
  return operator new(size, align);
}
void operator delete(void* p) noexcept {
  uncounted(p);
}
void operator delete[](void* p) noexcept {
  uncounted(p);
}
void operator delete(void* p, std::size_t) noexcept {
  uncounted(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  uncounted(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
  uncounted(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
  uncounted(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
  uncounted(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
  uncounted(p);
}

namespace {

using namespace std::chrono_literals;
using lumisk::mdns::MdnsEvent;
using lumisk::mdns::StopSignal;

[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "mdns_flood: %s\n", why.c_str());
  std::exit(1);
}

std::string option(int argc, char** argv, std::string_view name, std::string fallback) {
  const std::string prefix = "--" + std::string(name) + "=";
  for (int i = 1; i < argc; ++i)
    if (std::string_view(argv[i]).starts_with(prefix)) return argv[i] + prefix.size();
  return fallback;
}

// Only in a namespace that holds nothing but loopback may the flood run.
void insist_on_own_namespace() {
  struct if_nameindex* names = ::if_nameindex();
  if (names == nullptr) fail("cannot list the network interfaces");
  for (const struct if_nameindex* name = names; name->if_index != 0; ++name)
    if (std::string_view(name->if_name) != "lo")
      fail("interface " + std::string(name->if_name) + " is here: run me inside tools/netns-run.sh");
  ::if_freenameindex(names);
}

double thread_cpu_seconds(pthread_t thread) {
  clockid_t clock;
  timespec used{};
  if (pthread_getcpuclockid(thread, &clock) != 0 || clock_gettime(clock, &used) != 0)
    fail("cannot read the scan thread's CPU clock");
  return static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) / 1e9;
}

long peak_rss_kib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmHWM:")) return std::atol(line.c_str() + 6);
  return -1;
}

// Sends `reply` to the group at `rate` a second, in one burst a millisecond,
// until `seconds` have passed or the heap holds `heap_cap` bytes; gives how
// many went out.
long long flood(const std::vector<std::uint8_t>& reply, long rate, double seconds, long long heap_cap) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) fail("socket: " + std::string(std::strerror(errno)));
  sockaddr_in group{};
  group.sin_family = AF_INET;
  group.sin_port = htons(lumisk::mdns::MDNS_PORT);
  std::memcpy(&group.sin_addr.s_addr, lumisk::mdns::MDNS_GROUP, 4);
  long long sent = 0;
  timespec next{};
  clock_gettime(CLOCK_MONOTONIC, &next);
  const long long ticks = static_cast<long long>(seconds * 1000);
  for (long long tick = 1; tick <= ticks && heap_in_use.load() < heap_cap; ++tick) {
    const long long due = rate * tick / 1000;
    for (; sent < due; ++sent)
      if (::sendto(fd, reply.data(), reply.size(), 0, reinterpret_cast<const sockaddr*>(&group),
                   sizeof group) < 0)
        fail("sendto: " + std::string(std::strerror(errno)));
    next.tv_nsec += 1000000;
    if (next.tv_nsec >= 1000000000) {
      next.tv_nsec -= 1000000000;
      ++next.tv_sec;
    }
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
  }
  ::close(fd);
  return sent;
}

}  // namespace

int main(int argc, char** argv) {
  insist_on_own_namespace();
  const std::string kind = option(argc, argv, "reply", "typical");
  const long rate = std::atol(option(argc, argv, "rate", "50000").c_str());
  const double seconds = std::atof(option(argc, argv, "seconds", "10").c_str());
  const std::string drain = option(argc, argv, "drain", "none");
  const long long heap_cap = std::atoll(option(argc, argv, "heap-cap-mb", "4000").c_str()) * 1000000;
  std::vector<std::uint8_t> reply;
  if (kind == "typical") {
    reply = lumisk::bench::typical_reply();
  } else if (kind == "twenty") {
    reply = lumisk::bench::twenty_record_reply();
  } else if (kind == "amplifying") {
    reply = lumisk::bench::amplifying_reply();
  } else {
    fail("--reply is typical, twenty or amplifying");
  }

  auto [events_tx, events_rx] = lumisk::channel::unbounded<MdnsEvent>();
  auto [stop_tx, stop_rx] = lumisk::channel::capacity_one<StopSignal>();
  const long long heap_before = heap_in_use.load();
  heap_peak.store(heap_before);
  std::thread scan([tx = std::move(events_tx), rx = std::move(stop_rx)]() mutable {
    lumisk::mdns::run_mdns_scan({0, 0, 0, 0}, std::move(tx), std::move(rx));
  });
  // Its first event is the QuerySent after the set-up: the socket listens.
  auto first = events_rx.recv_for(2s);
  if (!first || !std::holds_alternative<lumisk::mdns::QuerySent>(*first)) fail("the scan did not set up");
  const double cpu_before = thread_cpu_seconds(scan.native_handle());

  std::atomic<bool> flooding{true};
  std::atomic<long long> drained{0};
  std::thread drainer;
  if (drain != "none") {
    const auto every = std::chrono::milliseconds(std::atol(drain.c_str()));
    drainer = std::thread([&, every] {
      while (flooding.load()) {
        std::this_thread::sleep_for(every);
        while (events_rx.try_recv())
          drained.fetch_add(1, std::memory_order_relaxed);
      }
    });
  }
  const auto started = std::chrono::steady_clock::now();
  const long long sent = flood(reply, rate, seconds, heap_before + heap_cap);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  // What the thread still has in its socket buffer is read within a turn.
  std::this_thread::sleep_for(300ms);
  const double cpu = thread_cpu_seconds(scan.native_handle()) - cpu_before;
  const long long peak = heap_peak.load() - heap_before;
  flooding.store(false);
  if (drainer.joinable()) drainer.join();
  (void)stop_tx.send(StopSignal{});
  scan.join();
  long long events = drained.load();
  long long found = 0;
  while (auto event = events_rx.try_recv()) {
    ++events;
    found += std::holds_alternative<lumisk::mdns::Found>(*event) ? 1 : 0;
  }
  std::printf(
      "reply=%s bytes=%zu rate=%ld seconds=%.2f drain=%s sent=%lld events=%lld scan_cpu_s=%.3f "
      "scan_cpu_pct=%.1f queue_peak_mb=%.1f peak_bytes_per_event=%.0f peak_rss_mb=%.1f capped=%d\n",
      kind.c_str(), reply.size(), rate, wall, drain.c_str(), sent, events, cpu, 100.0 * cpu / wall,
      static_cast<double>(peak) / 1e6,
      drain == "none" && found > 0 ? static_cast<double>(peak) / static_cast<double>(found) : 0.0,
      static_cast<double>(peak_rss_kib()) / 1024.0, peak >= heap_cap ? 1 : 0);
  return 0;
}
