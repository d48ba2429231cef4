#include "ui/panels.hpp"

namespace lumisk::ui {

void draw_device_list(gui::Ui& ui, const std::vector<Device>& devices, bool scanning) {
  (void)ui;
  (void)devices;
  (void)scanning;
}

}  // namespace lumisk::ui
