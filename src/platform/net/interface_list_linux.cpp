// The lister over rtnetlink: a link dump gives the interfaces in the kernel's
// order, an address dump gives every address with its flags (getifaddrs hides
// the tentative, duplicate and deprecated marks that decide what is usable).
#include <linux/if_addr.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <vector>

#include "platform/net/interface_list.hpp"
#include "platform/os_error.hpp"

namespace lumisk::net {

namespace {

// Owns one NETLINK_ROUTE socket and closes it once on destruction. If socket() failed, fd_ is
// negative, and the caller must check fd() before using it.
class NetlinkSocket {
 public:
  NetlinkSocket() : fd_(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE)) {}
  NetlinkSocket(const NetlinkSocket&) = delete;
  NetlinkSocket& operator=(const NetlinkSocket&) = delete;
  ~NetlinkSocket() {
    if (fd_ >= 0) ::close(fd_);
  }
  int fd() const { return fd_; }

 private:
  int fd_;
};

// The netlink header followed by either a link or an address body; nlmsg_len counts only the body
// actually used, not the whole union.
struct DumpRequest {
  nlmsghdr header;
  union {
    ifinfomsg link;
    ifaddrmsg addr;
  } body;
};

// Sends one dump request and hands each reply message of `type` to `take`.
template <class Take>
Result<void, std::string> dump(int fd, std::uint16_t request_type, std::uint16_t reply_type,
                               std::uint32_t sequence, Take take) {
  DumpRequest request{};
  request.header.nlmsg_type = request_type;
  request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  request.header.nlmsg_seq = sequence;
  // Any request type other than RTM_GETLINK is built as an address request.
  if (request_type == RTM_GETLINK) {
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(ifinfomsg));
    request.body.link.ifi_family = AF_UNSPEC;
  } else {
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(ifaddrmsg));
    request.body.addr.ifa_family = AF_UNSPEC;
  }
  // nl_pid stays 0, which addresses the kernel.
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (::sendto(fd, &request, request.header.nlmsg_len, 0, reinterpret_cast<sockaddr*>(&kernel),
               sizeof kernel) < 0)
    return err(os_error_text(errno));

  // One dump can span many recv calls; the loop reads until NLMSG_DONE or an error message ends
  // it.
  std::vector<char> buffer(64 * 1024);
  while (true) {
    ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return err(os_error_text(errno));
    }
    auto length = static_cast<unsigned>(n);
    for (auto* message = reinterpret_cast<nlmsghdr*>(buffer.data()); NLMSG_OK(message, length);
         message = NLMSG_NEXT(message, length)) {
      // Both dumps share one socket, so a message with another sequence number, such as a
      // straggler from the earlier dump, is skipped.
      if (message->nlmsg_seq != sequence) continue;
      if (message->nlmsg_type == NLMSG_DONE) return {};
      if (message->nlmsg_type == NLMSG_ERROR) {
        const auto* failure = static_cast<const nlmsgerr*>(NLMSG_DATA(message));
        // Error code 0 is an acknowledgement and ends the dump as success. Otherwise the kernel's
        // negative errno is negated, so -19 becomes 19.
        if (failure->error == 0) return {};
        return err(os_error_text(-failure->error));
      }
      if (message->nlmsg_type == reply_type) take(message);
    }
  }
}

// Holds an address's interface index until the addresses are regrouped by interface.
struct RawAddress {
  int index;
  ListedAddress entry;
};

}  // namespace

Result<std::vector<ListedAddress>, std::string> list_interface_addresses() {
  NetlinkSocket socket;
  if (socket.fd() < 0) return err(os_error_text(errno));

  // order keeps link indices in the order the kernel reported them; names maps each index to its
  // IFLA_IFNAME text.
  std::vector<int> order;
  std::map<int, std::string> names;
  auto links = dump(socket.fd(), RTM_GETLINK, RTM_NEWLINK, 1, [&](nlmsghdr* message) {
    auto* info = static_cast<ifinfomsg*>(NLMSG_DATA(message));
    int length = static_cast<int>(IFLA_PAYLOAD(message));
    for (auto* attr = IFLA_RTA(info); RTA_OK(attr, length); attr = RTA_NEXT(attr, length)) {
      if (attr->rta_type == IFLA_IFNAME) {
        const char* name = static_cast<const char*>(RTA_DATA(attr));
        // strnlen bounds the name by the attribute payload, so a name without a terminating NUL
        // stays inside the message.
        names[info->ifi_index] = std::string(name, strnlen(name, RTA_PAYLOAD(attr)));
      }
    }
    // The index is recorded even without a name attribute; that interface is later given an empty
    // name by names[index].
    order.push_back(info->ifi_index);
  });
  // A failed link dump fails the whole listing, and no partial list is returned.
  if (!links) return err(std::move(links).error());

  std::vector<RawAddress> raw;
  auto addresses = dump(socket.fd(), RTM_GETADDR, RTM_NEWADDR, 2, [&](nlmsghdr* message) {
    auto* info = static_cast<ifaddrmsg*>(NLMSG_DATA(message));
    if (info->ifa_family != AF_INET && info->ifa_family != AF_INET6) return;
    // ifa_flags holds only eight bits. An IFA_FLAGS attribute of at least four bytes replaces them
    // with the full set.
    std::uint32_t flags = info->ifa_flags;
    const rtattr* local = nullptr;
    const rtattr* address = nullptr;
    int length = static_cast<int>(IFA_PAYLOAD(message));
    for (auto* attr = IFA_RTA(info); RTA_OK(attr, length); attr = RTA_NEXT(attr, length)) {
      if (attr->rta_type == IFA_LOCAL) local = attr;
      if (attr->rta_type == IFA_ADDRESS) address = attr;
      if (attr->rta_type == IFA_FLAGS && RTA_PAYLOAD(attr) >= sizeof(std::uint32_t))
        std::memcpy(&flags, RTA_DATA(attr), sizeof flags);
    }
    if (flags & (IFA_F_TENTATIVE | IFA_F_DADFAILED | IFA_F_DEPRECATED)) return;
    // On a point-to-point link IFA_ADDRESS is the peer; IFA_LOCAL is ours.
    const rtattr* own = local ? local : address;
    if (!own) return;
    RawAddress item{static_cast<int>(info->ifa_index), {}};
    // The payload check keeps the copy inside the attribute. A too-short address takes the else
    // branch and is dropped.
    if (info->ifa_family == AF_INET && RTA_PAYLOAD(own) >= 4) {
      Ipv4Address v4{};
      std::memcpy(v4.data(), RTA_DATA(own), 4);
      item.entry.address = v4;
    } else if (info->ifa_family == AF_INET6 && RTA_PAYLOAD(own) >= 16) {
      Ipv6Address v6{};
      std::memcpy(v6.data(), RTA_DATA(own), 16);
      item.entry.address = v6;
    } else {
      return;
    }
    raw.push_back(std::move(item));
  });
  if (!addresses) return err(std::move(addresses).error());

  // The address dump comes family by family; regroup it by interface, keeping
  // each interface's addresses in reported order.
  std::vector<ListedAddress> listed;
  // For each link in kernel order, every address is scanned, so time grows as links times
  // addresses. An address whose index the link dump never reported is dropped.
  for (int index : order) {
    for (RawAddress& item : raw) {
      if (item.index != index) continue;
      item.entry.display_name = names[index];
      if (is_listed(item.entry)) listed.push_back(item.entry);
    }
  }
  return listed;
}

}  // namespace lumisk::net
