// The Windows interface lister: its rules on adapter lists built here (wine
// reports every address as preferred, so the duplicate-detection states are
// tried on these), and the real GetAdaptersAddresses in a namespace that
// interface_list_windows_setup.sh has given two interfaces.
#include <gtest/gtest.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "platform/net/interface_list_windows.hpp"

namespace lumisk::net {
namespace {

std::string text_of(const ListedAddress& entry) {
  char text[64];
  if (const auto* v4 = std::get_if<Ipv4Address>(&entry.address)) {
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", (*v4)[0], (*v4)[1], (*v4)[2], (*v4)[3]);
    return entry.display_name + " " + text;
  }
  const auto& v6 = std::get<Ipv6Address>(entry.address);
  std::string hex;
  for (std::size_t i = 0; i < 16; i += 2) {
    std::snprintf(text, sizeof text, "%s%02x%02x", i ? ":" : "", v6[i], v6[i + 1]);
    hex += text;
  }
  return entry.display_name + " " + hex;
}

std::vector<std::string> texts_of(const std::vector<ListedAddress>& listed) {
  std::vector<std::string> texts;
  for (const ListedAddress& entry : listed)
    texts.push_back(text_of(entry));
  return texts;
}

// Adapters as GetAdaptersAddresses links them, with the storage they point into.
class AdapterList {
 public:
  void adapter(const wchar_t* friendly_name) {
    auto& a = adapters_.emplace_back();
    a.FriendlyName = const_cast<wchar_t*>(friendly_name);
    if (adapters_.size() > 1) adapters_[adapters_.size() - 2].Next = &a;
    last_unicast_ = nullptr;
  }
  void v4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d,
          IP_DAD_STATE state = IpDadStatePreferred) {
    sockaddr_in& s = v4_.emplace_back();
    s.sin_family = AF_INET;
    const std::uint8_t octets[4] = {a, b, c, d};
    std::memcpy(&s.sin_addr, octets, 4);
    add(reinterpret_cast<sockaddr*>(&s), sizeof s, state);
  }
  void v6(std::initializer_list<std::uint8_t> leading, std::uint8_t last,
          IP_DAD_STATE state = IpDadStatePreferred) {
    sockaddr_in6& s = v6_.emplace_back();
    s.sin6_family = AF_INET6;
    std::uint8_t bytes[16] = {};
    std::copy(leading.begin(), leading.end(), bytes);
    bytes[15] = last;
    std::memcpy(&s.sin6_addr, bytes, 16);
    add(reinterpret_cast<sockaddr*>(&s), sizeof s, state);
  }
  const IP_ADAPTER_ADDRESSES* first() const { return adapters_.empty() ? nullptr : &adapters_.front(); }

 private:
  void add(sockaddr* address, int length, IP_DAD_STATE state) {
    auto& u = unicasts_.emplace_back();
    u.Address.lpSockaddr = address;
    u.Address.iSockaddrLength = length;
    u.DadState = state;
    if (last_unicast_ != nullptr)
      last_unicast_->Next = &u;
    else
      adapters_.back().FirstUnicastAddress = &u;
    last_unicast_ = &u;
  }
  std::deque<IP_ADAPTER_ADDRESSES> adapters_;
  std::deque<IP_ADAPTER_UNICAST_ADDRESS> unicasts_;
  std::deque<sockaddr_in> v4_;
  std::deque<sockaddr_in6> v6_;
  IP_ADAPTER_UNICAST_ADDRESS* last_unicast_ = nullptr;
};

TEST(WindowsInterfaceList, OnlyPreferredUnicastAddressesOutsideTheLinkLocalRanges) {
  AdapterList list;
  list.adapter(L"Ethernet");
  list.v4(10, 0, 0, 5, IpDadStateTentative);
  list.v4(192, 168, 1, 20);
  list.v4(169, 254, 3, 4);
  list.v4(10, 0, 0, 6, IpDadStateDuplicate);
  list.v6({0x20, 0x01, 0x0d, 0xb8}, 1, IpDadStateDeprecated);
  list.v6({0xfe, 0x80}, 1);
  list.v6({0x20, 0x01, 0x0d, 0xb8}, 5);
  list.v4(10, 0, 0, 7, IpDadStateInvalid);
  list.adapter(L"Loopback Pseudo-Interface 1");
  list.v4(127, 0, 0, 1);
  list.adapter(L"WLAN");
  list.v4(169, 254, 0, 1);
  list.v4(192, 168, 2, 30);
  list.v4(192, 168, 2, 31);
  EXPECT_EQ(texts_of(listed_addresses(list.first())),
            (std::vector<std::string>{
                "Ethernet 192.168.1.20", "Ethernet 2001:0db8:0000:0000:0000:0000:0000:0005",
                "Loopback Pseudo-Interface 1 127.0.0.1", "WLAN 192.168.2.30", "WLAN 192.168.2.31"}));
}

TEST(WindowsInterfaceList, FriendlyNamesTurnIntoUtf8) {
  AdapterList list;
  list.adapter(L"Ethernet 2 \u2014 Caf\u00e9");
  list.v4(10, 1, 1, 1);
  const wchar_t broken[] = {L'L', L'A', L'N', 0xD800, L'x', 0};  // a lone high surrogate
  list.adapter(broken);
  list.v4(10, 1, 1, 2);
  list.adapter(L"");
  list.v4(10, 1, 1, 3);
  EXPECT_EQ(texts_of(listed_addresses(list.first())),
            (std::vector<std::string>{"Ethernet 2 \xE2\x80\x94 Caf\xC3\xA9 10.1.1.1",
                                      "LAN\xEF\xBF\xBDx 10.1.1.2", " 10.1.1.3"}));
}

TEST(WindowsInterfaceList, NoAdaptersNoEntries) {
  EXPECT_TRUE(listed_addresses(nullptr).empty());
}

TEST(WindowsInterfaceList, TheSystemsAdaptersInItsOrder) {
  // Set up by interface_list_windows_setup.sh: lo with a second address, a
  // veth pair, one end with two IPv4 addresses, a global and a link-local
  // IPv6 address and an IPv4 link-local one.
  auto listed = list_interface_addresses();
  ASSERT_TRUE(listed.ok()) << listed.error();
  const std::vector<std::string> texts = texts_of(*listed);
  const auto at = [&](const std::string& t) {
    return std::find(texts.begin(), texts.end(), t) - texts.begin();
  };
  const auto npos = static_cast<std::ptrdiff_t>(texts.size());
  for (const char* expected : {"lo 127.0.0.1", "lo 127.5.5.5", "lmk0 10.77.0.1", "lmk0 10.77.1.1",
                               "lmk1 10.78.0.1", "lmk0 2001:0db8:0000:0000:0000:0000:0000:0001"})
    EXPECT_LT(at(expected), npos) << expected << " missing from " << testing::PrintToString(texts);
  for (const char* left_out : {"lmk0 169.254.7.7", "lmk0 fe80:0000:0000:0000:0000:0000:0000:0077"})
    EXPECT_EQ(at(left_out), npos) << left_out << " listed";
  // Each adapter's addresses together, in the order they were added; the
  // adapters in the system's order, loopback first.
  EXPECT_EQ(at("lmk0 10.77.1.1"), at("lmk0 10.77.0.1") + 1);
  EXPECT_EQ(at("lo 127.5.5.5"), at("lo 127.0.0.1") + 1);
  EXPECT_LT(at("lo 127.0.0.1"), at("lmk0 10.77.0.1"));
  EXPECT_LT(at("lo 127.0.0.1"), at("lmk1 10.78.0.1"));
}

}  // namespace
}  // namespace lumisk::net
