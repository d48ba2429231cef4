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

std::string shown_row_url(const HttpCheckResult& row) {
  return http::redact_passwords(row.url);
}

std::string request_line(const HttpCheckResult& row) {
  return "GET " + http::redact_passwords(row.status_url);
}

namespace {

// What a row of the frame's copy shows, made once for each copy taken: the
// texts made from its fields, and the digests of those and of its error text.
// A row whose texts run to megabytes then costs a frame only what it shows.
struct ShownRow {
  std::string url, version, request;
  std::uint64_t url_digest = 0, version_digest = 0, request_digest = 0, error_digest = 0;
};

struct FrameCopy {
  HttpResultList rows;
  std::vector<ShownRow> shown;
  std::uint64_t shown_revision = 0;  // the revision of `rows` that `shown` was made for
};

// The copy that the list being drawn reads from, while it is drawn.
thread_local const FrameCopy* copy_drawn = nullptr;

std::string version_label(const HttpCheckResult& row) {
  return "v" + row.version.value_or("");
}

void make_shown_rows(FrameCopy& copy) {
  copy.shown.resize(copy.rows.size());
  for (std::size_t i = 0; i < copy.rows.size(); ++i) {
    const HttpCheckResult& row = copy.rows[i];
    ShownRow& shown = copy.shown[i];
    shown.url = shown_row_url(row);
    shown.url_digest = gui::text_digest(shown.url);
    shown.version = row.version ? version_label(row) : std::string();
    shown.version_digest = gui::text_digest(shown.version);
    shown.request = request_line(row);
    shown.request_digest = gui::text_digest(shown.request);
    shown.error_digest = row.error ? gui::text_digest(*row.error) : 0;
  }
  copy.shown_revision = copy.rows.revision();
}

// What `row` shows, when it is a row of the copy being drawn.
const ShownRow* shown_of(const HttpCheckResult& row) {
  if (copy_drawn == nullptr) return nullptr;
  const auto i = copy_drawn->rows.index_of(row);
  return i ? &copy_drawn->shown[*i] : nullptr;
}

}  // namespace

void draw_http_result_time(gui::Ui& ui, const HttpCheckResult& row) {
  ui.label(row.checked_at, {.size = RESULT_TIME_SIZE, .colour = RESULT_TIME_COLOUR});
}

void draw_http_result_header(gui::Ui& ui, const HttpCheckResult& row) {
  // A password typed into the URL is a secret: the row shows it masked. The
  // version and error texts come masked from the check.
  const ShownRow* shown = shown_of(row);
  const gui::TextStyle url_style{.monospace = true, .strong = true};
  if (shown != nullptr) {
    ui.label(gui::DigestedText{shown->url, shown->url_digest}, url_style);
  } else {
    ui.label(shown_row_url(row), url_style);
  }
  if (row.version) {
    const gui::TextStyle version_style{.colour = RESULT_VERSION_COLOUR, .monospace = true};
    if (shown != nullptr) {
      ui.label(gui::DigestedText{shown->version, shown->version_digest}, version_style);
    } else {
      ui.label(version_label(row), version_style);
    }
  }
  if (row.elapsed_ms) {
    ui.label(std::to_string(*row.elapsed_ms) + "ms",
             {.size = RESULT_DETAIL_SIZE, .colour = RESULT_DIM_COLOUR});
  }
  ui.right_to_left([&](gui::Ui& right) { draw_http_result_time(right, row); });
}

void draw_http_result_body(gui::Ui& ui, const HttpCheckResult& row) {
  const ShownRow* shown = shown_of(row);
  ui.horizontal([&](gui::Ui& header) { draw_http_result_header(header, row); });
  const gui::TextStyle request_style{
      .size = RESULT_DETAIL_SIZE, .colour = RESULT_DIM_COLOUR, .monospace = true};
  if (shown != nullptr) {
    ui.label(gui::DigestedText{shown->request, shown->request_digest}, request_style);
  } else {
    ui.label(request_line(row), request_style);
  }
  switch (row.status) {
    case HttpCheckStatus::Checking:
      ui.label("Checking...", {.size = RESULT_DETAIL_SIZE, .colour = RESULT_DIM_COLOUR});
      break;
    case HttpCheckStatus::Ok:
      ui.label(RESULT_OK_TEXT, {.size = RESULT_DETAIL_SIZE, .colour = RESULT_OK_COLOUR});
      break;
    default:
      if (row.error) {
        const gui::TextStyle error_style{.size = RESULT_DETAIL_SIZE, .colour = RESULT_ERROR_COLOUR};
        if (shown != nullptr) {
          ui.label(gui::DigestedText{*row.error, shown->error_digest}, error_style);
        } else {
          ui.label(*row.error, error_style);
        }
      }
      break;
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
  thread_local FrameCopy copy;
  clone_http_results(results, copy.rows);
  if (copy.shown_revision != copy.rows.revision()) make_shown_rows(copy);
  const FrameCopy* const outer = copy_drawn;
  copy_drawn = &copy;
  draw_rows(ui, copy.rows.rows());
  copy_drawn = outer;
}

void draw_http_results(gui::Ui& ui, const std::vector<HttpCheckResult>& results) {
  // The frame's copy takes the storage of the last frame's.
  thread_local std::vector<HttpCheckResult> rows;
  clone_http_results(results, rows);
  const FrameCopy* const outer = copy_drawn;
  copy_drawn = nullptr;
  draw_rows(ui, rows);
  copy_drawn = outer;
}

}  // namespace lumisk::ui
