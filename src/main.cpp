// The program's entry: window options with the embedded icon, then the window
// shell until the window is closed.
#include <cstdio>
#include <memory>
#include <string>

#include "platform/embedded.hpp"
#include "platform/gui/icon.hpp"
#include "platform/gui/shell.hpp"
#include "ui/app_state.hpp"
#include "ui/application.hpp"
#include "ui/start_up.hpp"

namespace {

// This is the exit status when the embedded icon cannot be decoded; the window is then never
// opened.
constexpr int ICON_FAILURE_EXIT_STATUS = 101;
constexpr int SHELL_FAILURE_EXIT_STATUS = 1;

// Flushes stderr so that the message is written out before main returns its status.
void write_error(const std::string& text) {
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
}

}  // namespace

int main() {
  using namespace lumisk;
  auto icon = gui::decode_icon(embedded::favicon_ico);
  if (!icon) {
    write_error("failed to decode favicon.ico: " + icon.error() + "\n");
    return ICON_FAILURE_EXIT_STATUS;
  }

  gui::WindowOptions options;
  options.title = std::string(ui::APP_NAME);
  options.inner_size = {ui::WINDOW_WIDTH, ui::WINDOW_HEIGHT};
  options.min_inner_size = gui::Vec2{ui::WINDOW_MIN_WIDTH, ui::WINDOW_MIN_HEIGHT};
  // The decoded pixels are moved into the options, and icon is not read after this.
  options.icon = gui::WindowIcon{std::move(icon->rgba), icon->width, icon->height};

  // The factory ignores its creation context and builds the application on a fresh state from
  // create_app_state. A failure comes back as an error text.
  auto outcome = gui::run_shell(ui::APP_NAME, options, [](const gui::CreationContext&) {
    return std::make_unique<ui::LumiskApplication>(ui::create_app_state());
  });
  if (!outcome) {
    write_error("Error: " + outcome.error() + "\n");
    return SHELL_FAILURE_EXIT_STATUS;
  }
  return 0;
}
