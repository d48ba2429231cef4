#include "mdns/scan.hpp"

#include <chrono>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "mdns/dns_reading.hpp"
#include "mdns/scan_constants.hpp"

namespace lumisk::mdns {

std::vector<std::uint8_t> build_mdns_query() {
  std::vector<std::uint8_t> query;
  query.reserve(40);
  const auto put16 = [&query](std::uint16_t value) {
    query.push_back(static_cast<std::uint8_t>(value >> 8));
    query.push_back(static_cast<std::uint8_t>(value & 0xFF));
  };
  put16(QUERY_ID);
  put16(0);  // flags: a standard query, every flag clear
  put16(1);  // one question
  put16(0);  // no answers,
  put16(0);  // no authority records
  put16(0);  // and no additional records
  std::string_view rest = SERVICE_NAME;
  while (!rest.empty()) {  // the empty piece after the final dot is the name's end, not a label
    const std::size_t dot = rest.find('.');
    const std::string_view label = rest.substr(0, dot);
    query.push_back(static_cast<std::uint8_t>(label.size()));
    query.insert(query.end(), label.begin(), label.end());
    rest = dot == std::string_view::npos ? std::string_view{} : rest.substr(dot + 1);
  }
  query.push_back(0);
  put16(QUERY_TYPE);
  put16(QUERY_CLASS);
  return query;
}

Result<net::UdpSocket, std::string> open_mdns_socket(net::Ipv4Address interface_addr) {
  auto created = net::UdpSocket::create();
  if (!created) return err(created.error().display_text());
  net::UdpSocket socket = std::move(created).value();
  // Each early return drops `socket`, which closes it before the failure is told.
  if (auto done = socket.set_reuse_address(true); !done) return err(done.error().display_text());
  if (auto done = socket.bind({{0, 0, 0, 0}, MDNS_PORT}); !done) return err(done.error().display_text());
  const net::Ipv4Address group = {MDNS_GROUP[0], MDNS_GROUP[1], MDNS_GROUP[2], MDNS_GROUP[3]};
  if (auto done = socket.join_multicast_v4(group, interface_addr); !done)
    return err(done.error().display_text());
  if (auto done = socket.set_read_timeout(std::chrono::milliseconds(RECV_TIMEOUT_MS)); !done)
    return err(done.error().display_text());
  return socket;
}

void send_mdns_query(net::UdpSocket& socket, std::span<const std::uint8_t> query,
                     channel::Sender<MdnsEvent>& mdns_tx, std::chrono::steady_clock::time_point& last_query) {
  const net::UdpEndpoint destination{{MDNS_GROUP[0], MDNS_GROUP[1], MDNS_GROUP[2], MDNS_GROUP[3]}, MDNS_PORT};
  (void)socket.send_to(query, destination);  // tried again after the interval all the same
  (void)mdns_tx.send(QuerySent{});           // nobody listening is no reason to stop
  last_query = std::chrono::steady_clock::now();
}

void run_mdns_scan(net::Ipv4Address interface_addr, channel::Sender<MdnsEvent> mdns_tx,
                   channel::Receiver<StopSignal> stop_rx) {
  // Declared first, so that they are dropped last: after the query is freed
  // and the socket closed.
  channel::Sender<MdnsEvent> events = std::move(mdns_tx);
  channel::Receiver<StopSignal> stop = std::move(stop_rx);

  auto opened = open_mdns_socket(interface_addr);
  if (!opened) {
    (void)events.send(Log{"mDNS socket error: " + opened.error()});
    return;
  }
  net::UdpSocket socket = std::move(opened).value();
  const std::vector<std::uint8_t> query = build_mdns_query();
  std::vector<std::uint8_t> buffer(RECV_BUFFER_SIZE);  // zeroed once, reused for every datagram

  std::chrono::steady_clock::time_point last_query;
  send_mdns_query(socket, query, events, last_query);
  for (;;) {
    if (stop.try_recv().ok()) return;  // an empty or abandoned stop queue does not stop the scan
    const auto elapsed = std::chrono::steady_clock::now() - last_query;
    if (std::chrono::duration_cast<std::chrono::seconds>(elapsed).count() >= QUERY_INTERVAL_SECS)
      send_mdns_query(socket, query, events, last_query);

    auto received = socket.receive_from(buffer);
    if (!received) continue;  // time-out, a datagram too long, or anything else: next turn
    const std::span<const std::uint8_t> datagram(buffer.data(), received->length);
    std::optional<ReplyRecords> reply = parse_mdns_reply(datagram);
    if (!reply) continue;
    for (Found& found : match_test_devices(reply->ptr_targets, reply->srv_map))
      if (!events.send(std::move(found)).ok()) return;  // the interface is gone: so is this scan
  }
}

}  // namespace lumisk::mdns
