/*
 * Runs one frame. Pending mDNS events and HTTP results are moved from their channels into the
 * state and the log, a repaint is requested after a fixed interval, and then the panels are drawn
 * from the updated state. The log lines for events and results are built here, with passwords
 * redacted from URLs and error texts. The device area's height is capped so that the HTTP check
 * section keeps room below it.
 */
#include "ui/frame.hpp"

#include <algorithm>
#include <variant>
#include <vector>

#include "mdns/scan_constants.hpp"
#include "platform/http/redact.hpp"
#include "ui/device_section.hpp"
#include "ui/event_log.hpp"
#include "ui/help_panel.hpp"
#include "ui/http_check_row.hpp"
#include "ui/http_results.hpp"
#include "ui/text_styles.hpp"
#include "ui/toolbar.hpp"

namespace lumisk::ui {

namespace {

constexpr std::string_view TOP_PANEL_ID = "top_panel";
constexpr std::string_view LOG_PANEL_ID = "log_panel";
constexpr std::string_view HELP_PANEL_ID = "help_panel";
constexpr std::string_view DEVICE_AREA_ID = "device_area";
constexpr std::string_view RESULT_AREA_ID = "http_result_area";

std::string query_sent_line() {
  std::string line = "\u2192 Query sent: ";
  line += mdns::SERVICE_NAME;
  line += "  " + query_parameters_text();
  return line;
}

}  // namespace

std::string mdns_event_line(const mdns::MdnsEvent& event) {
  struct Line {
    std::string operator()(const mdns::Found& found) const {
      return "\u2713 MDNS FROM VANTORO FOUND: " + found.name;
    }
    std::string operator()(const mdns::Gone& gone) const { return "Gone: " + gone.name; }
    std::string operator()(const mdns::QuerySent&) const { return query_sent_line(); }
    std::string operator()(const mdns::Log& log) const { return log.text; }
  };
  // std::visit needs a call for every alternative of the event, so a new kind of event does not
  // compile until Line handles it.
  return std::visit(Line{}, event);
}

std::string http_result_line(const HttpCheckResult& result) {
  std::string url = http::redact_passwords(result.url);
  if (result.status == http_probe::HttpCheckStatus::Ok) {
    // A missing version shows as "?" and a missing time as "0ms".
    return "HTTP OK: " + url + "  version=" + result.version.value_or("?") + "  (" +
           std::to_string(result.elapsed_ms.value_or(0)) + "ms)";
  }
  // Every status other than Ok takes this branch and is logged as an error line.
  return "HTTP Error: " + url + "  " + http::redact_passwords(result.error.value_or(""));
}

float device_area_max_height(float remaining) {
  // For example, 500 points left give 290, and 250 give 40, which is raised to the 80-point floor.
  return std::max(remaining - DEVICE_AREA_RESERVE, DEVICE_AREA_MIN_HEIGHT);
}

void drain_mdns_events(AppState& state) {
  if (!state.mdns_rx) return;
  std::vector<mdns::MdnsEvent> taken;
  while (true) {
    auto event = state.mdns_rx->try_recv();
    if (!event) break;  // empty and disconnected alike: the scan stays registered
    taken.push_back(std::move(event).value());
  }
  // Of a batch longer than the log, the first lines would only be appended to
  // be dropped again by the last ones: a flood of replies from the network
  // must not cost the frame more than a full log's worth of lines.
  const std::size_t first_logged = taken.size() > LOG_MAX_LINES ? taken.size() - LOG_MAX_LINES : 0;
  for (std::size_t i = 0; i < taken.size(); ++i) {
    // Every event still updates last_found, whether it is logged or not. With 650 events,
    // first_logged is 50, so events 0 to 49 set the time but add no line.
    if (std::holds_alternative<mdns::Found>(taken[i])) state.last_found = std::chrono::steady_clock::now();
    if (i >= first_logged) push_log_line(state, mdns_event_line(taken[i]));
  }
}

void drain_http_results(AppState& state) {
  while (true) {
    auto result = state.http_rx.try_recv();
    if (!result) break;
    // Any result clears busy, which enables Check again; store_http_result then puts the result
    // over the Checking row that start_http_check stored under the same url.
    state.http_busy = false;
    push_log_line(state, http_result_line(*result));
    store_http_result(state, std::move(result).value());
  }
}

void update_frame(AppState& state, gui::Frame& frame) {
  drain_mdns_events(state);
  // Both drains run before the panels are laid out, so this frame already draws what the workers
  // sent.
  drain_http_results(state);
  frame.request_repaint_after(REPAINT_INTERVAL_MS);
  lay_out_panels(state, frame);
}

void lay_out_panels(AppState& state, gui::Frame& frame) {
  gui::EdgePanelOptions top;
  top.id = TOP_PANEL_ID;
  top.min_size = TOP_PANEL_MIN_HEIGHT;
  frame.top_panel(top, [&](gui::Ui& ui) { draw_top_panel(ui, state); });
  frame.bottom_panel({.id = std::string(LOG_PANEL_ID),
                      .default_size = LOG_PANEL_DEFAULT_HEIGHT,
                      .min_size = LOG_PANEL_MIN_HEIGHT,
                      .resizable = true},
                     [&](gui::Ui& ui) { draw_log_panel(ui, state.log); });
  frame.right_panel({.id = std::string(HELP_PANEL_ID),
                     .default_size = HELP_PANEL_DEFAULT_WIDTH,
                     .min_size = HELP_PANEL_MIN_WIDTH,
                     .resizable = true},
                    [&](gui::Ui& ui) { draw_help_panel(ui); });
  frame.central_panel([&](gui::Ui& ui) { draw_central_panel(ui, frame, state); });
}

void draw_central_panel(gui::Ui& ui, const gui::Frame& frame, AppState& state) {
  ui.heading(DEVICES_HEADING);
  ui.separator();
  // The height is measured after the heading and separator, so the cap leaves DEVICE_AREA_RESERVE
  // points of what remains for the HTTP section.
  float max_height = device_area_max_height(ui.available_height());
  gui::ScrollAreaOptions device_area;
  device_area.id = DEVICE_AREA_ID;
  device_area.max_height = max_height;
  ui.scroll_area(device_area, [&](gui::Ui& area) { draw_device_list(area, state.devices, state.scanning); });
  ui.space(4);
  ui.separator();
  ui.heading(HTTP_HEADING);
  ui.space(2);
  ui.horizontal([&](gui::Ui& row) { draw_http_check_row(row, frame, state); });
  ui.label(EXPECTS_TEXT, monospace_text(EXPECTS_COLOUR, EXPECTS_SIZE));
  ui.space(6);
  gui::ScrollAreaOptions result_area;
  result_area.id = RESULT_AREA_ID;
  ui.scroll_area(result_area, [&](gui::Ui& area) { draw_http_results(area, state.http_results); });
}

}  // namespace lumisk::ui
