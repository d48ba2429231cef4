// Label styles for the panels, built field by field (designated initialisers
// that leave fields out draw -Wmissing-field-initializers from GCC).
#pragma once
#include <optional>

#include "platform/gui/widgets.hpp"

namespace lumisk::ui {

inline constexpr bool MONOSPACE = true;
inline constexpr bool STRONG = true;

inline gui::TextStyle text_style(std::optional<float> size, std::optional<gui::Rgb> colour,
                                 bool monospace = false, bool strong = false) {
  gui::TextStyle style;
  style.size = size;
  style.colour = colour;
  style.monospace = monospace;
  style.strong = strong;
  return style;
}

}  // namespace lumisk::ui
