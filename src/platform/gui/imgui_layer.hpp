// Shared by the window shell and the headless harness: the widget layer's
// state for one ImGui context (fonts, style, remembered panel and scroll
// sizes, open sections) and the call that draws one frame through it.
// Not for panels: they see only widgets.hpp.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/gui/widgets.hpp"

struct ImFont;
struct ImFontAtlas;
struct ImGuiStyle;

namespace lumisk::gui::detail {

// Proportional and monospace sizes built into the atlas, in points. A label
// asking for one of these gets a font of exactly that size; any other size
// scales the nearest one.
inline constexpr float PROPORTIONAL_SIZES[] = {9.0f, 10.0f, 11.0f, 12.0f, 12.5f, 18.0f, 20.0f};
inline constexpr float MONOSPACE_SIZES[] = {10.0f, 11.0f, 12.0f};

struct FontChoice {
  ImFont* font = nullptr;
  float scale = 1.0f;  // extra scale when the size is not built
};

// The fonts built into one atlas.
class FontSet {
 public:
  // Adds every font to `atlas` at `content_scale` pixels per point. The atlas
  // must still be built by the caller (GetTexDataAsRGBA32 or the renderer).
  void add_to(ImFontAtlas& atlas, float content_scale);
  FontChoice pick(float size, bool monospace) const;
  ImFont* body() const;

 private:
  struct Entry {
    float size;
    bool monospace;
    ImFont* font;
  };
  std::vector<Entry> entries_;
};

// The dark look with the layer's spacing, padding and line heights, scaled.
void apply_style(ImGuiStyle& style, float content_scale);

// The layer's memory for one ImGui context. Create it with that context current.
class Layer {
 public:
  explicit Layer(float content_scale);
  ~Layer();
  Layer(const Layer&) = delete;
  Layer& operator=(const Layer&) = delete;

  float content_scale() const;
  void set_recording(bool on);

  // Draws one frame between ImGui::NewFrame() and ImGui::Render(), which the
  // caller runs. Items and the repaint request of that frame are kept until the next.
  void draw(const std::function<void(Frame&)>& body);
  const std::vector<DrawnItem>& items() const;
  std::optional<std::chrono::milliseconds> repaint_request() const;
  // How many texts were laid out anew so far (the others were found laid out).
  std::size_t text_layouts_computed() const;
  // Bytes of label text handed to ImGui in the last frame.
  std::size_t text_bytes_drawn() const;

  struct Memory;

 private:
  std::unique_ptr<Memory> memory_;
};

}  // namespace lumisk::gui::detail
