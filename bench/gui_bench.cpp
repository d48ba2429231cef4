// The widget layer's start-up cost: building its font set into the atlas that
// the window uploads as a texture (what the first frame waits for).
#include <benchmark/benchmark.h>
#include <imgui.h>

#include "platform/gui/imgui_layer.hpp"

namespace {

void BM_FontAtlas(benchmark::State& state) {
  const float scale = static_cast<float>(state.range(0)) / 100.0f;
  int glyphs = 0, width = 0, height = 0;
  for (auto _ : state) {
    ImGuiContext* context = ImGui::CreateContext();
    {
      lumisk::gui::detail::Layer layer(scale);
      unsigned char* pixels = nullptr;
      ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
      benchmark::DoNotOptimize(pixels);
      glyphs = 0;
      for (ImFont* font : ImGui::GetIO().Fonts->Fonts)
        glyphs += font->Glyphs.Size;
    }
    ImGui::DestroyContext(context);
  }
  state.counters["glyphs"] = glyphs;
  state.counters["atlas_kib"] = width * height * 4 / 1024.0;
}
BENCHMARK(BM_FontAtlas)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace
