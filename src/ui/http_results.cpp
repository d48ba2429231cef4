#include "ui/http_results.hpp"

#include <string>

#include "platform/http/redact.hpp"
#include "ui/text_styles.hpp"

namespace lumisk::ui {

using http_probe::HttpCheckStatus;

StatusStyle choose_status_style(HttpCheckStatus status) {
  switch (status) {
    case HttpCheckStatus::Checking: return {"\u27F3", {180, 180, 60}};
    case HttpCheckStatus::Ok: return {"\u2713", {60, 210, 90}};
    case HttpCheckStatus::BadResponse: return {"\u26A0", {220, 150, 40}};
    case HttpCheckStatus::Error: break;
  }
  return {"\u2717", {220, 80, 80}};
}

std::vector<HttpCheckResult> clone_http_results(const std::vector<HttpCheckResult>& results) {
  return results;
}

void clone_http_results(const std::vector<HttpCheckResult>& results, std::vector<HttpCheckResult>& copy) {
  copy = results;
}

HttpResultList clone_http_results(const HttpResultList& results) {
  return results;
}

void clone_http_results(const HttpResultList& results, HttpResultList& copy) {
  if (copy.revision() != results.revision()) copy = results;
}

namespace {

// The copy that the list being drawn reads from, while it is drawn: a row of
// it shows its error text with the digest taken when the row came in.
thread_local const HttpResultList* rows_drawn = nullptr;

void draw_error_text(gui::Ui& ui, const HttpCheckResult& row, const gui::TextStyle& style) {
  if (rows_drawn != nullptr) {
    if (auto i = rows_drawn->index_of(row)) {
      if (auto text = rows_drawn->error_text(*i)) ui.label(*text, style);
      return;
    }
  }
  if (row.error) ui.label(*row.error, style);
}

}  // namespace

std::string shown_row_url(const HttpCheckResult& row) {
  return http::redact_passwords(row.url);
}

std::string request_line(const HttpCheckResult& row) {
  return "GET " + http::redact_passwords(row.status_url);
}

void draw_http_result_time(gui::Ui& ui, const HttpCheckResult& row) {
  ui.label(row.checked_at, {.size = RESULT_TIME_SIZE, .colour = RESULT_TIME_COLOUR});
}

void draw_http_result_header(gui::Ui& ui, const HttpCheckResult& row) {
  // A password typed into the URL is a secret: the row shows it masked. The
  // version and error texts come masked from the check.
  ui.label(shown_row_url(row), {.monospace = true, .strong = true});
  if (row.version) ui.label("v" + *row.version, {.colour = RESULT_VERSION_COLOUR, .monospace = true});
  if (row.elapsed_ms) {
    ui.label(std::to_string(*row.elapsed_ms) + "ms",
             {.size = RESULT_DETAIL_SIZE, .colour = RESULT_DIM_COLOUR});
  }
  ui.right_to_left([&](gui::Ui& right) { draw_http_result_time(right, row); });
}

void draw_http_result_body(gui::Ui& ui, const HttpCheckResult& row) {
  ui.horizontal([&](gui::Ui& header) { draw_http_result_header(header, row); });
  ui.label(request_line(row), {.size = RESULT_DETAIL_SIZE, .colour = RESULT_DIM_COLOUR, .monospace = true});
  switch (row.status) {
    case HttpCheckStatus::Checking:
      ui.label("Checking...", {.size = RESULT_DETAIL_SIZE, .colour = RESULT_DIM_COLOUR});
      break;
    case HttpCheckStatus::Ok:
      ui.label(RESULT_OK_TEXT, {.size = RESULT_DETAIL_SIZE, .colour = RESULT_OK_COLOUR});
      break;
    default: draw_error_text(ui, row, {.size = RESULT_DETAIL_SIZE, .colour = RESULT_ERROR_COLOUR}); break;
  }
}

void draw_http_result_row(gui::Ui& ui, std::string_view glyph, gui::Rgb colour, const HttpCheckResult& row) {
  ui.label(glyph, {.size = RESULT_GLYPH_SIZE, .colour = colour});
  ui.vertical([&](gui::Ui& body) { draw_http_result_body(body, row); });
}

namespace {

void draw_rows(gui::Ui& ui, const std::vector<HttpCheckResult>& rows) {
  for (const HttpCheckResult& row : rows) {
    const StatusStyle style = choose_status_style(row.status);
    ui.horizontal([&](gui::Ui& line) { draw_http_result_row(line, style.glyph, style.colour, row); });
    ui.separator();
  }
}

}  // namespace

void draw_http_results(gui::Ui& ui, const HttpResultList& results) {
  // The frame's copy is kept from frame to frame and taken afresh whenever
  // the list has changed since, so that a reply of 10 MiB shown in a row is
  // copied once, not in every frame.
  thread_local HttpResultList rows;
  clone_http_results(results, rows);
  const HttpResultList* const outer = rows_drawn;
  rows_drawn = &rows;
  draw_rows(ui, rows.rows());
  rows_drawn = outer;
}

void draw_http_results(gui::Ui& ui, const std::vector<HttpCheckResult>& results) {
  // The frame's copy takes the storage of the last frame's.
  thread_local std::vector<HttpCheckResult> rows;
  clone_http_results(results, rows);
  const HttpResultList* const outer = rows_drawn;
  rows_drawn = nullptr;
  draw_rows(ui, rows);
  rows_drawn = outer;
}

}  // namespace lumisk::ui
