// What the window shows: a byte copy of the draw data last presented, so that
// a frame whose draw data is the same need not be rasterised and presented
// again. Shared by the window shell and its tests; not for panels.
#pragma once
#include <cstddef>
#include <vector>

struct ImDrawData;

namespace lumisk::gui::detail {

class PresentedFrame {
 public:
  // True when `data` would draw exactly what was kept last: the same display
  // area and scale, and list by list the same commands (clip rectangles,
  // textures, offsets, counts, callbacks), vertices and indices. False when
  // nothing was kept yet or after forget().
  bool same_as(const ImDrawData& data) const;
  // Keeps a copy of `data` as the frame now shown.
  void keep(const ImDrawData& data);
  // The shown frame is lost (exposed, resized, refocused): the next frame is presented.
  void forget();

 private:
  std::vector<std::byte> bytes_;
  bool kept_ = false;
};

}  // namespace lumisk::gui::detail
