/*
 * Builds, colours and draws the event log. push_log_line stamps a line and keeps the log within
 * LOG_MAX_LINES. LogLines calls choose_log_colour once, when a line comes in, and the panel draws
 * each line from its stored digest and colour.
 */
#include "ui/event_log.hpp"

#include <array>
#include <cstdio>

#include "mdns/scan_constants.hpp"
#include "ui/text_styles.hpp"

namespace lumisk::ui {

namespace {

struct ColourRule {
  std::array<std::string_view, 3> keywords;
  gui::Rgb colour;
};

// Order decides ties: a line with both "Found" and "Error" is green, because the green rule is
// checked first.
constexpr ColourRule COLOUR_RULES[] = {
    {{"Found", "FOUND", "HTTP OK"}, LOG_GREEN},
    {{"Error", "Gone", "error"}, LOG_RED},
    {{"THIS IS US", "", ""}, LOG_YELLOW},
};

constexpr std::string_view LOG_SCROLL_ID = "event_log_scroll";

}  // namespace

std::string query_parameters_text() {
  // Five bytes hold the four hex digits and the terminating null.
  char id[5];
  std::snprintf(id, sizeof id, "%04X", static_cast<unsigned>(mdns::QUERY_ID));
  return "(class=" + std::to_string(mdns::QUERY_CLASS) + ", txn_id=0x" + id + ")";
}

void push_log_line(AppState& state, std::string text) {
  std::string line = "[" + http_probe::format_local_time() + "] ";
  line += text;
  state.log.push_back(std::move(line));
  // One line goes in and at most one comes out: at 600 lines a push makes 601, and the oldest is
  // dropped, leaving 600.
  if (state.log.size() > LOG_MAX_LINES) state.log.pop_front();
}

gui::Rgb choose_log_colour(std::string_view line) {
  for (const ColourRule& rule : COLOUR_RULES) {
    for (std::string_view keyword : rule.keywords) {
      // Empty keywords only pad the arrays and are skipped, since find of an empty view returns 0
      // and would match every line.
      if (!keyword.empty() && line.find(keyword) != std::string_view::npos) return rule.colour;
    }
  }
  return LOG_GREY;
}

void draw_log_panel(gui::Ui& ui, LogLines& log) {
  ui.horizontal([&](gui::Ui& row) { draw_log_header(row, log); });
  gui::ScrollAreaOptions area;
  area.id = LOG_SCROLL_ID;
  area.auto_shrink_width = false;
  area.auto_shrink_height = false;
  area.stick_to_bottom = true;
  ui.scroll_area(area, [&](gui::Ui& inner) { draw_log_lines(inner, log); });
}

void draw_log_header(gui::Ui& ui, LogLines& log) {
  ui.label("Event log", strong_text());
  if (ui.button("Clear")) log.clear();
}

void draw_log_lines(gui::Ui& ui, const LogLines& log) {
  // A line's colour and digest were found when it came in (choose_log_colour
  // then): a line of 10 MiB is not searched or read again in every frame.
  for (std::size_t i = 0; i < log.size(); ++i) {
    ui.label(log.digested(i), monospace_text(log.colour(i), LOG_LINE_SIZE));
  }
}

}  // namespace lumisk::ui
