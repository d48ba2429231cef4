// The Windows lister's reading of an adapter list as GetAdaptersAddresses
// gives it, apart from the call, so that the rules can be tried on lists that
// no test machine has.
#pragma once
// Winsock 2 first: the helper API builds on it.
#include <winsock2.h>

#include <iphlpapi.h>

#include <vector>

#include "platform/net/interface_list.hpp"

namespace lumisk::net {

// The entries of list_interface_addresses for the adapters from `first` on.
std::vector<ListedAddress> listed_addresses(const IP_ADAPTER_ADDRESSES* first);

}  // namespace lumisk::net
