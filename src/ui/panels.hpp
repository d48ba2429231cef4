// The bodies of the HTTP check row, the result list, the device section and the
// help panel, which the per-frame layout calls.
#pragma once
#include <vector>

#include "platform/gui/widgets.hpp"
#include "ui/app_state.hpp"

namespace lumisk::ui {

// The URL field, the Check button and, while a check runs, the spinner; starts
// a check on a click or on Enter in the field. Drawn inside a horizontal row.
void draw_http_check_row(gui::Ui& ui, const gui::Frame& frame, AppState& state);

// One row per checked URL, in stored order; reads only.
void draw_http_results(gui::Ui& ui, const std::vector<HttpCheckResult>& results);

// A card per device, or the placeholder line while there are none.
void draw_device_list(gui::Ui& ui, const std::vector<Device>& devices, bool scanning);

// The fixed help text of the right side panel.
void draw_help_panel(gui::Ui& ui);

}  // namespace lumisk::ui
