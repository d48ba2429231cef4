#include "ui/http_check_row.hpp"

#include <array>

#include "http_probe/http_check.hpp"
#include "platform/ascii.hpp"
#include "ui/spawn.hpp"
#include "ui/text_styles.hpp"

namespace lumisk::ui {

namespace {

// Every code point with the Unicode White_Space property, UTF-8 encoded. A
// user pasting an address from a web page or a chat often brings a no-break or
// ideographic space along, which must not end up in the URL.
constexpr std::array<std::string_view, 25> WHITE_SPACE = {
    "\t",           "\n",           "\v",           "\f",           "\r",           " ",
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
    "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
    "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F",
    "\xE3\x80\x80",
};

// Byte length of the white-space code point that `text` starts (or ends) with; 0 when none.
std::size_t leading_space(std::string_view text) {
  for (std::string_view s : WHITE_SPACE)
    if (text.starts_with(s)) return s.size();
  return 0;
}

std::size_t trailing_space(std::string_view text) {
  for (std::string_view s : WHITE_SPACE)
    if (text.ends_with(s)) return s.size();
  return 0;
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && ascii::equals_ignoring_case(text.substr(0, prefix.size()), prefix);
}

}  // namespace

std::optional<std::string> normalise_check_url(std::string_view text) {
  while (std::size_t n = leading_space(text))
    text.remove_prefix(n);
  while (std::size_t n = trailing_space(text))
    text.remove_suffix(n);
  if (text.empty()) return std::nullopt;
  // Schemes are case-insensitive: "HTTP://host" is read as http, as typed.
  if (starts_with_ignoring_case(text, "http://") || starts_with_ignoring_case(text, "https://"))
    return std::string(text);
  std::string url(DEFAULT_SCHEME);
  url += text;
  return url;
}

void start_http_check(AppState& state) {
  std::optional<std::string> url = normalise_check_url(state.url);
  if (!url) return;
  state.http_busy = true;

  HttpCheckResult placeholder;
  placeholder.url = *url;
  placeholder.status_url = http_probe::build_status_url(*url);
  placeholder.status = http_probe::HttpCheckStatus::Checking;
  placeholder.checked_at = http_probe::format_local_time();
  store_http_result(state, std::move(placeholder));

  // Without a thread the check could never report back and Check would stay
  // disabled for good, so a refused thread ends the program (spawn_detached).
  spawn_detached([text = std::move(*url), sender = state.http_tx]() mutable {
    http_probe::run_http_check(std::move(text), std::move(sender));
  });
}

void draw_http_check_row(gui::Ui& ui, const gui::Frame& frame, AppState& state) {
  ui.label("URL:");
  const gui::TextFieldResponse field = ui.text_field(URL_FIELD_ID, state.url, URL_HINT, URL_FIELD_WIDTH);
  // The single-line field drops focus on Enter, so focus lost together with an
  // Enter key-down means Enter was pressed in the field, not elsewhere.
  const bool enter = field.lost_focus && frame.enter_pressed();
  const bool busy = state.http_busy;
  bool clicked = false;
  ui.enabled_scope(!busy, [&](gui::Ui& scope) {
    clicked = scope.button("Check", {.fill = CHECK_BUTTON_FILL, .text_colour = CHECK_BUTTON_TEXT});
  });
  if ((clicked || enter) && !state.http_busy) start_http_check(state);
  if (state.http_busy) {
    ui.spinner();
    ui.label("Checking...", {.colour = CHECKING_COLOUR});
  }
}

}  // namespace lumisk::ui
