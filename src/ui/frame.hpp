// The per-frame update: drain what the workers queued, ask for the next frame,
// lay out the four panels.
#pragma once
#include <chrono>
#include <string>

#include "mdns/mdns_event.hpp"
#include "platform/gui/widgets.hpp"
#include "ui/app_state.hpp"

namespace lumisk::ui {

inline constexpr std::chrono::milliseconds REPAINT_INTERVAL_MS{80};
inline constexpr float DEVICE_AREA_RESERVE = 210.0f;
inline constexpr float DEVICE_AREA_MIN_HEIGHT = 80.0f;
inline constexpr float LOG_PANEL_DEFAULT_HEIGHT = 120.0f;
inline constexpr float LOG_PANEL_MIN_HEIGHT = 90.0f;
inline constexpr float HELP_PANEL_DEFAULT_WIDTH = 290.0f;
inline constexpr float HELP_PANEL_MIN_WIDTH = 220.0f;
inline constexpr float TOP_PANEL_MIN_HEIGHT = 20.0f;
inline constexpr float EXPECTS_SIZE = 10.0f;
inline constexpr gui::Rgb EXPECTS_COLOUR{96, 96, 96};
inline constexpr std::string_view DEVICES_HEADING = "GoogleCast devices (_googlecast._tcp.local.)";
inline constexpr std::string_view HTTP_HEADING = "HTTP / HTTPS server check";
inline constexpr std::string_view EXPECTS_TEXT =
    "Expects: GET <url>/status  \u2192  {\"result\":\"ok\",\"version\":\"\u2026\"}";

// One frame: both drains, the repaint request, the panels. Reports nothing.
void update_frame(AppState& state, gui::Frame& frame);

// Takes every pending scan event, then logs each in order; nothing without a scan.
void drain_mdns_events(AppState& state);
// Handles every pending check result: busy cleared, log line, row stored.
void drain_http_results(AppState& state);
// Top, bottom, right and central panels, in that order.
void lay_out_panels(AppState& state, gui::Frame& frame);
// The device section above the HTTP check section.
void draw_central_panel(gui::Ui& ui, const gui::Frame& frame, AppState& state);

// The log line of one scan event.
std::string mdns_event_line(const mdns::MdnsEvent& event);
// The log line of one check result; URLs in it show no password.
std::string http_result_line(const HttpCheckResult& result);
// The device list area's maximum height for `remaining` points below the separator.
float device_area_max_height(float remaining);

}  // namespace lumisk::ui
