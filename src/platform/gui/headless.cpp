// The window-less host: an ImGui context with the layer's fonts and style, a
// fake clock and scripted input, one frame per call.
#include "platform/gui/headless.hpp"

#include <imgui.h>

#include <cfloat>
#include <cstdint>
#include <deque>
#include <sstream>

#include "platform/gui/imgui_layer.hpp"
#include "platform/gui/presented_frame.hpp"

namespace lumisk::gui {
namespace {

// The window's backend maps ImGui's keys to GLFW key codes; the harness uses
// the same codes so that both hosts see the same key indices.
constexpr int KEY_ENTER = 257;
constexpr int KEY_KEYPAD_ENTER = 335;

// Gives each ImGuiKey a slot in io.KeysDown; Enter and keypad Enter use the named constants, so
// the slot that frame() writes is the one that ImGui::GetKeyIndex(ImGuiKey_Enter) returns.
void map_keys(ImGuiIO& io) {
  io.KeyMap[ImGuiKey_Tab] = 258;
  io.KeyMap[ImGuiKey_LeftArrow] = 263;
  io.KeyMap[ImGuiKey_RightArrow] = 262;
  io.KeyMap[ImGuiKey_UpArrow] = 265;
  io.KeyMap[ImGuiKey_DownArrow] = 264;
  io.KeyMap[ImGuiKey_PageUp] = 266;
  io.KeyMap[ImGuiKey_PageDown] = 267;
  io.KeyMap[ImGuiKey_Home] = 268;
  io.KeyMap[ImGuiKey_End] = 269;
  io.KeyMap[ImGuiKey_Insert] = 260;
  io.KeyMap[ImGuiKey_Delete] = 261;
  io.KeyMap[ImGuiKey_Backspace] = 259;
  io.KeyMap[ImGuiKey_Space] = 32;
  io.KeyMap[ImGuiKey_Enter] = KEY_ENTER;
  io.KeyMap[ImGuiKey_Escape] = 256;
  io.KeyMap[ImGuiKey_KeyPadEnter] = KEY_KEYPAD_ENTER;
  io.KeyMap[ImGuiKey_A] = 65;
  io.KeyMap[ImGuiKey_C] = 67;
  io.KeyMap[ImGuiKey_V] = 86;
  io.KeyMap[ImGuiKey_X] = 88;
  io.KeyMap[ImGuiKey_Y] = 89;
  io.KeyMap[ImGuiKey_Z] = 90;
}

// One frame's worth of scripted input. An empty optional leaves the remembered mouse position or
// button state as it was, enter holds Enter down for this step only, and an empty text types
// nothing.
struct Step {
  std::optional<Vec2> mouse{};
  std::optional<bool> button_down{};
  bool enter = false;
  std::string text{};
};

// Makes a context current for the lifetime of the guard.
class ContextGuard {
 public:
  // Reads the current context before switching, so the destructor puts back whatever was current,
  // null included; that lets a harness run while another context is current.
  explicit ContextGuard(ImGuiContext* context) : previous_(ImGui::GetCurrentContext()) {
    ImGui::SetCurrentContext(context);
  }
  ~ContextGuard() { ImGui::SetCurrentContext(previous_); }
  ContextGuard(const ContextGuard&) = delete;
  ContextGuard& operator=(const ContextGuard&) = delete;

 private:
  ImGuiContext* previous_;
};

}  // namespace

// mouse and button_down carry over from frame to frame, and frame() consumes steps from the front,
// one per frame.
struct HeadlessHarness::State {
  HeadlessOptions options;
  ImGuiContext* context = nullptr;
  std::unique_ptr<detail::Layer> layer;
  std::deque<Step> steps;
  // -FLT_MAX in both coordinates means no known mouse position until a step supplies one.
  Vec2 mouse{-FLT_MAX, -FLT_MAX};
  bool button_down = false;
  std::vector<DrawnItem> items;
  detail::PresentedFrame shown;  // as the window shell keeps it
  bool unchanged = false;
};

HeadlessHarness::HeadlessHarness(const HeadlessOptions& options) : state_(std::make_unique<State>()) {
  state_->options = options;
  IMGUI_CHECKVERSION();
  state_->context = ImGui::CreateContext();
  ContextGuard guard(state_->context);
  ImGuiIO& io = ImGui::GetIO();
  map_keys(io);
  state_->layer = std::make_unique<detail::Layer>(options.content_scale);
  state_->layer->set_recording(options.record);
  unsigned char* pixels = nullptr;
  int width = 0, height = 0;
  // Building the atlas here is required because ImGui::NewFrame needs built fonts.
  io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
  // Gives the font texture a non-null id so draw commands carry one; no texture is created or
  // uploaded, so the pixels fetched above go unused.
  io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(1)));
}

HeadlessHarness::~HeadlessHarness() {
  {
    // The layer is released while its own context is current, and before that context is
    // destroyed, so anything it does in ImGui on destruction acts on this context.
    ContextGuard guard(state_->context);
    state_->layer.reset();
  }
  ImGui::DestroyContext(state_->context);
}

// Applies at most one queued step, sets display size, clock and mouse, draws body between NewFrame
// and Render, records whether the draw data changed, and returns a copy of the layer's items.
std::vector<DrawnItem> HeadlessHarness::frame(const FrameBody& body) {
  ContextGuard guard(state_->context);
  ImGuiIO& io = ImGui::GetIO();
  const float s = state_->options.content_scale;
  // Options are in points and ImGui works in pixels: a display of 980x740 at scale 2 becomes
  // 1960x1480.
  io.DisplaySize = ImVec2(state_->options.display_size.x * s, state_->options.display_size.y * s);
  // ImGui needs a positive DeltaTime, so a zero step is raised to 1 ms: a time_step of 0 gives
  // 0.001 s, and 16 ms gives 0.016 s.
  io.DeltaTime = std::max(0.001f, std::chrono::duration<float>(state_->options.time_step).count());

  // Enter is cleared before every frame, so a press lasts exactly the one frame whose step sets
  // it.
  io.KeysDown[KEY_ENTER] = false;
  if (!state_->steps.empty()) {
    Step step = std::move(state_->steps.front());
    state_->steps.pop_front();
    if (step.mouse) state_->mouse = *step.mouse;
    if (step.button_down) state_->button_down = *step.button_down;
    io.KeysDown[KEY_ENTER] = step.enter;
    if (!step.text.empty()) io.AddInputCharactersUTF8(step.text.c_str());
  }
  // The sentinel must reach ImGui unscaled, because multiplying it would no longer give -FLT_MAX;
  // a real position is scaled, so (10,4) at scale 2 becomes (20,8).
  io.MousePos = state_->mouse.x == -FLT_MAX ? ImVec2(-FLT_MAX, -FLT_MAX)
                                            : ImVec2(state_->mouse.x * s, state_->mouse.y * s);
  io.MouseDown[0] = state_->button_down;

  ImGui::NewFrame();
  state_->layer->draw(body);
  ImGui::Render();
  // shown is replaced only when the frame differs, so it holds the last frame that changed, and a
  // run of identical frames all report unchanged.
  state_->unchanged = state_->shown.same_as(*ImGui::GetDrawData());
  if (!state_->unchanged) state_->shown.keep(*ImGui::GetDrawData());
  // The copy kept in state_ backs last_items(); the return is a separate copy that later frames do
  // not alter.
  state_->items = state_->layer->items();
  return state_->items;
}

std::vector<DrawnItem> HeadlessHarness::central(const Ui::Body& body) {
  return frame([&](Frame& f) { f.central_panel(body); });
}

// Runs count - 1 frames and drops their items, then runs one more and returns its items; a count
// of 0 or less still runs exactly one frame.
std::vector<DrawnItem> HeadlessHarness::frames(int count, const FrameBody& body) {
  for (int i = 1; i < count; ++i)
    frame(body);
  return frame(body);
}

const std::vector<DrawnItem>& HeadlessHarness::last_items() const {
  return state_->items;
}

void HeadlessHarness::set_time_step(std::chrono::milliseconds step) {
  state_->options.time_step = step;
}

void HeadlessHarness::set_display_size(Vec2 size) {
  state_->options.display_size = size;
}

// Moves only the mouse, and a held button stays down, so this step is how drags move.
void HeadlessHarness::mouse_move(Vec2 pos) {
  state_->steps.push_back(Step{.mouse = pos});
}

void HeadlessHarness::mouse_down(Vec2 pos) {
  state_->steps.push_back(Step{.mouse = pos, .button_down = true});
}

void HeadlessHarness::mouse_up(Vec2 pos) {
  state_->steps.push_back(Step{.mouse = pos, .button_down = false});
}

// The press and the release land in two consecutive frames, after any steps that are already
// queued.
void HeadlessHarness::click(Vec2 pos) {
  mouse_down(pos);
  mouse_up(pos);
}

void HeadlessHarness::press_enter() {
  state_->steps.push_back(Step{.enter = true});
}

void HeadlessHarness::type_text(std::string_view utf8) {
  state_->steps.push_back(Step{.text = std::string(utf8)});
}

std::size_t HeadlessHarness::pending_steps() const {
  return state_->steps.size();
}

// Runs exactly two frames; if steps were already queued, those are consumed first, and the
// returned frame need not be the one with the release.
std::vector<DrawnItem> HeadlessHarness::click_through(Vec2 pos, const FrameBody& body) {
  click(pos);
  frame(body);
  return frame(body);
}

std::vector<DrawnItem> HeadlessHarness::enter_through(const FrameBody& body) {
  press_enter();
  return frame(body);
}

std::vector<DrawnItem> HeadlessHarness::type_through(std::string_view utf8, const FrameBody& body) {
  type_text(utf8);
  return frame(body);
}

std::optional<std::chrono::milliseconds> HeadlessHarness::repaint_request() const {
  return state_->layer->repaint_request();
}

bool HeadlessHarness::last_frame_unchanged() const {
  return state_->unchanged;
}

// ---- Finding items -------------------------------------------------------------

std::vector<DrawnItem> find_items(const std::vector<DrawnItem>& items, ItemKind kind, std::string_view text) {
  std::vector<DrawnItem> found;
  for (const DrawnItem& item : items) {
    if (item.kind == kind && item.text == text) found.push_back(item);
  }
  return found;
}

std::vector<DrawnItem> items_of(const std::vector<DrawnItem>& items, ItemKind kind) {
  std::vector<DrawnItem> found;
  for (const DrawnItem& item : items) {
    if (item.kind == kind) found.push_back(item);
  }
  return found;
}

// The pointer points into items, so it stays valid only while that vector lives unchanged; for
// last_items(), that means until the next frame.
const DrawnItem* find_item(const std::vector<DrawnItem>& items, ItemKind kind, std::string_view text) {
  for (const DrawnItem& item : items) {
    if (item.kind == kind && item.text == text) return &item;
  }
  return nullptr;
}

// An empty part matches the first item of kind, since every string contains the empty string.
const DrawnItem* find_item_containing(const std::vector<DrawnItem>& items, ItemKind kind,
                                      std::string_view part) {
  for (const DrawnItem& item : items) {
    if (item.kind == kind && item.text.find(part) != std::string::npos) return &item;
  }
  return nullptr;
}

std::vector<std::string> texts_of(const std::vector<DrawnItem>& items, ItemKind kind) {
  std::vector<std::string> texts;
  for (const DrawnItem& item : items) {
    if (item.kind == kind) texts.push_back(item.text);
  }
  return texts;
}

namespace {
// Pairs each container's Begin with its End; any other kind has no end, and inside() then returns
// nothing.
std::optional<ItemKind> end_of(ItemKind begin) {
  switch (begin) {
    case ItemKind::PanelBegin:
      return ItemKind::PanelEnd;
    case ItemKind::ScrollAreaBegin:
      return ItemKind::ScrollAreaEnd;
    case ItemKind::GridBegin:
      return ItemKind::GridEnd;
    case ItemKind::RowBegin:
      return ItemKind::RowEnd;
    default:
      return std::nullopt;
  }
}
}  // namespace

// Takes the first Begin of this kind whose text equals id, or any Begin of the kind when id is
// empty, then collects what follows up to its matching End.
std::vector<DrawnItem> inside(const std::vector<DrawnItem>& items, ItemKind begin, std::string_view id) {
  std::optional<ItemKind> end = end_of(begin);
  if (!end) return {};
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i].kind != begin || (!id.empty() && items[i].text != id)) continue;
    // depth counts only this Begin kind and its End, so a nested grid keeps its own records:
    // GridBegin, GridBegin, X, GridEnd, GridEnd gives GridBegin, X, GridEnd.
    int depth = 1;
    std::vector<DrawnItem> found;
    for (std::size_t j = i + 1; j < items.size(); ++j) {
      if (items[j].kind == begin) ++depth;
      if (items[j].kind == *end && --depth == 0) return found;
      found.push_back(items[j]);
    }
    // When no matching End follows, everything after the Begin is returned.
    return found;
  }
  return {};
}

// Circles are recorded by their centre; other items are recorded by their top-left corner and
// extent, so pos (10,4) with extent 30x15 gives (25,11.5).
Vec2 centre_of(const DrawnItem& item) {
  if (item.kind == ItemKind::FilledCircle || item.kind == ItemKind::StrokedCircle) return item.pos;
  return {item.pos.x + item.extent.x / 2.0f, item.pos.y + item.extent.y / 2.0f};
}

namespace {
const char* kind_name(ItemKind kind) {
  switch (kind) {
    case ItemKind::Label:
      return "Label";
    case ItemKind::Heading:
      return "Heading";
    case ItemKind::Button:
      return "Button";
    case ItemKind::Separator:
      return "Separator";
    case ItemKind::Space:
      return "Space";
    case ItemKind::TextField:
      return "TextField";
    case ItemKind::ComboBox:
      return "ComboBox";
    case ItemKind::Selectable:
      return "Selectable";
    case ItemKind::Spinner:
      return "Spinner";
    case ItemKind::FilledCircle:
      return "FilledCircle";
    case ItemKind::StrokedCircle:
      return "StrokedCircle";
    case ItemKind::Allocation:
      return "Allocation";
    case ItemKind::CollapsingHeader:
      return "CollapsingHeader";
    case ItemKind::GridBegin:
      return "GridBegin";
    case ItemKind::GridEndRow:
      return "GridEndRow";
    case ItemKind::GridEnd:
      return "GridEnd";
    case ItemKind::ScrollAreaBegin:
      return "ScrollAreaBegin";
    case ItemKind::ScrollAreaEnd:
      return "ScrollAreaEnd";
    case ItemKind::PanelBegin:
      return "PanelBegin";
    case ItemKind::PanelEnd:
      return "PanelEnd";
    case ItemKind::RowBegin:
      return "RowBegin";
    case ItemKind::RowEnd:
      return "RowEnd";
  }
  return "?";
}
}  // namespace

std::string describe(const DrawnItem& item) {
  std::ostringstream out;
  // The colour channels are cast to int so that they print as decimal numbers.
  out << kind_name(item.kind) << " '" << item.text << "' at (" << item.pos.x << "," << item.pos.y << ") "
      << item.extent.x << "x" << item.extent.y << " size " << item.size << " rgb(" << int(item.colour.r)
      << "," << int(item.colour.g) << "," << int(item.colour.b) << ")";
  if (item.monospace) out << " mono";
  if (item.strong) out << " strong";
  if (!item.enabled) out << " disabled";
  if (item.selected) out << " selected";
  return out.str();
}

std::string describe(const std::vector<DrawnItem>& items) {
  std::string all;
  for (const DrawnItem& item : items)
    all += describe(item) + "\n";
  return all;
}

}  // namespace lumisk::gui
