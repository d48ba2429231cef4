// Messages between the interface and a scan thread.
#pragma once
#include <cstdint>
#include <string>
#include <variant>

namespace lumisk::mdns {

struct Found {
  std::string name;  // advertised instance name, no trailing dot
  bool operator==(const Found&) const = default;
};
struct Gone {
  std::string name;  // handled by the interface; nothing sends it
  bool operator==(const Gone&) const = default;
};
struct QuerySent {
  bool operator==(const QuerySent&) const = default;
};
struct Log {
  std::string text;  // a log line without time stamp: the socket set-up failure
  bool operator==(const Log&) const = default;
};

using MdnsEvent = std::variant<Found, Gone, QuerySent, Log>;

// The empty message that stops a scan.
struct StopSignal {};

}  // namespace lumisk::mdns
