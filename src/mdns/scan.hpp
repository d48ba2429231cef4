// The scan thread: asks for the service on the multicast DNS group and reports
// test devices until it is told to stop.
#pragma once
#include "mdns/mdns_event.hpp"
#include "platform/channel.hpp"

namespace lumisk::mdns {

// Body of one scan thread; returns when a StopSignal arrives, when a Found can
// no longer be delivered, or after a set-up failure (reported as one Log event).
void run_mdns_scan(Ipv4Addr interface_addr, channel::Sender<MdnsEvent> mdns_tx,
                   channel::Receiver<StopSignal> stop_rx);

}  // namespace lumisk::mdns
