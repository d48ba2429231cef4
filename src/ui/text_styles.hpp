// Short names for the label styles the main road's panels use.
#pragma once
#include <optional>

#include "platform/gui/widgets.hpp"

namespace lumisk::ui {

inline gui::TextStyle coloured(gui::Rgb colour) {
  gui::TextStyle style;
  style.colour = colour;
  return style;
}

inline gui::TextStyle small_text(gui::Rgb colour) {
  gui::TextStyle style = coloured(colour);
  style.small = true;
  return style;
}

inline gui::TextStyle monospace_text(gui::Rgb colour, std::optional<float> size = std::nullopt) {
  gui::TextStyle style = coloured(colour);
  style.monospace = true;
  style.size = size;
  return style;
}

inline gui::TextStyle strong_text() {
  gui::TextStyle style;
  style.strong = true;
  return style;
}

}  // namespace lumisk::ui
