/*
 * Tests how the per-frame drain functions move queued work into AppState: drain_mdns_events turns
 * each pending scan event into a stamped log line and updates last_found, drain_http_results logs
 * each check result, clears http_busy and stores the result in http_results, and
 * device_area_max_height clamps a height. The tests hold the sending end of each queue in place of
 * worker threads, fill it, call a drain once or twice and read the log back without its time
 * stamps. The log is capped at 600 lines and starts with the Ready line.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/check_result_record.hpp"
#include "ui/event_log.hpp"
#include "ui/frame.hpp"
#include "ui/start_up.hpp"

namespace lumisk::ui {
namespace {

using http_probe::HttpCheckStatus;

AppState fresh_state() {
  // Every test starts from a state whose log holds only the Ready line, as the first test
  // confirms.
  return create_app_state(1'700'000'000, 4660, err(std::string("none")));
}

// The log's lines after the Ready line, without their time stamps.
std::vector<std::string> texts_after_ready(const AppState& state) {
  // A stamp is "[", eight characters of time, "]" and a space, 11 characters in all, the same
  // count cut off by hand in the flood test.
  static const std::regex stamp(R"(^\[\d\d:\d\d:\d\d\] )");
  std::vector<std::string> texts;
  // Starting at 1 skips the first line.
  for (std::size_t i = 1; i < state.log.size(); ++i) {
    std::smatch m;
    const std::string& line = state.log[i];
    EXPECT_TRUE(std::regex_search(line, m, stamp)) << line;
    texts.push_back(line.substr(m.length()));
  }
  return texts;
}

// A registered scan whose far end the test holds instead of a scan thread.
channel::Sender<mdns::MdnsEvent> register_fake_scan(AppState& state) {
  // The event queue is unbounded, so a test can queue any number of events before draining; the
  // returned sender is the only one, so dropping it disconnects the queue.
  auto [tx, rx] = channel::unbounded<mdns::MdnsEvent>();
  auto [stop_tx, stop_rx] = channel::capacity_one<mdns::StopSignal>();
  state.mdns_rx = std::move(rx);
  state.stop_tx = std::move(stop_tx);
  // Marks the state as scanning so that it looks like a running scan to drain_mdns_events.
  state.scanning = true;
  return std::move(tx);
}

TEST(DrainMdnsEvents, NothingWithoutAScan) {
  AppState state = fresh_state();
  drain_mdns_events(state);
  EXPECT_EQ(state.log.size(), 1u);
  EXPECT_FALSE(state.last_found);
}

TEST(DrainMdnsEvents, EveryPendingEventLoggedInOrderInOneFrame) {
  AppState state = fresh_state();
  auto tx = register_fake_scan(state);
  ASSERT_TRUE(tx.send(mdns::QuerySent{}).ok());
  ASSERT_TRUE(tx.send(mdns::Found{"vantoro_test-1._googlecast._tcp.local"}).ok());
  ASSERT_TRUE(tx.send(mdns::Found{"vantoro_test-2._googlecast._tcp.local"}).ok());
  ASSERT_TRUE(tx.send(mdns::Gone{"old"}).ok());
  ASSERT_TRUE(tx.send(mdns::Log{"mDNS socket error: No such device (os error 19)"}).ok());
  auto before = std::chrono::steady_clock::now();
  drain_mdns_events(state);
  auto after = std::chrono::steady_clock::now();
  // Each kind of event has its own line format, and all five queued events come out in the order
  // they were sent.
  EXPECT_EQ(texts_after_ready(state),
            (std::vector<std::string>{
                "\u2192 Query sent: _googlecast._tcp.local.  (class=10, txn_id=0x4C4B)",
                "\u2713 MDNS FROM VANTORO FOUND: vantoro_test-1._googlecast._tcp.local",
                "\u2713 MDNS FROM VANTORO FOUND: vantoro_test-2._googlecast._tcp.local",
                "Gone: old",
                "mDNS socket error: No such device (os error 19)",
            }));
  // last_found is set during the drain, so its time falls between the clock readings taken around
  // it.
  ASSERT_TRUE(state.last_found);
  EXPECT_GE(*state.last_found, before);
  EXPECT_LE(*state.last_found, after);
  // Draining changed neither the scan state nor the devices.
  EXPECT_TRUE(state.scanning);
  EXPECT_TRUE(state.mdns_rx);
  EXPECT_TRUE(state.stop_tx);

  drain_mdns_events(state);  // nothing new
  // One Ready line plus five event lines; a second drain over an empty queue adds nothing.
  EXPECT_EQ(state.log.size(), 6u);
}

// A flood: more events in one frame than the log holds. The log ends as if
// every line had been appended, the oldest dropped: the last 600 in order.
TEST(DrainMdnsEvents, MoreEventsThanTheLogHoldsLeaveItsLast600Lines) {
  AppState state = fresh_state();
  auto tx = register_fake_scan(state);
  for (int i = 0; i < 1500; ++i)
    ASSERT_TRUE(tx.send(mdns::Found{"vantoro_test-" + std::to_string(i)}).ok());
  ASSERT_TRUE(tx.send(mdns::QuerySent{}).ok());
  const auto before = std::chrono::steady_clock::now();
  drain_mdns_events(state);
  // Ready plus 1500 Found lines plus one query line make 1502 lines; keeping the last 600 drops
  // the first 902, so the log starts at Found number 901 and ends with the query line.
  ASSERT_EQ(state.log.size(), 600u);
  std::vector<std::string> expected;
  // texts_after_ready skips the front line, so the expected list starts at 902: 598 Found lines
  // plus the query line, 599 in all.
  for (int i = 902; i < 1500; ++i)
    expected.push_back("\u2713 MDNS FROM VANTORO FOUND: vantoro_test-" + std::to_string(i));
  expected.push_back("\u2192 Query sent: _googlecast._tcp.local.  (class=10, txn_id=0x4C4B)");
  // texts_after_ready skips the first line, which is no longer the Ready line.
  EXPECT_EQ(state.log.front().substr(11), "\u2713 MDNS FROM VANTORO FOUND: vantoro_test-901");
  EXPECT_EQ(texts_after_ready(state), expected);
  ASSERT_TRUE(state.last_found);
  EXPECT_GE(*state.last_found, before);
}

TEST(DrainMdnsEvents, FoundSetsLastFoundBeforeItsLine) {
  AppState state = fresh_state();
  auto tx = register_fake_scan(state);
  ASSERT_TRUE(tx.send(mdns::Found{"vantoro_test-a"}).ok());
  drain_mdns_events(state);
  auto first = state.last_found;
  ASSERT_TRUE(first);
  // The pause makes a later Found's time strictly greater than the first one's.
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_TRUE(tx.send(mdns::QuerySent{}).ok());
  drain_mdns_events(state);
  EXPECT_EQ(state.last_found, first);  // only Found moves it
  ASSERT_TRUE(tx.send(mdns::Found{"vantoro_test-b"}).ok());
  drain_mdns_events(state);
  EXPECT_GT(*state.last_found, *first);
}

TEST(DrainMdnsEvents, ADisconnectedQueueCountsAsEmptyAndStaysRegistered) {
  AppState state = fresh_state();
  {
    auto tx = register_fake_scan(state);
    ASSERT_TRUE(tx.send(mdns::Log{"mDNS socket error: Address in use (os error 98)"}).ok());
  }  // the scan thread has ended
  // Draining twice shows that the queued line is logged once and that a disconnected queue then
  // adds nothing, while rx and scanning stay set.
  drain_mdns_events(state);
  drain_mdns_events(state);
  EXPECT_EQ(texts_after_ready(state),
            (std::vector<std::string>{"mDNS socket error: Address in use (os error 98)"}));
  EXPECT_TRUE(state.mdns_rx);
  EXPECT_TRUE(state.scanning);
}

HttpCheckResult result(std::string url, HttpCheckStatus status, std::optional<std::string> version,
                       std::optional<std::string> error, std::optional<std::uint64_t> elapsed) {
  // Every result shares the same last field, so only the fields given here differ between cases.
  return fixtures::check_result_record(std::move(url), status, std::move(version), std::move(error), elapsed,
                                       "12:00:00");
}

TEST(DrainHttpResults, LinesForEveryStatus) {
  struct Case {
    HttpCheckResult result;
    std::string line;
  };
  // OK lines show the version, or "?" without one, and the elapsed milliseconds, or 0 without
  // them; every other status, Checking included, gives an Error line with the error text, which is
  // empty when absent, leaving the two spaces after the URL.
  const Case cases[] = {
      {result("https://h:8443", HttpCheckStatus::Ok, "2.0", std::nullopt, 123),
       "HTTP OK: https://h:8443  version=2.0  (123ms)"},
      {result("https://h", HttpCheckStatus::Ok, std::nullopt, std::nullopt, std::nullopt),
       "HTTP OK: https://h  version=?  (0ms)"},
      {result("http://h", HttpCheckStatus::BadResponse, std::nullopt, "result != \"ok\": {\"result\":\"OK\"}",
              5),
       "HTTP Error: http://h  result != \"ok\": {\"result\":\"OK\"}"},
      {result("http://h", HttpCheckStatus::Error, std::nullopt, "http://h/status: status code 500", 5),
       "HTTP Error: http://h  http://h/status: status code 500"},
      {result("http://h", HttpCheckStatus::Error, std::nullopt, std::nullopt, 5), "HTTP Error: http://h  "},
      {result("http://h", HttpCheckStatus::Checking, std::nullopt, std::nullopt, std::nullopt),
       "HTTP Error: http://h  "},
      // A password in the URL is never shown in the log.
      {result("https://user:pw@h/x", HttpCheckStatus::Ok, "1", std::nullopt, 1),
       "HTTP OK: https://user:***@h/x  version=1  (1ms)"},
      {result("https://user:pw@h", HttpCheckStatus::Error, std::nullopt,
              "https://user:pw@h/status: status code 401", 1),
       "HTTP Error: https://user:***@h  https://user:***@h/status: status code 401"},
  };
  for (const Case& c : cases) {
    AppState state = fresh_state();
    // Set before each drain to show that a received result clears it.
    state.http_busy = true;
    // The state owns this sender, so the result lands in its own queue for drain_http_results to
    // read.
    ASSERT_TRUE(state.http_tx.send(c.result).ok());
    drain_http_results(state);
    EXPECT_FALSE(state.http_busy);
    EXPECT_EQ(texts_after_ready(state), std::vector<std::string>{c.line});
    ASSERT_EQ(state.http_results.size(), 1u);
    EXPECT_EQ(state.http_results[0], c.result);  // the row keeps the URL as typed
  }
}

TEST(DrainHttpResults, ResultsReplaceTheirPlaceholderInPlaceAndAppendOthers) {
  AppState state = fresh_state();
  // Three Checking placeholders at positions 0 to 2 stand for checks not yet answered.
  for (const char* url : {"https://a", "https://b", "https://c"})
    store_http_result(state,
                      result(url, HttpCheckStatus::Checking, std::nullopt, std::nullopt, std::nullopt));
  state.http_busy = true;
  // A check thread sends from its own copy of the sending end.
  std::thread check([tx = state.http_tx]() mutable {
    (void)tx.send(result("https://b", HttpCheckStatus::Ok, "9", std::nullopt, 40));
    (void)tx.send(result("https://d", HttpCheckStatus::Error, std::nullopt, "boom", 41));
  });
  // Joining before the drain makes sure both results are queued, so one drain sees both.
  check.join();
  drain_http_results(state);
  EXPECT_FALSE(state.http_busy);
  EXPECT_EQ(texts_after_ready(state), (std::vector<std::string>{"HTTP OK: https://b  version=9  (40ms)",
                                                                "HTTP Error: https://d  boom"}));
  std::vector<std::string> urls;
  for (const HttpCheckResult& r : state.http_results)
    urls.push_back(r.url);
  // The result for b took over b's slot at index 1, while d, which had no placeholder, went to the
  // end; a and c remain Checking.
  EXPECT_EQ(urls, (std::vector<std::string>{"https://a", "https://b", "https://c", "https://d"}));
  EXPECT_EQ(state.http_results[1].status, HttpCheckStatus::Ok);
  EXPECT_EQ(state.http_results[0].status, HttpCheckStatus::Checking);
}

TEST(DeviceAreaMaxHeight, RemainingLessTheReserveButAtLeast80) {
  // The cases fit remaining minus 210 with a floor of 80: 500 gives 290, 291 gives 81, 290 gives
  // 80, and 0 gives 80 instead of a negative height.
  const std::pair<float, float> cases[] = {{290, 80}, {500, 290}, {0, 80}, {291, 81}, {1000, 790}};
  for (auto [remaining, expected] : cases)
    EXPECT_FLOAT_EQ(device_area_max_height(remaining), expected) << remaining;
}

}  // namespace
}  // namespace lumisk::ui
