// A peer's text through the layer's line breaking and drawing: any bytes, at
// any wrap width, scrolled anywhere. Its lines must hold the text in order
// and break only where a break consumes blanks or a line feed, and no draw
// list may take more vertices than a 16-bit renderer can draw when the
// renderer says it takes no more (ImGui's own assertion ends the run too).
#include <imgui.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "platform/gui/imgui_layer.hpp"
#include "platform/gui/text_layout.hpp"

namespace {

using namespace lumisk::gui::detail;

// One toolkit for the whole run: the layer's fonts, a display to draw on.
struct Toolkit {
  Toolkit() {
    ImGui::CreateContext();
    layer = std::make_unique<Layer>(1.0f);
    ImGuiIO& io = ImGui::GetIO();
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(1)));
    io.DisplaySize = ImVec2(1800, 1000);
    io.DeltaTime = 1.0f / 60.0f;
  }
  std::unique_ptr<Layer> layer;
};

void check_lines(std::string_view text, const TextLayout& layout) {
  if (layout.lines.empty() || layout.lines.front().begin != 0) std::abort();
  for (std::size_t i = 0; i < layout.lines.size(); ++i) {
    const TextLine& line = layout.lines[i];
    if (line.begin > line.end || line.end > text.size()) std::abort();
    if (i + 1 == layout.lines.size()) break;
    const std::size_t next = layout.lines[i + 1].begin;
    if (next < line.end) std::abort();
    int line_feeds = 0;
    for (std::size_t at = line.end; at < next; ++at) {
      const char c = text[at];
      if (c == '\n') {
        ++line_feeds;
      } else if (c != ' ' && c != '\t') {
        std::abort();
      }
    }
    if (line_feeds > 1) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Toolkit toolkit;
  if (size < 4) return 0;
  ImGuiIO& io = ImGui::GetIO();
  const ImFont& font = *io.Fonts->Fonts[data[0] % io.Fonts->Fonts.Size];
  const float wrap_width = data[1] == 0 ? 0.0f : static_cast<float>(data[1]) * 4.0f;
  const float scrolled = static_cast<float>(data[2]) * 40.0f;
  const bool large_lists = (data[3] & 1) != 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 4), size - 4);

  const TextLayout layout = lay_out_text(text, font, font.FontSize, wrap_width);
  check_lines(text, layout);

  if (large_lists) {
    io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
  } else {
    io.BackendFlags &= ~ImGuiBackendFlags_RendererHasVtxOffset;
  }
  ImGui::NewFrame();
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(io.DisplaySize);
  ImGui::Begin("text", nullptr, ImGuiWindowFlags_NoDecoration);
  ImDrawList& list = *ImGui::GetWindowDrawList();
  // Several copies, so that one frame can hold more than a 16-bit list takes.
  for (int copy = 0; copy < 8; ++copy) {
    draw_text_layout(list, font, font.FontSize, ImVec2(10.0f * copy, 10.0f - scrolled), IM_COL32_WHITE, text,
                     layout, ImVec4(0, 0, 1800, 1000), large_lists);
  }
  const int vertices = list.VtxBuffer.Size;
  ImGui::End();
  ImGui::Render();
  if (!large_lists && vertices >= (1 << 16)) std::abort();
  return 0;
}
