/*
 * Builds the fresh application state at start-up from a clock reading, a process id and an
 * interface listing. The no-argument create_app_state reads these from the machine and passes them
 * to the parameterised overload, which can also be called with fixed inputs. That overload creates
 * the HTTP result channel, then derives the own id and the instance name from it, fills the
 * interface choices and adds the first log line.
 */
#include "ui/start_up.hpp"

#include <chrono>
#include <cstdio>

#include "platform/process.hpp"

namespace lumisk::ui {

std::string make_own_id(std::optional<std::uint64_t> unix_seconds, std::uint32_t pid) {
  // Masking keeps the id at twelve hex digits, and the buffer of 13 leaves room for the
  // terminator. For example, seconds 0x123456789 and pid 70000 (0x11170) give "23456789" and
  // "1170", so the id is "234567891170".
  auto seconds = static_cast<std::uint32_t>(unix_seconds.value_or(0) & 0xFFFFFFFFu);
  auto pid_part = static_cast<unsigned>(pid & 0xFFFFu);
  char text[13];
  std::snprintf(text, sizeof text, "%08x%04x", static_cast<unsigned>(seconds), pid_part);
  return std::string(text, 12);
}

std::string make_instance_name(std::string_view own_id) {
  std::string name(INSTANCE_PREFIX);
  // The first eight characters are the seconds part of the id, or the whole id if it is shorter.
  name += own_id.substr(0, 8);
  return name;
}

std::vector<InterfaceChoice> make_interface_choices(
    const Result<std::vector<net::ListedAddress>, std::string>& listed) {
  std::vector<InterfaceChoice> choices{{"0.0.0.0", "All interfaces"}};
  if (!listed) return choices;
  for (const net::ListedAddress& entry : *listed) {
    const auto* v4 = std::get_if<net::Ipv4Address>(&entry.address);
    // Skips non-IPv4 entries and every 127.x.x.x loopback address.
    if (!v4 || (*v4)[0] == 127) continue;
    std::string ip = net::format_ipv4(*v4);
    choices.push_back({ip, entry.display_name + " \u2014 " + ip});
  }
  return choices;
}

AppState create_app_state(std::optional<std::uint64_t> unix_seconds, std::uint32_t pid,
                          const Result<std::vector<net::ListedAddress>, std::string>& listed) {
  auto [http_tx, http_rx] = channel::unbounded<HttpCheckResult>();
  AppState state(std::move(http_tx), std::move(http_rx));
  state.own_id = make_own_id(unix_seconds, pid);
  // Must follow own_id, which it reads.
  state.instance_name = make_instance_name(state.own_id);
  state.interfaces = make_interface_choices(listed);
  state.log.push_back(std::string(READY_LINE));
  return state;
}

AppState create_app_state() {
  auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  std::optional<std::uint64_t> seconds;
  // A clock before 1970 gives a negative count and leaves seconds empty; make_own_id then uses 0.
  if (since_epoch.count() >= 0)
    seconds =
        static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count());
  return create_app_state(seconds, current_process_id(), net::list_interface_addresses());
}

}  // namespace lumisk::ui
