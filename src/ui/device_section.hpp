// The device section: a collapsible card per entry of the device list, or a
// placeholder line while the list is empty.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/gui/widgets.hpp"
#include "ui/app_state.hpp"

namespace lumisk::ui {

struct CardStyle {
  std::string glyph;
  gui::Rgb glyph_colour;
  std::string title;
  gui::Rgb title_colour;
  bool default_open = false;
  bool operator==(const CardStyle&) const = default;
};

inline constexpr std::string_view SCANNING_TEXT = "Scanning...";
inline constexpr std::string_view NO_DEVICES_TEXT = "No devices. Press Start to begin scanning.";
inline constexpr std::string_view OURS_SUFFIX = " \u2605 (our service)";
inline constexpr std::string_view GRID_ID_PREFIX = "g_";
inline constexpr gui::Rgb DEVICE_DIM_COLOUR{160, 160, 160};
inline constexpr gui::Rgb DEVICE_DETAIL_COLOUR{96, 96, 96};
inline constexpr gui::Rgb DEVICE_ID_COLOUR{255, 255, 0};
inline constexpr gui::Rgb DEVICE_ACTIVE_COLOUR{60, 210, 90};
inline constexpr gui::Rgb DEVICE_GONE_COLOUR{210, 80, 80};
inline constexpr float DEVICE_SMALL_SIZE = 11.0f;

// The glyph, title and colours of a card, and whether it opens by default.
CardStyle choose_card_style(bool alive, bool ours, std::string_view friendly_name);

// A full copy of every device, in the same order.
std::vector<Device> clone_device_list(const std::vector<Device>& devices);

// The header row after the toggle: glyph, title and the right-to-left address line.
void draw_device_card_header(gui::Ui& ui, const CardStyle& style, const Device& device);
// The address label, then the detail label (right to left on screen).
void draw_device_address_line(gui::Ui& ui, const Device& device);
// The card's body: the details grid between two spaces.
void draw_device_card_body(gui::Ui& ui, const Device& device);
// The rows of the details grid.
void draw_device_details_grid(gui::Ui& ui, const Device& device);

// A card per device, or the placeholder line while there are none.
void draw_device_list(gui::Ui& ui, const std::vector<Device>& devices, bool scanning);

}  // namespace lumisk::ui
