// start_scan and stop_scan with real scan threads; every case runs in a
// network namespace of its own.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "ui/event_log.hpp"
#include "ui/frame.hpp"
#include "ui/spawn.hpp"
#include "ui/start_up.hpp"
#include "ui/toolbar.hpp"

namespace lumisk::ui {
namespace {

using namespace std::chrono_literals;

const std::string BROWSING_SUFFIX = "  (class=10, txn_id=0x4C4B)";
const std::string QUERY_SENT = "\u2192 Query sent: _googlecast._tcp.local.  (class=10, txn_id=0x4C4B)";

AppState state_with(std::vector<InterfaceChoice> extra) {
  AppState state = create_app_state(1'700'000'000, 4660, err(std::string("none")));
  for (InterfaceChoice& c : extra)
    state.interfaces.push_back(std::move(c));
  return state;
}

std::string text_of(const std::string& line) {
  static const std::regex stamp(R"(^\[\d\d:\d\d:\d\d\] )");
  std::smatch m;
  EXPECT_TRUE(std::regex_search(line, m, stamp)) << line;
  return line.substr(m.length());
}

void expect_consistent(const AppState& state) {
  EXPECT_EQ(state.scanning, state.stop_tx.has_value());
  EXPECT_EQ(state.scanning, state.mdns_rx.has_value());
}

// Drains frame by frame until `count` lines hold `text` or `limit` passes.
bool wait_for_line(AppState& state, const std::string& text, std::size_t count = 1,
                   std::chrono::milliseconds limit = 3s) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    drain_mdns_events(state);
    std::size_t seen = 0;
    for (const std::string& line : state.log)
      if (line.find(text) != std::string::npos) ++seen;
    if (seen >= count) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

TEST(ScanControl, StartLogsBrowsingAndTheThreadSendsItsQuery) {
  AppState state = state_with({});
  state.devices.push_back(Device{});
  start_scan(state);
  expect_consistent(state);
  EXPECT_TRUE(state.scanning);
  EXPECT_TRUE(state.devices.empty());
  ASSERT_EQ(state.log.size(), 2u);
  EXPECT_EQ(text_of(state.log[1]), "Browsing _googlecast._tcp.local. on All interfaces" + BROWSING_SUFFIX);
  EXPECT_TRUE(wait_for_line(state, QUERY_SENT));
  EXPECT_EQ(text_of(state.log[2]), QUERY_SENT);

  stop_scan(state);
  expect_consistent(state);
  EXPECT_FALSE(state.scanning);
  EXPECT_EQ(text_of(state.log.back()), "Stopped.");
}

TEST(ScanControl, StopWithoutAScanStillLogsStopped) {
  AppState state = state_with({});
  stop_scan(state);
  expect_consistent(state);
  ASSERT_EQ(state.log.size(), 2u);
  EXPECT_EQ(text_of(state.log[1]), "Stopped.");
}

TEST(ScanControl, StopAfterTheThreadEndedByItself) {
  // No interface in this namespace holds 10.9.9.9: joining the group there fails.
  AppState state = state_with({{"10.9.9.9", "ghost \u2014 10.9.9.9"}});
  state.selected_interface = 1;
  start_scan(state);
  EXPECT_EQ(text_of(state.log[1]),
            "Browsing _googlecast._tcp.local. on ghost \u2014 10.9.9.9" + BROWSING_SUFFIX);
  ASSERT_TRUE(wait_for_line(state, "mDNS socket error: "));
  std::this_thread::sleep_for(100ms);
  drain_mdns_events(state);  // the queue is disconnected now
  EXPECT_TRUE(state.scanning);
  expect_consistent(state);
  std::size_t lines = state.log.size();

  stop_scan(state);
  expect_consistent(state);
  EXPECT_FALSE(state.scanning);
  ASSERT_EQ(state.log.size(), lines + 1);
  EXPECT_EQ(text_of(state.log.back()), "Stopped.");
}

TEST(ScanControl, IpTextThatIsNoAddressScansOnAllInterfaces) {
  // Read strictly, each of these texts would fail to join on the missing
  // address; read as 0.0.0.0 the scan comes up and sends its query.
  for (const char* ip : {"10.9.9.09", "10.9.9", "10.9.9.9 ", "256.9.9.9"}) {
    AppState state = state_with({{ip, std::string("odd \u2014 ") + ip}});
    state.selected_interface = 1;
    start_scan(state);
    EXPECT_EQ(text_of(state.log[1]),
              "Browsing _googlecast._tcp.local. on odd \u2014 " + std::string(ip) + BROWSING_SUFFIX);
    EXPECT_TRUE(wait_for_line(state, QUERY_SENT)) << ip;
    for (const std::string& line : state.log)
      EXPECT_EQ(line.find("error"), std::string::npos) << line;
    stop_scan(state);
  }
}

TEST(ScanControl, EventsAfterStopAreNeverLogged) {
  AppState state = state_with({});
  start_scan(state);
  ASSERT_TRUE(wait_for_line(state, QUERY_SENT));
  stop_scan(state);
  std::size_t lines = state.log.size();
  // The old thread may still run a turn; nothing of it reaches the log.
  for (int i = 0; i < 30; ++i) {
    drain_mdns_events(state);
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(state.log.size(), lines);
  EXPECT_EQ(text_of(state.log.back()), "Stopped.");
}

TEST(ScanControl, StartWhileScanningReplacesTheScanWithoutAStopLine) {
  AppState state = state_with({});
  start_scan(state);
  ASSERT_TRUE(wait_for_line(state, QUERY_SENT));
  start_scan(state);
  expect_consistent(state);
  EXPECT_TRUE(state.scanning);
  std::vector<std::string> texts;
  for (std::size_t i = 1; i < state.log.size(); ++i)
    texts.push_back(text_of(state.log[i]));
  const std::string browsing = "Browsing _googlecast._tcp.local. on All interfaces" + BROWSING_SUFFIX;
  EXPECT_EQ(texts, (std::vector<std::string>{browsing, QUERY_SENT, browsing}));
  // The new scan is a new thread with new queues: it sends its own query.
  std::size_t lines = state.log.size();
  ASSERT_TRUE(wait_for_line(state, QUERY_SENT, 2));
  EXPECT_EQ(text_of(state.log[lines]), QUERY_SENT);
  stop_scan(state);
}

TEST(ParseIpv4, StrictDottedDecimal) {
  struct Case {
    const char* text;
    std::optional<net::Ipv4Address> address;
  };
  const Case cases[] = {
      {"0.0.0.0", net::Ipv4Address{0, 0, 0, 0}},
      {"192.168.1.20", net::Ipv4Address{192, 168, 1, 20}},
      {"255.255.255.255", net::Ipv4Address{255, 255, 255, 255}},
      {"10.0.0.1", net::Ipv4Address{10, 0, 0, 1}},
      {"192.168.001.1", std::nullopt},
      {"01.2.3.4", std::nullopt},
      {"1.2.3", std::nullopt},
      {"1.2.3.4.5", std::nullopt},
      {"1.2.3.4 ", std::nullopt},
      {" 1.2.3.4", std::nullopt},
      {"256.1.1.1", std::nullopt},
      {"1.2.3.1000", std::nullopt},
      {"1..2.3", std::nullopt},
      {"1.2.3.", std::nullopt},
      {"1.2.3.-4", std::nullopt},
      {"1.2.3.+4", std::nullopt},
      {"0x1.2.3.4", std::nullopt},
      {"", std::nullopt},
      {"All interfaces", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(net::parse_ipv4(c.text), c.address) << '"' << c.text << '"';
    EXPECT_EQ(interface_addr_from_text(c.text), c.address.value_or(net::Ipv4Address{0, 0, 0, 0})) << c.text;
  }
}

// The RX indicator's fills: never heard or idle, just heard, heard while scanning.
const gui::Rgb IDLE{55, 55, 55}, BRIGHT{0, 255, 80}, LISTENING{20, 110, 45};

TEST(RxFill, ByLastFoundElapsedAndScanning) {
  const MonotonicInstant now = std::chrono::steady_clock::now();
  struct Case {
    std::optional<std::chrono::milliseconds> since;  // none: no Found yet; negative: clock reads earlier
    bool scanning;
    gui::Rgb fill;
  };
  const Case cases[] = {
      {std::nullopt, false, IDLE}, {std::nullopt, true, IDLE}, {0ms, false, BRIGHT},     {0ms, true, BRIGHT},
      {349ms, true, BRIGHT},       {349ms, false, BRIGHT},     {350ms, true, LISTENING}, {350ms, false, IDLE},
      {5000ms, true, LISTENING},   {5000ms, false, IDLE},      {-100ms, true, BRIGHT},
  };
  for (const Case& c : cases) {
    std::optional<MonotonicInstant> last;
    if (c.since) last = now - *c.since;
    EXPECT_EQ(rx_fill(last, now, c.scanning), c.fill)
        << (c.since ? c.since->count() : -1) << " " << c.scanning;
  }
  // Exactly 350 ms in the clock's own ticks is no longer bright.
  EXPECT_EQ(rx_fill(now - std::chrono::nanoseconds(349'999'999), now, true), BRIGHT);
  EXPECT_EQ(rx_fill(now - std::chrono::nanoseconds(350'000'000), now, true), LISTENING);
}

TEST(SpawnFailure, EndsTheProgramWithTheSystemsError) {
  std::system_error refused(std::error_code(EAGAIN, std::generic_category()), "thread");
  EXPECT_EQ(spawn_failure_message(refused),
            "failed to spawn thread: Resource temporarily unavailable (os error 11)");
  EXPECT_EXIT(exit_for_spawn_failure(refused), testing::ExitedWithCode(SPAWN_FAILURE_EXIT_STATUS),
              "^failed to spawn thread: Resource temporarily unavailable \\(os error 11\\)\n$");
}

}  // namespace
}  // namespace lumisk::ui
