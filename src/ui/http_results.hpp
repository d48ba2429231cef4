// The HTTP result list: one row per checked URL with its status glyph, URL,
// version, time taken, start time, request and verdict.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/gui/widgets.hpp"
#include "ui/app_state.hpp"

namespace lumisk::ui {

struct StatusStyle {
  std::string_view glyph;
  gui::Rgb colour;
  bool operator==(const StatusStyle&) const = default;
};

inline constexpr float RESULT_GLYPH_SIZE = 20.0f;
inline constexpr float RESULT_DETAIL_SIZE = 11.0f;
inline constexpr float RESULT_TIME_SIZE = 10.0f;
inline constexpr gui::Rgb RESULT_VERSION_COLOUR{100, 200, 255};
inline constexpr gui::Rgb RESULT_DIM_COLOUR{160, 160, 160};
inline constexpr gui::Rgb RESULT_TIME_COLOUR{96, 96, 96};
inline constexpr gui::Rgb RESULT_OK_COLOUR{100, 220, 120};
inline constexpr gui::Rgb RESULT_ERROR_COLOUR{220, 100, 100};
inline constexpr std::string_view RESULT_OK_TEXT = "Server is reachable, response is valid.";

// The glyph and colour of a status; a value outside the four statuses gets the Error style.
StatusStyle choose_status_style(http_probe::HttpCheckStatus status);

// An independent copy of every row, in the same order.
std::vector<HttpCheckResult> clone_http_results(const std::vector<HttpCheckResult>& results);
// The same copy made in `copy`, in the storage it already holds.
void clone_http_results(const std::vector<HttpCheckResult>& results, std::vector<HttpCheckResult>& copy);
// An independent copy of the list, of the same revision.
HttpResultList clone_http_results(const HttpResultList& results);
// The same copy made in `copy`; a copy that already holds the list's revision
// holds its rows, and is left as it is.
void clone_http_results(const HttpResultList& results, HttpResultList& copy);

// The row's URL as shown: as typed, a password in it hidden.
std::string shown_row_url(const HttpCheckResult& row);
// The request line: "GET " and the status URL, a password in it hidden.
std::string request_line(const HttpCheckResult& row);

// The glyph, then the row's body in a vertical layout.
void draw_http_result_row(gui::Ui& ui, std::string_view glyph, gui::Rgb colour, const HttpCheckResult& row);
// The header line, the request line and the status line.
void draw_http_result_body(gui::Ui& ui, const HttpCheckResult& row);
// URL, version, time taken and the right-aligned start time.
void draw_http_result_header(gui::Ui& ui, const HttpCheckResult& row);
// The start time label.
void draw_http_result_time(gui::Ui& ui, const HttpCheckResult& row);

// One row per checked URL, in stored order; reads only.
void draw_http_results(gui::Ui& ui, const HttpResultList& results);
void draw_http_results(gui::Ui& ui, const std::vector<HttpCheckResult>& results);

}  // namespace lumisk::ui
