// The embedded DejaVu fonts at every size the panels use, and the dark style
// with the layer's spacing. The monospace face lacks some symbols of the
// interface's texts (⟳ among them), so the proportional face is merged into
// every monospace font to fill the gaps.
#include <imgui.h>

#include <cmath>
#include <limits>

#include "platform/embedded.hpp"
#include "platform/gui/imgui_layer.hpp"

namespace lumisk::gui::detail {
namespace {

// Latin-1, the common punctuation (dashes, quotes, bullets, … ‰ ′ ″ ‹ ›) and
// the symbols of the interface's own texts: → ○ ● ★ ⚠ ✓ ✗ ⟳. Every glyph
// costs start-up time in every font, so whole blocks of symbols that no text
// uses stay out.
const ImWchar GLYPH_RANGES[] = {
    0x0020, 0x00FF, 0x2010, 0x2027, 0x2030, 0x203A, 0x2192, 0x2192, 0x25CB, 0x25CB, 0x25CF, 0x25CF,
    0x2605, 0x2605, 0x26A0, 0x26A0, 0x2713, 0x2713, 0x2717, 0x2717, 0x27F3, 0x27F3, 0,
};

ImFont* add_face(ImFontAtlas& atlas, std::span<const std::uint8_t> data, float pixels, bool merge) {
  ImFontConfig config;
  // The bytes are static, compiled into the program. Data the atlas does not
  // own it copies, a whole face for every font (about 9 MB for the set), so it
  // is handed over as owned, and the ownership taken back at once so that the
  // atlas never frees it: it only reads the bytes.
  config.FontDataOwnedByAtlas = true;
  config.MergeMode = merge;
  config.OversampleH = 2;
  config.OversampleV = 1;
  // NOLINTNEXTLINE: ImGui takes non-const data but never writes it
  void* bytes = const_cast<std::uint8_t*>(data.data());
  ImFont* font =
      atlas.AddFontFromMemoryTTF(bytes, static_cast<int>(data.size()), pixels, &config, GLYPH_RANGES);
  atlas.ConfigData.back().FontDataOwnedByAtlas = false;
  return font;
}

}  // namespace

void FontSet::add_to(ImFontAtlas& atlas, float content_scale) {
  entries_.clear();
  // The body font goes first: it becomes ImGui's default font.
  entries_.push_back(
      {BODY_SIZE, false, add_face(atlas, embedded::font_sans, BODY_SIZE * content_scale, false)});
  for (float size : PROPORTIONAL_SIZES) {
    if (size == BODY_SIZE) continue;
    entries_.push_back({size, false, add_face(atlas, embedded::font_sans, size * content_scale, false)});
  }
  for (float size : MONOSPACE_SIZES) {
    ImFont* font = add_face(atlas, embedded::font_mono, size * content_scale, false);
    add_face(atlas, embedded::font_sans, size * content_scale, true);
    entries_.push_back({size, true, font});
  }
}

FontChoice FontSet::pick(float size, bool monospace) const {
  const Entry* best = nullptr;
  float best_distance = std::numeric_limits<float>::max();
  for (const Entry& entry : entries_) {
    if (entry.monospace != monospace) continue;
    float distance = std::fabs(entry.size - size);
    if (distance < best_distance) {
      best = &entry;
      best_distance = distance;
    }
  }
  if (best == nullptr) return {};
  return {best->font, best_distance == 0 ? 1.0f : size / best->size};
}

ImFont* FontSet::body() const {
  return entries_.empty() ? nullptr : entries_.front().font;
}

void apply_style(ImGuiStyle& style, float content_scale) {
  style = ImGuiStyle();
  ImGui::StyleColorsDark(&style);
  style.ScaleAllSizes(content_scale);  // rounds down: the layer's own sizes are set exactly below
  const float s = content_scale;
  style.ItemSpacing = ImVec2(ITEM_SPACING_X * s, ITEM_SPACING_Y * s);
  style.ItemInnerSpacing = ImVec2(4.0f * s, 4.0f * s);
  // An interactive line (button, field, combo box) is INTERACTIVE_HEIGHT high with the body font.
  style.FramePadding = ImVec2(4.0f * s, (INTERACTIVE_HEIGHT - BODY_SIZE) / 2.0f * s);
  style.WindowPadding = ImVec2(8.0f * s, 8.0f * s);
  style.WindowRounding = 0.0f;
  style.WindowBorderSize = 0.0f;
  style.ChildBorderSize = 0.0f;
  style.FrameRounding = 2.0f * s;
  style.ScrollbarSize = 10.0f * s;
  style.WindowMinSize = ImVec2(1.0f, 1.0f);
  style.Colors[ImGuiCol_Text] =
      ImVec4(TEXT_COLOUR.r / 255.0f, TEXT_COLOUR.g / 255.0f, TEXT_COLOUR.b / 255.0f, 1.0f);
}

}  // namespace lumisk::gui::detail
