#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/start_up.hpp"

namespace lumisk::ui {
namespace {

using net::Ipv4Address;
using net::Ipv6Address;
using net::ListedAddress;
using Listing = Result<std::vector<ListedAddress>, std::string>;

TEST(OwnId, SecondsAndPidAsHexDigits) {
  struct Case {
    std::optional<std::uint64_t> seconds;
    std::uint32_t pid;
    std::string own_id;
    std::string instance_name;
  };
  const Case cases[] = {
      {1'700'000'000, 4660, "6553f1001234", "lumisk-6553f100"},
      {0, 4660, "000000001234", "lumisk-00000000"},
      {std::nullopt, 4660, "000000001234", "lumisk-00000000"},  // clock before 1970
      {1ull << 32, 1, "000000000001", "lumisk-00000000"},
      {(1ull << 32) + 1, 1, "000000010001", "lumisk-00000001"},
      {1'700'000'000, 70'000, "6553f1001170", "lumisk-6553f100"},
      {1'700'000'000, 10, "6553f100000a", "lumisk-6553f100"},
      {0xFFFFFFFFull, 0xFFFFFFFFu, "ffffffffffff", "lumisk-ffffffff"},
  };
  for (const Case& c : cases) {
    std::string id = make_own_id(c.seconds, c.pid);
    EXPECT_EQ(id, c.own_id) << c.seconds.value_or(0) << " " << c.pid;
    EXPECT_EQ(make_instance_name(id), c.instance_name);
  }
}

TEST(InterfaceChoices, OnlyNonLoopbackIpv4InListedOrder) {
  Ipv6Address v6{};
  v6[0] = 0x20;
  v6[1] = 0x01;
  v6[15] = 1;
  struct Case {
    const char* what;
    Listing listed;
    std::vector<InterfaceChoice> choices;
  };
  const InterfaceChoice all{"0.0.0.0", "All interfaces"};
  const Case cases[] = {
      {"Ethernet, loopback and IPv6",
       std::vector<ListedAddress>{{"Ethernet", Ipv4Address{192, 168, 1, 20}},
                                  {"Loopback", Ipv4Address{127, 0, 0, 1}},
                                  {"Ethernet", v6}},
       {all, {"192.168.1.20", "Ethernet \u2014 192.168.1.20"}}},
      {"the whole 127/8 range",
       std::vector<ListedAddress>{{"lo", Ipv4Address{127, 5, 5, 5}}, {"eth0", Ipv4Address{10, 0, 0, 255}}},
       {all, {"10.0.0.255", "eth0 \u2014 10.0.0.255"}}},
      {"two addresses of one adapter, kept apart and unsorted",
       std::vector<ListedAddress>{{"wlan0", Ipv4Address{10, 2, 0, 9}},
                                  {"wlan0", Ipv4Address{10, 1, 0, 1}},
                                  {"eth1", Ipv4Address{0, 0, 0, 0}}},
       {all,
        {"10.2.0.9", "wlan0 \u2014 10.2.0.9"},
        {"10.1.0.1", "wlan0 \u2014 10.1.0.1"},
        {"0.0.0.0", "eth1 \u2014 0.0.0.0"}}},
      {"a failed lister", err(std::string("Operation not permitted (os error 1)")), {all}},
      {"nothing listed", std::vector<ListedAddress>{}, {all}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(make_interface_choices(c.listed), c.choices) << c.what;
  }
}

TEST(CreateAppState, FreshState) {
  Listing failed = err(std::string("no lister"));
  AppState state = create_app_state(1'700'000'000, 4660, failed);
  EXPECT_EQ(state.own_id, "6553f1001234");
  EXPECT_EQ(state.instance_name, "lumisk-6553f100");
  ASSERT_EQ(state.log.size(), 1u);
  EXPECT_EQ(state.log.front(), "[Ready] Select an interface and press Start.");
  EXPECT_EQ(state.interfaces, (std::vector<InterfaceChoice>{{"0.0.0.0", "All interfaces"}}));
  EXPECT_EQ(state.selected_interface, 0u);
  EXPECT_FALSE(state.scanning);
  EXPECT_FALSE(state.http_busy);
  EXPECT_FALSE(state.stop_tx.has_value());
  EXPECT_FALSE(state.mdns_rx.has_value());
  EXPECT_FALSE(state.last_found.has_value());
  EXPECT_TRUE(state.devices.empty());
  EXPECT_TRUE(state.url.empty());
  EXPECT_TRUE(state.http_results.empty());
  // The result queue is connected: what a check thread sends arrives.
  ASSERT_TRUE(state.http_tx.send(HttpCheckResult{}).ok());
  EXPECT_TRUE(state.http_rx.try_recv().ok());
}

TEST(CreateAppState, FromThisMachine) {
  AppState state = create_app_state();
  EXPECT_EQ(state.own_id.size(), 12u);
  EXPECT_EQ(state.own_id.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(state.instance_name, "lumisk-" + state.own_id.substr(0, 8));
  ASSERT_FALSE(state.interfaces.empty());
  EXPECT_EQ(state.interfaces.front(), (InterfaceChoice{"0.0.0.0", "All interfaces"}));
}

HttpCheckResult row(std::string url, http_probe::HttpCheckStatus status) {
  HttpCheckResult r;
  r.url = std::move(url);
  r.status = status;
  return r;
}

TEST(StoreHttpResult, ReplacesTheSameUrlInPlaceElseAppends) {
  using http_probe::HttpCheckStatus;
  AppState state = create_app_state(0, 1, err(std::string("x")));
  store_http_result(state, row("https://a", HttpCheckStatus::Checking));
  store_http_result(state, row("https://b", HttpCheckStatus::Checking));
  store_http_result(state, row("https://c", HttpCheckStatus::Ok));
  store_http_result(state, row("https://b", HttpCheckStatus::Error));  // in place
  store_http_result(state, row("https://B", HttpCheckStatus::Ok));     // case counts: new row
  store_http_result(state, row("https://a/", HttpCheckStatus::Ok));    // no normalisation
  std::vector<std::pair<std::string, HttpCheckStatus>> seen;
  for (const HttpCheckResult& r : state.http_results)
    seen.emplace_back(r.url, r.status);
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, HttpCheckStatus>>{
                      {"https://a", HttpCheckStatus::Checking},
                      {"https://b", HttpCheckStatus::Error},
                      {"https://c", HttpCheckStatus::Ok},
                      {"https://B", HttpCheckStatus::Ok},
                      {"https://a/", HttpCheckStatus::Ok},
                  }));
}

}  // namespace
}  // namespace lumisk::ui
