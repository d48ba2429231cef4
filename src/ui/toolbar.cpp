/*
 * Draws the top toolbar and starts and stops mDNS scans. draw_top_panel wraps draw_toolbar, which
 * draws the RX indicator, the interface selector, the Start or Stop button, the own id, the
 * listening status and the device count. start_scan and stop_scan share the state fields stop_tx,
 * mdns_rx, scanning and devices. Both first call end_registered_scan, so at most one scan stays
 * registered. The selector is disabled while scanning, so the interface cannot change under a
 * running scan.
 */
#include "ui/toolbar.hpp"

#include <charconv>
#include <string>

#include "mdns/scan.hpp"
#include "mdns/scan_constants.hpp"
#include "ui/event_log.hpp"
#include "ui/spawn.hpp"
#include "ui/text_styles.hpp"

namespace lumisk::ui {

gui::Rgb rx_fill(std::optional<MonotonicInstant> last_found, MonotonicInstant now, bool scanning) {
  if (!last_found) return RX_IDLE;
  // With last_found 200 ms ago the fill is bright. At 400 ms it is dark green while scanning and
  // grey otherwise.
  auto elapsed = now > *last_found ? now - *last_found : MonotonicInstant::duration::zero();
  if (elapsed < RX_FLASH_MS) return RX_BRIGHT;
  return scanning ? RX_LISTENING : RX_IDLE;
}

net::Ipv4Address interface_addr_from_text(std::string_view text) {
  return net::parse_ipv4(text).value_or(net::Ipv4Address{0, 0, 0, 0});
}

void draw_top_panel(gui::Ui& ui, AppState& state) {
  ui.space(5);
  ui.horizontal([&](gui::Ui& row) { draw_toolbar(row, state); });
  ui.space(5);
}

void draw_toolbar(gui::Ui& ui, AppState& state) {
  draw_rx_indicator(ui, state.last_found, state.scanning);
  ui.label("RX", small_text(MUTED));
  ui.separator();
  draw_interface_selector(ui, !state.scanning, state.interfaces, state.selected_interface);
  ui.separator();
  if (state.scanning) {
    // The scan starts or stops within this frame, so the status label below already shows the new
    // state.
    if (ui.button(STOP_TEXT, {.fill = STOP_FILL, .text_colour = BUTTON_TEXT})) stop_scan(state);
  } else {
    if (ui.button(START_TEXT, {.fill = START_FILL, .text_colour = BUTTON_TEXT})) start_scan(state);
  }
  ui.separator();
  ui.label("Our ID:", coloured(MUTED));
  ui.label(state.own_id, monospace_text(OWN_ID_COLOUR));
  ui.label("(" + state.instance_name + ")", small_text(INSTANCE_COLOUR));
  ui.separator();
  if (state.scanning) {
    ui.label("\u25CF Listening", coloured(LISTENING_COLOUR));
  } else {
    ui.label("\u25CF Stopped", coloured(STOPPED_COLOUR));
  }
  ui.right_to_left([&](gui::Ui& end) { draw_device_count(end, state.devices); });
}

void draw_rx_indicator(gui::Ui& ui, std::optional<MonotonicInstant> last_found, bool scanning) {
  gui::Vec2 centre = ui.allocate({RX_INDICATOR_SIZE, RX_INDICATOR_SIZE});
  gui::Rgb fill = rx_fill(last_found, std::chrono::steady_clock::now(), scanning);
  ui.paint_filled_circle(centre, RX_RADIUS, fill);
  ui.paint_stroked_circle(centre, RX_RADIUS, RX_STROKE_WIDTH, RX_STROKE);
}

void draw_interface_selector(gui::Ui& ui, bool enabled, const std::vector<InterfaceChoice>& interfaces,
                             std::size_t& selected_interface) {
  ui.enabled_scope(enabled, [&](gui::Ui& scope) {
    scope.label("Interface:");
    // Requires selected_interface < interfaces.size(). make_interface_choices always supplies at
    // least "All interfaces".
    scope.combo_box(INTERFACE_COMBO_ID, interfaces[selected_interface].label, INTERFACE_COMBO_WIDTH,
                    [&](gui::Ui& menu) { draw_interface_menu(menu, interfaces, selected_interface); });
  });
}

void draw_interface_menu(gui::Ui& ui, const std::vector<InterfaceChoice>& interfaces,
                         std::size_t& selected_interface) {
  for (std::size_t i = 0; i < interfaces.size(); ++i) {
    // Writes only when a different entry is clicked.
    if (ui.selectable(interfaces[i].label, i == selected_interface) && i != selected_interface)
      selected_interface = i;
  }
}

void draw_device_count(gui::Ui& ui, const std::vector<Device>& devices) {
  ui.label(std::to_string(devices.size()) + " device(s)", coloured(MUTED));
}

namespace {

// A stop without its log line, which start_scan also needs before a new scan.
void end_registered_scan(AppState& state) {
  // Moving out of an optional leaves it holding a moved-from sender, so the reset is what actually
  // empties state.stop_tx.
  if (std::optional<channel::Sender<mdns::StopSignal>> stop_tx = std::move(state.stop_tx)) {
    state.stop_tx.reset();
    // An ended scan thread no longer takes the signal; it is dropped then.
    (void)stop_tx->send(mdns::StopSignal{});
  }
  // Dropping the receiver discards any events still queued from the old scan.
  state.mdns_rx.reset();
  state.scanning = false;
}

std::string browsing_line(std::string_view label) {
  std::string line = "Browsing ";
  line += mdns::SERVICE_NAME;
  line += " on ";
  line += label;
  line += "  " + query_parameters_text();
  return line;
}

}  // namespace

void stop_scan(AppState& state) {
  end_registered_scan(state);
  push_log_line(state, "Stopped.");
}

void start_scan(AppState& state) {
  end_registered_scan(state);
  const InterfaceChoice& choice = state.interfaces[state.selected_interface];
  net::Ipv4Address interface_addr = interface_addr_from_text(choice.ip);
  std::string label = choice.label;
  auto [mdns_tx, mdns_rx] = channel::unbounded<mdns::MdnsEvent>();
  // A single slot is enough because at most one StopSignal is ever sent per scan.
  auto [stop_tx, stop_rx] = channel::capacity_one<mdns::StopSignal>();
  // The thread owns the event sender and the stop receiver, and copies the address.
  spawn_detached([interface_addr, mdns_tx = std::move(mdns_tx), stop_rx = std::move(stop_rx)]() mutable {
    mdns::run_mdns_scan(interface_addr, std::move(mdns_tx), std::move(stop_rx));
  });
  // These fields are set only after the spawn returns. A refused thread ends the process first, so
  // no half-registered scan is left.
  state.stop_tx = std::move(stop_tx);
  state.mdns_rx = std::move(mdns_rx);
  state.scanning = true;
  state.devices.clear();
  push_log_line(state, browsing_line(label));
}

}  // namespace lumisk::ui
