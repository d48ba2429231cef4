// The window shell: one native window (GLFW, OpenGL 3) hosting the widget
// layer. It opens the window, builds the application once through a creator,
// then calls the application's update every frame until the window closes.
// Between frames it sleeps until input arrives or the earliest repaint that
// the last frame asked for is due, so an idle window costs nothing but the
// frames it was asked for. Lives in the lumisk_shell library, not the core.
#pragma once
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gui/widgets.hpp"
#include "platform/result.hpp"

namespace lumisk::gui {

// RGBA pixels, 4 bytes a pixel, top row first.
struct WindowIcon {
  std::vector<std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct WindowOptions {
  std::string title;                   // empty: the application name
  Vec2 inner_size{800.0f, 600.0f};     // logical points (times the monitor's content scale)
  std::optional<Vec2> min_inner_size;  // logical points; none: no limit
  std::optional<WindowIcon> icon;      // none: the system's default icon
  bool vsync = true;                   // swap interval 1
};

// What the creator is handed. The toolkit and its graphics context are set up
// when the creator runs; nothing needs to be installed through it.
struct CreationContext {
  float content_scale = 1.0f;  // pixels per logical point of the window's monitor
};

// The application the shell runs. Only update() is required.
class ShellApplication {
 public:
  virtual ~ShellApplication() = default;
  // Draws one frame: called once per frame on the thread that called run_shell.
  virtual void update(Frame& frame) = 0;
  // Called once after the last frame, while the graphics context still exists.
  virtual void on_exit() {}
  // The colour the window is cleared to before each paint, as fractions of 255 (RGBA).
  virtual std::array<float, 4> clear_colour() const {
    return {9.0f / 255.0f, 9.0f / 255.0f, 9.0f / 255.0f, 180.0f / 255.0f};
  }
  // Called before each frame, after the window's input was gathered: nothing by default.
  virtual void adjust_raw_input() {}
};

using AppCreator = std::function<std::unique_ptr<ShellApplication>(const CreationContext&)>;

// Opens the window titled `options.title` (or `app_name`), calls `creator`
// once, then calls update() every frame until the user closes the window.
// Returns success when the window closed; an error value with a debug text
// when no window or OpenGL context could be made (e.g. no display), or when
// the creator returned no application.
Result<void, std::string> run_shell(std::string_view app_name, const WindowOptions& options,
                                    const AppCreator& creator);

}  // namespace lumisk::gui
