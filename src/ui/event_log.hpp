// The event log: time-stamped lines, at most LOG_MAX_LINES of them, shown in
// the bottom panel with a colour chosen from keywords in each line.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/gui/widgets.hpp"
#include "ui/app_state.hpp"

namespace lumisk::ui {

inline constexpr std::size_t LOG_MAX_LINES = 600;
inline constexpr float LOG_LINE_SIZE = 11.0f;
inline constexpr gui::Rgb LOG_GREEN{90, 210, 110};
inline constexpr gui::Rgb LOG_RED{210, 90, 90};
inline constexpr gui::Rgb LOG_YELLOW{255, 215, 70};
inline constexpr gui::Rgb LOG_GREY{175, 175, 175};

// Appends "[HH:MM:SS] " + text and drops the oldest line beyond the limit.
void push_log_line(AppState& state, std::string text);

// The query's class and identifier as the scan's log lines end:
// "(class=10, txn_id=0x4C4B)", the identifier in four upper-case hex digits.
std::string query_parameters_text();

// The line's colour by the first keyword rule that matches (case-sensitive).
gui::Rgb choose_log_colour(std::string_view line);

// The header row and the scroll area with the lines; Clear empties `log`.
void draw_log_panel(gui::Ui& ui, LogLines& log);
// The title and the Clear button.
void draw_log_header(gui::Ui& ui, LogLines& log);
// One monospace 11-point label per line, oldest first, in the line's colour.
void draw_log_lines(gui::Ui& ui, const LogLines& log);

}  // namespace lumisk::ui
