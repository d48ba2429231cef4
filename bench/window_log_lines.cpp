// The program's window as it stands after a long scan: the same start-up as
// the program itself, with the event log full (LOG_MAX_LINES lines of the
// kinds a scan writes). For the whole-program figures of bench/window_idle.sh.
//   window_log_lines
#include <cstdio>
#include <memory>
#include <string>

#include "platform/embedded.hpp"
#include "platform/gui/icon.hpp"
#include "platform/gui/shell.hpp"
#include "ui/app_state.hpp"
#include "ui/application.hpp"
#include "ui/event_log.hpp"
#include "ui/frame.hpp"
#include "ui/start_up.hpp"

int main() {
  using namespace lumisk;
  auto icon = gui::decode_icon(embedded::favicon_ico);
  if (!icon) {
    std::fprintf(stderr, "failed to decode favicon.ico: %s\n", icon.error().c_str());
    return 101;
  }
  gui::WindowOptions options;
  options.title = std::string(ui::APP_NAME);
  options.inner_size = {ui::WINDOW_WIDTH, ui::WINDOW_HEIGHT};
  options.min_inner_size = gui::Vec2{ui::WINDOW_MIN_WIDTH, ui::WINDOW_MIN_HEIGHT};
  options.icon = gui::WindowIcon{std::move(icon->rgba), icon->width, icon->height};

  auto outcome = gui::run_shell(ui::APP_NAME, options, [](const gui::CreationContext&) {
    ui::AppState state = ui::create_app_state();
    for (std::size_t i = 0; state.log.size() < ui::LOG_MAX_LINES; ++i) {
      mdns::MdnsEvent event = mdns::QuerySent{};
      if (i % 3 == 1) event = mdns::Found{"vantoro_test-" + std::to_string(i) + "._googlecast._tcp.local"};
      if (i % 3 == 2) event = mdns::Log{"mDNS socket error: Address already in use (os error 98)"};
      ui::push_log_line(state, ui::mdns_event_line(event));
    }
    return std::make_unique<ui::LumiskApplication>(std::move(state));
  });
  if (!outcome) {
    std::fprintf(stderr, "Error: %s\n", outcome.error().c_str());
    return 1;
  }
  return 0;
}
