// Wrapped labels out of view are laid out from sizes remembered from earlier
// frames instead of being measured again. Each must still take exactly the
// size that measuring its text at its wrap width gives, in view or not, and
// after the width it wraps at has changed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/headless.hpp"
#include "platform/gui/imgui_internals.hpp"

namespace lumisk::gui {
namespace {

// Lines of many lengths, so that they wrap into one to four lines at the widths below.
std::vector<std::string> log_lines() {
  std::vector<std::string> lines;
  for (int i = 0; i < 200; ++i) {
    std::string line = "[12:00:" + std::to_string(10 + i % 50) + "] line " + std::to_string(i);
    for (int w = 0; w < (i * 7) % 23; ++w)
      line += " word" + std::to_string(w);
    lines.push_back(line);
  }
  return lines;
}

struct Sizes {
  std::vector<ImVec2> laid_out;  // what the layer gave each label
  std::vector<ImVec2> measured;  // ImGui's measure of the text at the label's wrap width
  int in_view = 0;
};

// The last of `count` frames of a log-like scroll area 300 points high, with
// labels in the body font (ImGui's default font, as the layer sets it up).
Sizes frames(HeadlessHarness& h, const std::vector<std::string>& lines, bool stick_to_bottom, int count) {
  Sizes sizes;
  auto draw = [&](Frame& f) {
    sizes = {};
    f.central_panel([&](Ui& ui) {
      ScrollAreaOptions area;
      area.id = "log";
      area.auto_shrink_width = false;
      area.auto_shrink_height = false;
      area.stick_to_bottom = stick_to_bottom;
      ui.scroll_area(area, [&](Ui& inner) {
        for (const std::string& line : lines) {
          float wrap = ImGui::CalcWrapWidthForPos(ImGui::GetCursorScreenPos(), 0.0f);
          inner.label(line);
          sizes.laid_out.push_back(ImGui::GetItemRectSize());
          sizes.measured.push_back(ImGui::CalcTextSize(line.c_str(), nullptr, false, wrap));
          if (ImGui::IsItemVisible()) ++sizes.in_view;
        }
      });
    });
  };
  h.frames(count, draw);
  return sizes;
}

// The same lines with their words cut elsewhere: every length stays, the breaks move.
std::vector<std::string> recut(std::vector<std::string> lines) {
  for (std::string& line : lines) {
    for (std::size_t at = line.find(" word"); at != std::string::npos; at = line.find(" word", at + 5))
      line.replace(at, 5, "wo rd");
  }
  return lines;
}

void expect_measured_sizes(const Sizes& sizes, std::size_t count) {
  ASSERT_EQ(sizes.laid_out.size(), count);
  EXPECT_LT(sizes.in_view, 40) << "most labels are out of view";
  for (std::size_t i = 0; i < count; ++i) {
    EXPECT_EQ(sizes.laid_out[i].x, sizes.measured[i].x) << "label " << i;
    EXPECT_EQ(sizes.laid_out[i].y, sizes.measured[i].y) << "label " << i;
  }
}

TEST(UnseenLabels, TakeTheSizeThatMeasuringGives) {
  const std::vector<std::string> lines = log_lines();
  for (bool stick_to_bottom : {true, false}) {
    SCOPED_TRACE(stick_to_bottom ? "view at the end" : "view at the start");
    HeadlessHarness h({.display_size = {380.0f, 300.0f}});
    for (float width : {380.0f, 500.0f, 640.0f, 450.0f}) {
      SCOPED_TRACE("width " + std::to_string(width));
      h.set_display_size({width, 300.0f});
      expect_measured_sizes(frames(h, lines, stick_to_bottom, 3), lines.size());
    }
    {
      SCOPED_TRACE("the oldest line dropped");
      std::vector<std::string> shifted(lines.begin() + 1, lines.end());
      expect_measured_sizes(frames(h, shifted, stick_to_bottom, 3), shifted.size());
    }
    {
      SCOPED_TRACE("the same lengths, other breaks");
      std::vector<std::string> changed = recut(lines);
      frames(h, lines, stick_to_bottom, 3);
      expect_measured_sizes(frames(h, changed, stick_to_bottom, 3), changed.size());
    }
  }
}

}  // namespace
}  // namespace lumisk::gui
