#include <gtest/gtest.h>

#include "platform/gui/headless.hpp"

namespace lumisk::gui {
namespace {

TEST(WidgetLayer, DefaultSizes) {
  HeadlessHarness h;
  auto items = h.central([](Ui& ui) {
    ui.label("body");
    ui.label("mono", {.monospace = true});
    ui.heading("head");
  });
  std::cerr << describe(items);
  ASSERT_NE(find_item(items, ItemKind::Label, "body"), nullptr);
}

}  // namespace
}  // namespace lumisk::gui
