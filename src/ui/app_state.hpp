// The application state: the one record the whole interface works on. It is
// created, read and changed only on the interface thread; worker threads see
// nothing of it but the far ends of its queues.
#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http_probe/check_result.hpp"
#include "mdns/mdns_event.hpp"
#include "platform/channel.hpp"

namespace lumisk::ui {

inline constexpr std::string_view APP_NAME = "Lumisk";
inline constexpr float WINDOW_WIDTH = 980, WINDOW_HEIGHT = 740;
inline constexpr float WINDOW_MIN_WIDTH = 640, WINDOW_MIN_HEIGHT = 480;
inline constexpr std::string_view INSTANCE_PREFIX = "lumisk-";

struct InterfaceChoice {
  std::string ip;     // dotted decimal; "0.0.0.0" for all interfaces
  std::string label;  // "All interfaces", or name + " — " + ip
  bool operator==(const InterfaceChoice&) const = default;
};

struct Device {
  std::string key;
  std::string friendly_name;
  std::string hostname;
  std::uint16_t port = 0;
  std::vector<std::string> addresses;
  std::vector<std::string> txt_entries;
  std::optional<std::string> device_id;
  std::string detail;
  bool alive = false;
  bool ours = false;
  bool operator==(const Device&) const = default;
};

using http_probe::HttpCheckResult;
using MonotonicInstant = std::chrono::steady_clock::time_point;

struct AppState {
  AppState(channel::Sender<HttpCheckResult> tx, channel::Receiver<HttpCheckResult> rx)
      : http_tx(std::move(tx)), http_rx(std::move(rx)) {}

  // Released in this order at the end.
  std::string own_id;
  std::string instance_name;
  std::vector<InterfaceChoice> interfaces{{"0.0.0.0", "All interfaces"}};
  std::optional<channel::Sender<mdns::StopSignal>> stop_tx;
  std::optional<channel::Receiver<mdns::MdnsEvent>> mdns_rx;
  std::vector<Device> devices;
  std::string url;
  std::vector<HttpCheckResult> http_results;
  channel::Sender<HttpCheckResult> http_tx;
  channel::Receiver<HttpCheckResult> http_rx;
  std::deque<std::string> log;

  std::optional<MonotonicInstant> last_found;
  std::size_t selected_interface = 0;
  bool scanning = false;
  bool http_busy = false;
};

// Puts `record` in place of the first row with the same url (byte for byte),
// else appends it: the one way a record enters http_results.
void store_http_result(AppState& state, HttpCheckResult record);

}  // namespace lumisk::ui
