#include "ui/panels.hpp"

namespace lumisk::ui {

void draw_http_results(gui::Ui& ui, const std::vector<HttpCheckResult>& results) {
  (void)ui;
  (void)results;
}

}  // namespace lumisk::ui
