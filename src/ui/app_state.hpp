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
#include "platform/gui/widgets.hpp"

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

// The event log's lines, oldest first. A line never changes once it is in the
// log, so what drawing it takes every frame is found once, when it comes in:
// its digest (a line of 10 MiB is not read again to find its layout) and its
// colour by choose_log_colour.
class LogLines {
 public:
  using const_iterator = std::deque<std::string>::const_iterator;

  void push_back(std::string line);
  void pop_front();
  void clear();

  std::size_t size() const { return lines_.size(); }
  bool empty() const { return lines_.empty(); }
  const std::string& operator[](std::size_t i) const { return lines_[i]; }
  const std::string& front() const { return lines_.front(); }
  const std::string& back() const { return lines_.back(); }
  const_iterator begin() const { return lines_.begin(); }
  const_iterator end() const { return lines_.end(); }

  gui::DigestedText digested(std::size_t i) const { return {lines_[i], known_[i].digest}; }
  gui::Rgb colour(std::size_t i) const { return known_[i].colour; }

 private:
  struct Known {
    std::uint64_t digest;
    gui::Rgb colour;
  };
  std::deque<std::string> lines_;
  std::deque<Known> known_;  // one per line
};

// The HTTP result list: rows in stored order, changed only through set and
// push_back (store_http_result's two ways). Every change gives the list a
// revision that no other list in the process ever has, so a copy taken of it
// can tell that it still holds what the list holds without comparing them.
class HttpResultList {
 public:
  using const_iterator = std::vector<HttpCheckResult>::const_iterator;

  HttpResultList();
  HttpResultList(const HttpResultList&) = default;
  HttpResultList& operator=(const HttpResultList&) = default;
  // The list moved from is left empty, under a revision of its own.
  HttpResultList(HttpResultList&& other) noexcept;
  HttpResultList& operator=(HttpResultList&& other) noexcept;

  void set(std::size_t i, HttpCheckResult row);
  void push_back(HttpCheckResult row);

  std::size_t size() const { return rows_.size(); }
  bool empty() const { return rows_.empty(); }
  const HttpCheckResult& operator[](std::size_t i) const { return rows_[i]; }
  const HttpCheckResult& at(std::size_t i) const { return rows_.at(i); }
  const_iterator begin() const { return rows_.begin(); }
  const_iterator end() const { return rows_.end(); }
  const std::vector<HttpCheckResult>& rows() const { return rows_; }

  std::uint64_t revision() const { return revision_; }
  // The position of `row` when it is one of this list's own rows (by address).
  std::optional<std::size_t> index_of(const HttpCheckResult& row) const;

 private:
  std::vector<HttpCheckResult> rows_;
  std::uint64_t revision_;
};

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
  HttpResultList http_results;
  channel::Sender<HttpCheckResult> http_tx;
  channel::Receiver<HttpCheckResult> http_rx;
  LogLines log;

  std::optional<MonotonicInstant> last_found;
  std::size_t selected_interface = 0;
  bool scanning = false;
  bool http_busy = false;
};

// Puts `record` in place of the first row with the same url (byte for byte),
// else appends it: the one way a record enters http_results.
void store_http_result(AppState& state, HttpCheckResult record);

}  // namespace lumisk::ui
