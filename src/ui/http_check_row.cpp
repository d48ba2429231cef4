#include "ui/panels.hpp"

namespace lumisk::ui {

void draw_http_check_row(gui::Ui& ui, const gui::Frame& frame, AppState& state) {
  (void)ui;
  (void)frame;
  (void)state;
}

}  // namespace lumisk::ui
