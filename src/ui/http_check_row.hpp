// The URL row of the HTTP check section: the field, the Check button and the
// busy spinner, and the start of one status check.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "platform/gui/widgets.hpp"
#include "ui/app_state.hpp"

namespace lumisk::ui {

inline constexpr std::string_view DEFAULT_SCHEME = "https://";
inline constexpr std::string_view URL_FIELD_ID = "http_url";
inline constexpr std::string_view URL_HINT = "https://device.example.com  or  192.168.1.1:8080";
inline constexpr float URL_FIELD_WIDTH = 360.0f;
inline constexpr gui::Rgb CHECK_BUTTON_FILL{50, 100, 180};
inline constexpr gui::Rgb CHECK_BUTTON_TEXT{255, 255, 255};
inline constexpr gui::Rgb CHECKING_COLOUR{160, 160, 160};

// The text to check: trimmed of Unicode white space, with DEFAULT_SCHEME in
// front unless it starts with "http://" or "https://" in any ASCII letter case
// (kept as typed); nothing when the text is empty after trimming.
std::optional<std::string> normalise_check_url(std::string_view text);

// Starts one check of state.url: sets http_busy, stores the Checking
// placeholder and starts a detached check thread. Does nothing for an empty
// text. A refused thread start ends the process ("failed to spawn thread: ..."
// on stderr, exit status 101).
void start_http_check(AppState& state);

// The URL field, the Check button and, while a check runs, the spinner; starts
// a check on a click or on Enter in the field. Drawn inside a horizontal row.
void draw_http_check_row(gui::Ui& ui, const gui::Frame& frame, AppState& state);

}  // namespace lumisk::ui
