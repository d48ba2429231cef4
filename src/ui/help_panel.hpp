// The help panel: a fixed text on how to use the two checks, what to watch in
// the window, the legend of the check statuses and a note on the event log.
#pragma once
#include <string_view>

#include "platform/gui/widgets.hpp"

namespace lumisk::ui {

inline constexpr std::string_view HELP_SCROLL_ID = "help_scroll";
inline constexpr float HELP_TEXT_SIZE = 12.0f;
inline constexpr gui::Rgb HELP_RX_DOT_COLOUR{0, 255, 80};
inline constexpr float HELP_RX_DOT_RADIUS = 6.0f;
inline constexpr gui::Vec2 HELP_RX_DOT_OFFSET{6.0f, 8.0f};
inline constexpr float HELP_RX_DOT_SPACE = 16.0f;

// The sequence of help items, top to bottom.
void draw_help_text(gui::Ui& ui);
// Row operations, each drawn inside a horizontal row.
void draw_help_rx_row(gui::Ui& ui);
void draw_help_alive_row(gui::Ui& ui);
void draw_help_ours_row(gui::Ui& ui);
void draw_help_status_ok(gui::Ui& ui);
void draw_help_status_bad(gui::Ui& ui);
void draw_help_status_error(gui::Ui& ui);

// The fixed help text of the right side panel, in its scroll area.
void draw_help_panel(gui::Ui& ui);

}  // namespace lumisk::ui
