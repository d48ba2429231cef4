// The toolbar row of the top panel and the start and stop of scans.
#pragma once
#include <chrono>
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "mdns/mdns_event.hpp"
#include "platform/gui/widgets.hpp"
#include "platform/net/ip_address.hpp"
#include "ui/app_state.hpp"

namespace lumisk::ui {

inline constexpr std::chrono::milliseconds RX_FLASH_MS{350};
inline constexpr float RX_INDICATOR_SIZE = 22.0f;
inline constexpr float RX_RADIUS = 11.0f;
inline constexpr float RX_STROKE_WIDTH = 1.5f;
inline constexpr float INTERFACE_COMBO_WIDTH = 210.0f;
inline constexpr std::string_view INTERFACE_COMBO_ID = "iface";
inline constexpr std::string_view START_TEXT = "  Start  ";
inline constexpr std::string_view STOP_TEXT = "  Stop  ";
inline constexpr gui::Rgb RX_IDLE{55, 55, 55};
inline constexpr gui::Rgb RX_BRIGHT{0, 255, 80};
inline constexpr gui::Rgb RX_LISTENING{20, 110, 45};
inline constexpr gui::Rgb RX_STROKE{160, 160, 160};
inline constexpr gui::Rgb MUTED{160, 160, 160};
inline constexpr gui::Rgb START_FILL{35, 130, 60};
inline constexpr gui::Rgb STOP_FILL{170, 45, 45};
inline constexpr gui::Rgb BUTTON_TEXT{255, 255, 255};
inline constexpr gui::Rgb OWN_ID_COLOUR{255, 255, 0};
inline constexpr gui::Rgb INSTANCE_COLOUR{96, 96, 96};
inline constexpr gui::Rgb LISTENING_COLOUR{60, 210, 90};
inline constexpr gui::Rgb STOPPED_COLOUR{170, 60, 60};

// The indicator's fill: bright for less than RX_FLASH_MS after the last Found
// (a clock reading earlier than it counts as no time elapsed), then dark green
// while scanning, else grey; grey before any Found.
gui::Rgb rx_fill(std::optional<MonotonicInstant> last_found, MonotonicInstant now, bool scanning);

// net::parse_ipv4, with 0.0.0.0 for text that is no address.
net::Ipv4Address interface_addr_from_text(std::string_view text);

// A space, the toolbar in a horizontal row, a space.
void draw_top_panel(gui::Ui& ui, AppState& state);
// The row's items left to right; the Start/Stop action runs right after the button.
void draw_toolbar(gui::Ui& ui, AppState& state);
// A 22 × 22 area with the filled and outlined circle; reads the monotonic clock once.
void draw_rx_indicator(gui::Ui& ui, std::optional<MonotonicInstant> last_found, bool scanning);
// "Interface:" and the combo box, dimmed and inert unless `enabled`.
void draw_interface_selector(gui::Ui& ui, bool enabled, const std::vector<InterfaceChoice>& interfaces,
                             std::size_t& selected_interface);
// One selectable per choice; a click on another entry selects it.
void draw_interface_menu(gui::Ui& ui, const std::vector<InterfaceChoice>& interfaces,
                         std::size_t& selected_interface);
// n + " device(s)".
void draw_device_count(gui::Ui& ui, const std::vector<Device>& devices);

// Ends any registered scan without a log line, starts a new scan thread on the
// chosen interface and logs the "Browsing " line. A refused thread ends the
// program (see spawn_detached).
void start_scan(AppState& state);
// Offers StopSignal without waiting (dropped if the thread has ended), drops
// the event queue, clears `scanning` and logs "Stopped.".
void stop_scan(AppState& state);

}  // namespace lumisk::ui
