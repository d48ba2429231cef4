/*
 * Draws the device list as one collapsible card per device. choose_card_style picks the glyph,
 * title and colours from alive and ours; the header shows them with the first address at the
 * right, and the body holds a two-column striped grid of details. draw_device_list works on a
 * per-frame copy of the devices, and each card and grid is keyed by the device's key.
 */
#include "ui/device_section.hpp"

#include "ui/text_styles.hpp"

namespace lumisk::ui {

namespace {

std::string address_and_port(std::string_view addresses, std::uint16_t port) {
  std::string text(addresses);
  text += ':';
  text += std::to_string(port);
  return text;
}

// Puts `between` only between parts: {"a","b"} with ", " gives "a, b", and an empty list gives an
// empty string.
std::string join(const std::vector<std::string>& parts, std::string_view between) {
  std::string text;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) text += between;
    text += parts[i];
  }
  return text;
}

void detail_row(gui::Ui& ui, std::string_view name, std::string_view value, const gui::TextStyle& style) {
  ui.label(name, {.colour = DEVICE_DIM_COLOUR});
  ui.label(value, style);
  ui.end_row();
}

}  // namespace

CardStyle choose_card_style(bool alive, bool ours, std::string_view friendly_name) {
  CardStyle style;
  if (alive) {
    style.glyph = "\u25CF ";
    style.glyph_colour = {60, 220, 80};
  } else {
    style.glyph = "\u25CB ";
    style.glyph_colour = {130, 130, 130};
  }
  style.title = friendly_name;
  // Ours overrides the title colour whatever alive is, so an own device that is gone keeps the
  // yellow title but gets the grey hollow glyph.
  if (ours) {
    style.title += OURS_SUFFIX;
    style.title_colour = {255, 215, 70};
  } else {
    style.title_colour = alive ? gui::Rgb{180, 210, 255} : gui::Rgb{110, 110, 110};
  }
  style.default_open = ours;
  return style;
}

std::vector<Device> clone_device_list(const std::vector<Device>& devices) {
  return devices;
}

void draw_device_address_line(gui::Ui& ui, const Device& device) {
  // With no address the label shows only ":" and the port.
  const std::string first = device.addresses.empty() ? std::string() : device.addresses.front();
  ui.label(address_and_port(first, device.port),
           {.size = DEVICE_SMALL_SIZE, .colour = DEVICE_DIM_COLOUR, .monospace = true});
  ui.label(device.detail, {.size = DEVICE_SMALL_SIZE, .colour = DEVICE_DETAIL_COLOUR});
}

void draw_device_card_header(gui::Ui& ui, const CardStyle& style, const Device& device) {
  ui.label(style.glyph, {.colour = style.glyph_colour});
  ui.label(style.title, {.colour = style.title_colour, .strong = true});
  // The address line is laid out right to left, so the first label it draws, the address, sits at
  // the far right.
  ui.right_to_left([&](gui::Ui& right) { draw_device_address_line(right, device); });
}

void draw_device_details_grid(gui::Ui& ui, const Device& device) {
  detail_row(ui, "Friendly name", device.friendly_name, {.monospace = true});
  detail_row(ui, "Hostname", device.hostname, {.monospace = true});
  detail_row(ui, "Address:Port", address_and_port(join(device.addresses, ", "), device.port),
             {.monospace = true});
  if (device.device_id)
    detail_row(ui, "ID", *device.device_id, {.colour = DEVICE_ID_COLOUR, .monospace = true});
  if (!device.txt_entries.empty()) {
    detail_row(ui, "TXT", join(device.txt_entries, "\n"), {.size = DEVICE_SMALL_SIZE, .monospace = true});
  }
  if (device.alive) {
    detail_row(ui, "Status", "Active", {.colour = DEVICE_ACTIVE_COLOUR});
  } else {
    detail_row(ui, "Status", "Gone", {.colour = DEVICE_GONE_COLOUR});
  }
}

void draw_device_card_body(gui::Ui& ui, const Device& device) {
  ui.space(2.0f);
  gui::GridOptions grid;
  // The grid id repeats the device key, so each card's grid is told apart from the others as long
  // as the keys differ.
  grid.id = std::string(GRID_ID_PREFIX) + device.key;
  grid.columns = 2;
  grid.spacing = {14.0f, 3.0f};
  grid.striped = true;
  ui.grid(grid, [&](gui::Ui& cells) { draw_device_details_grid(cells, device); });
  ui.space(4.0f);
}

void draw_device_list(gui::Ui& ui, const std::vector<Device>& devices, bool scanning) {
  if (devices.empty()) {
    ui.label(scanning ? SCANNING_TEXT : NO_DEVICES_TEXT, {.colour = DEVICE_DIM_COLOUR});
    return;
  }
  // The toolkit's header and body callbacks see only this frame's copy.
  const std::vector<Device> cards = clone_device_list(devices);
  for (const Device& device : cards) {
    const CardStyle style = choose_card_style(device.alive, device.ours, device.friendly_name);
    ui.collapsing(
        device.key, style.default_open,
        [&](gui::Ui& header) { draw_device_card_header(header, style, device); },
        [&](gui::Ui& body) { draw_device_card_body(body, device); });
    // A separator follows every card, the last one included.
    ui.separator();
  }
}

}  // namespace lumisk::ui
