// Short names for the label styles that recur across the panels; one-off
// styles are written in place as designated initialisers.
#pragma once
#include <optional>

#include "platform/gui/widgets.hpp"

namespace lumisk::ui {

inline gui::TextStyle coloured(gui::Rgb colour) {
  return {.colour = colour};
}

inline gui::TextStyle small_text(gui::Rgb colour) {
  return {.colour = colour, .small = true};
}

inline gui::TextStyle monospace_text(gui::Rgb colour, std::optional<float> size = std::nullopt) {
  return {.size = size, .colour = colour, .monospace = true};
}

inline gui::TextStyle strong_text() {
  return {.strong = true};
}

}  // namespace lumisk::ui
