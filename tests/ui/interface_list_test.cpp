// The interface lister against a namespace whose interfaces the test sets up.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/net/interface_list.hpp"

namespace lumisk::net {
namespace {

void run(const std::string& command) {
  ASSERT_EQ(std::system((command + " 2>&1").c_str()), 0) << command;
}

std::string text_of(const ListedAddress& entry) {
  char text[64];
  if (const auto* v4 = std::get_if<Ipv4Address>(&entry.address)) {
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", (*v4)[0], (*v4)[1], (*v4)[2], (*v4)[3]);
  } else {
    const auto& v6 = std::get<Ipv6Address>(entry.address);
    std::string hex;
    for (std::size_t i = 0; i < 16; i += 2) {
      std::snprintf(text, sizeof text, "%s%02x%02x", i ? ":" : "", v6[i], v6[i + 1]);
      hex += text;
    }
    return entry.display_name + " " + hex;
  }
  return entry.display_name + " " + text;
}

TEST(InterfaceList, UsableUnicastAddressesPerInterfaceInSystemOrder) {
  // lo comes first (index 1); a veth pair left down keeps its IPv6 address
  // tentative; nodad addresses are usable at once.
  run("ip link add lmk0 type veth peer name lmk1");
  run("ip addr add 10.77.0.1/24 dev lmk0");
  run("ip addr add 169.254.7.7/16 dev lmk0");
  run("ip addr add 10.77.1.1/24 dev lmk0");
  run("ip -6 addr add 2001:db8::1/64 dev lmk0 nodad");
  run("ip -6 addr add 2001:db8::2/64 dev lmk0");  // tentative: duplicate detection cannot run while down
  run("ip -6 addr add 2001:db8::3/64 dev lmk0 nodad preferred_lft 0");  // deprecated
  run("ip -6 addr add fe80::77/64 dev lmk0 nodad");
  run("ip addr add 10.78.0.1/24 dev lmk1");
  run("ip addr add 127.5.5.5/8 dev lo");

  auto listed = list_interface_addresses();
  ASSERT_TRUE(listed.ok()) << listed.error();
  std::vector<std::string> texts;
  for (const ListedAddress& entry : *listed)
    texts.push_back(text_of(entry));

  std::vector<std::string> expected = {"lo 127.0.0.1", "lo 127.5.5.5"};
  // ::1 is there only when the namespace has IPv6 on loopback.
  if (std::find(texts.begin(), texts.end(), "lo 0000:0000:0000:0000:0000:0000:0000:0001") != texts.end())
    expected.push_back("lo 0000:0000:0000:0000:0000:0000:0000:0001");
  for (const char* e :
       {"lmk1 10.78.0.1", "lmk0 10.77.0.1", "lmk0 10.77.1.1", "lmk0 2001:0db8:0000:0000:0000:0000:0000:0001"})
    expected.push_back(e);
  // The pair's two ends come in the kernel's index order, whichever was made first.
  std::vector<std::string> sorted_expected = expected, sorted_texts = texts;
  std::sort(sorted_expected.begin(), sorted_expected.end());
  std::sort(sorted_texts.begin(), sorted_texts.end());
  EXPECT_EQ(sorted_texts, sorted_expected);
  // Each interface's addresses stay together, IPv4 in the order they were added.
  auto at = [&](const std::string& t) { return std::find(texts.begin(), texts.end(), t) - texts.begin(); };
  EXPECT_EQ(at("lmk0 10.77.1.1"), at("lmk0 10.77.0.1") + 1);
  EXPECT_EQ(at("lo 127.5.5.5"), at("lo 127.0.0.1") + 1);
  EXPECT_LT(at("lo 127.0.0.1"), at("lmk0 10.77.0.1"));
  run("ip link del lmk0");
}

}  // namespace
}  // namespace lumisk::net
