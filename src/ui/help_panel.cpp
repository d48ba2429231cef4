#include "ui/panels.hpp"

namespace lumisk::ui {

void draw_help_panel(gui::Ui& ui) { (void)ui; }

}  // namespace lumisk::ui
