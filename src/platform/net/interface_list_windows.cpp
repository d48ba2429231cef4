// The lister over GetAdaptersAddresses, which gives the adapters in the
// system's order with every unicast address and its duplicate-detection state.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/net/interface_list_windows.hpp"
#include "platform/os_error.hpp"
#include "platform/wide_text_windows.hpp"

namespace lumisk::net {

Result<std::vector<ListedAddress>, std::string> list_interface_addresses() {
  constexpr ULONG FLAGS = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
  // The list can grow between the call that sizes it and the one that fills
  // it; a few tries with the size the system asks for settle that.
  ULONG size = 16 * 1024;
  std::unique_ptr<std::uint8_t[]> buffer;
  ULONG rc = ERROR_BUFFER_OVERFLOW;
  for (int attempt = 0; attempt < 4 && rc == ERROR_BUFFER_OVERFLOW; ++attempt) {
    buffer = std::make_unique<std::uint8_t[]>(size);
    rc = GetAdaptersAddresses(AF_UNSPEC, FLAGS, nullptr,
                              reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.get()), &size);
  }
  if (rc == ERROR_NO_DATA) return std::vector<ListedAddress>{};
  if (rc != NO_ERROR) return err(os_error_text(static_cast<int>(rc)));

  return listed_addresses(reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(buffer.get()));
}

std::vector<ListedAddress> listed_addresses(const IP_ADAPTER_ADDRESSES* first) {
  std::vector<ListedAddress> listed;
  for (const IP_ADAPTER_ADDRESSES* adapter = first; adapter != nullptr; adapter = adapter->Next) {
    // A name that is no valid UTF-16 is shown with its broken parts replaced.
    const std::string name =
        adapter->FriendlyName != nullptr ? windows::to_utf8_lossy(adapter->FriendlyName) : std::string();
    for (const IP_ADAPTER_UNICAST_ADDRESS* unicast = adapter->FirstUnicastAddress; unicast != nullptr;
         unicast = unicast->Next) {
      if (unicast->DadState != IpDadStatePreferred) continue;
      const sockaddr* address = unicast->Address.lpSockaddr;
      if (address == nullptr) continue;
      ListedAddress entry;
      entry.display_name = name;
      if (address->sa_family == AF_INET && unicast->Address.iSockaddrLength >= int{sizeof(sockaddr_in)}) {
        Ipv4Address v4{};
        std::memcpy(v4.data(), &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, 4);
        entry.address = v4;
      } else if (address->sa_family == AF_INET6 &&
                 unicast->Address.iSockaddrLength >= int{sizeof(sockaddr_in6)}) {
        Ipv6Address v6{};
        std::memcpy(v6.data(), &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, 16);
        entry.address = v6;
      } else {
        continue;
      }
      if (is_listed(entry)) listed.push_back(std::move(entry));
    }
  }
  return listed;
}

}  // namespace lumisk::net
