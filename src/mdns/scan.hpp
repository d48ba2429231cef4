// The scan thread and its pieces: the query, the socket and the sending of the
// query. The thread asks for the service on the multicast DNS group and
// reports test devices until it is told to stop.
#pragma once
#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "mdns/mdns_event.hpp"
#include "platform/channel.hpp"
#include "platform/net/ip_address.hpp"
#include "platform/net/udp_socket.hpp"
#include "platform/result.hpp"

namespace lumisk::mdns {

// The 40-byte question for SERVICE_NAME, type QUERY_TYPE, class QUERY_CLASS,
// identifier QUERY_ID; cannot fail.
std::vector<std::uint8_t> build_mdns_query();

// A socket bound to MDNS_PORT with address reuse, joined to MDNS_GROUP on
// `interface_addr`, reading with a RECV_TIMEOUT_MS time-out; or the display
// text of the first step that failed (the socket is then closed).
Result<net::UdpSocket, std::string> open_mdns_socket(net::Ipv4Address interface_addr);

// Sends the query to the group, then QuerySent, then sets `last_query`; a
// failure of either send is dropped.
void send_mdns_query(net::UdpSocket& socket, std::span<const std::uint8_t> query,
                     channel::Sender<MdnsEvent>& mdns_tx, std::chrono::steady_clock::time_point& last_query);

// Body of one scan thread; returns when a StopSignal arrives, when a Found can
// no longer be delivered, or after a set-up failure (reported as one Log event).
void run_mdns_scan(net::Ipv4Address interface_addr, channel::Sender<MdnsEvent> mdns_tx,
                   channel::Receiver<StopSignal> stop_rx);

}  // namespace lumisk::mdns
