// The copy of the last presented frame: a frame is "the same" only when every
// part of its draw data that reaches the screen is the same. Draw data is built
// by hand here, so that each part can be changed alone.
#include "platform/gui/presented_frame.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace lumisk::gui::detail {
namespace {

// Draw data that owns its lists: two lists of two commands each.
struct Frame {
  // `lists` owns the draw lists, and `pointers` is the raw array that data.CmdLists points into.
  // It must outlive `data` and be rebuilt whenever `lists` changes.
  std::vector<std::unique_ptr<ImDrawList>> lists;
  std::vector<ImDrawList*> pointers;
  ImDrawData data;

  Frame() {
    for (int n = 0; n < 2; ++n) {
      auto list = std::make_unique<ImDrawList>(nullptr);
      for (int v = 0; v < 6; ++v) {
        ImDrawVert vert;
        // x depends on the list number n, so the two lists differ and swapping them is a visible
        // change. uv.y runs 0, 0.25, 0.5, 0.75, 0, 0.25.
        vert.pos = ImVec2(10.0f * v + n, 20.0f + v);
        vert.uv = ImVec2(0.5f, 0.25f * (v % 4));
        vert.col = IM_COL32(200, 200, 200, 255);
        list->VtxBuffer.push_back(vert);
      }
      for (ImDrawIdx i : {0, 1, 2, 3, 4, 5})
        list->IdxBuffer.push_back(i);
      for (unsigned c = 0; c < 2; ++c) {
        ImDrawCmd cmd;
        cmd.ClipRect = ImVec4(0, 0, 980, 740);
        // The texture id is the integer 1, used only as a value; the "a texture" case changes it
        // to 2.
        cmd.TextureId = reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(1));
        // Two commands of three indices each, at offsets 0 and 3.
        cmd.IdxOffset = 3 * c;
        cmd.ElemCount = 3;
        list->CmdBuffer.push_back(cmd);
      }
      lists.push_back(std::move(list));
    }
    refresh();
  }

  // Rebuilds the pointer array and the totals from `lists` and resets the display fields. It must
  // be called after any change to `lists`, or CmdLists and the counts would describe the old
  // lists.
  void refresh() {
    pointers.clear();
    for (auto& list : lists)
      pointers.push_back(list.get());
    data.Valid = true;
    data.CmdLists = pointers.data();
    data.CmdListsCount = static_cast<int>(pointers.size());
    data.TotalVtxCount = data.TotalIdxCount = 0;
    for (ImDrawList* list : pointers) {
      data.TotalVtxCount += list->VtxBuffer.Size;
      data.TotalIdxCount += list->IdxBuffer.Size;
    }
    data.DisplayPos = ImVec2(0, 0);
    // The display matches each command's clip rectangle, 980 by 740.
    data.DisplaySize = ImVec2(980, 740);
    data.FramebufferScale = ImVec2(1, 1);
  }
};

// A non-null callback that does nothing, for the case that sets a callback.
void no_callback(const ImDrawList*, const ImDrawCmd*) {}

TEST(PresentedFrame, AFrameBuiltAlikeIsTheSame) {
  PresentedFrame shown;
  Frame first, second;
  EXPECT_FALSE(shown.same_as(first.data)) << "nothing was presented yet";
  // `second`, built alike but with its own lists, counts as the same as the kept frame, so same_as
  // must compare contents and not addresses.
  shown.keep(first.data);
  EXPECT_TRUE(shown.same_as(first.data));
  EXPECT_TRUE(shown.same_as(second.data));
  // After forget nothing is kept, just as before the first keep.
  shown.forget();
  EXPECT_FALSE(shown.same_as(second.data)) << "a lost frame is presented again";
  shown.keep(second.data);
  EXPECT_TRUE(shown.same_as(first.data));
}

TEST(PresentedFrame, EveryVisiblePartCounts) {
  struct Case {
    const char* change;
    std::function<void(Frame&)> apply;
  };
  const Case cases[] = {
      {"a vertex moves", [](Frame& f) { f.lists[1]->VtxBuffer[3].pos.x += 0.5f; }},
      {"a vertex's texture coordinate", [](Frame& f) { f.lists[0]->VtxBuffer[0].uv.y = 0.75f; }},
      {"a vertex's colour (a flash)",
       [](Frame& f) { f.lists[0]->VtxBuffer[5].col = IM_COL32(80, 255, 80, 255); }},
      {"an index", [](Frame& f) { f.lists[1]->IdxBuffer[2] = 4; }},
      {"a clip rectangle", [](Frame& f) { f.lists[0]->CmdBuffer[1].ClipRect.w = 700; }},
      {"a texture",
       [](Frame& f) {
         f.lists[1]->CmdBuffer[0].TextureId = reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(2));
       }},
      {"a command's element count", [](Frame& f) { f.lists[0]->CmdBuffer[0].ElemCount = 0; }},
      {"a command's index offset", [](Frame& f) { f.lists[0]->CmdBuffer[1].IdxOffset = 0; }},
      {"a command's vertex offset", [](Frame& f) { f.lists[1]->CmdBuffer[1].VtxOffset = 1; }},
      {"a callback", [](Frame& f) { f.lists[0]->CmdBuffer[0].UserCallback = no_callback; }},
      {"a callback's data", [](Frame& f) { f.lists[0]->CmdBuffer[0].UserCallbackData = &f; }},
      {"one command more", [](Frame& f) { f.lists[1]->CmdBuffer.push_back(f.lists[1]->CmdBuffer[1]); }},
      {"one vertex more", [](Frame& f) { f.lists[0]->VtxBuffer.push_back(f.lists[0]->VtxBuffer[0]); }},
      {"one vertex less", [](Frame& f) { f.lists[1]->VtxBuffer.pop_back(); }},
      {"a vertex moved to the other list",
       [](Frame& f) {
         // The total vertex count stays at 12 while the split between the lists changes, so the
         // comparison must look at each list and not only at the totals.
         f.lists[1]->VtxBuffer.push_front(f.lists[0]->VtxBuffer.back());
         f.lists[0]->VtxBuffer.pop_back();
       }},
      {"the lists swapped", [](Frame& f) { std::swap(f.lists[0], f.lists[1]); }},
      {"an empty list more", [](Frame& f) { f.lists.push_back(std::make_unique<ImDrawList>(nullptr)); }},
      {"one list less", [](Frame& f) { f.lists.pop_back(); }},
      {"no lists at all", [](Frame& f) { f.lists.clear(); }},
      {"the display size (a resize)", [](Frame& f) { f.data.DisplaySize.y = 700; }},
      {"the display position", [](Frame& f) { f.data.DisplayPos.x = 1; }},
      {"the framebuffer scale", [](Frame& f) { f.data.FramebufferScale = ImVec2(2, 2); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    // Each case gets a fresh PresentedFrame and fresh frames, so one case's change cannot reach
    // the next.
    PresentedFrame shown;
    Frame before;
    shown.keep(before.data);
    Frame after;
    c.apply(after);
    // The display fields are set by refresh(); changes to them come after it.
    ImDrawData display = after.data;
    after.refresh();
    after.data.DisplayPos = display.DisplayPos;
    after.data.DisplaySize = display.DisplaySize;
    after.data.FramebufferScale = display.FramebufferScale;
    EXPECT_FALSE(shown.same_as(after.data));
    // Kept in its turn, the changed frame is the one shown.
    shown.keep(after.data);
    EXPECT_TRUE(shown.same_as(after.data));
    EXPECT_FALSE(shown.same_as(before.data));
  }
}

}  // namespace
}  // namespace lumisk::gui::detail
