#include "platform/gui/keyboard.hpp"

#include <imgui.h>

#include <iterator>
#include <set>

namespace lumisk::gui::detail {
namespace {

bool is_modifier(int code) {
  return code >= KEY_LEFT_SHIFT && code <= KEY_RIGHT_SUPER;
}

bool in_range(const ImGuiIO& io, int code) {
  return code >= 0 && code < static_cast<int>(std::size(io.KeysDown));
}

// The toolkit reads modifiers from these flags; the window's backend derives
// them from the key states the same way.
void update_modifiers(ImGuiIO& io) {
  io.KeyCtrl = io.KeysDown[KEY_LEFT_CONTROL] || io.KeysDown[KEY_RIGHT_CONTROL];
  io.KeyShift = io.KeysDown[KEY_LEFT_SHIFT] || io.KeysDown[KEY_RIGHT_SHIFT];
  io.KeyAlt = io.KeysDown[KEY_LEFT_ALT] || io.KeysDown[KEY_RIGHT_ALT];
#ifdef _WIN32
  io.KeySuper = false;  // the Windows key belongs to the system
#else
  io.KeySuper = io.KeysDown[KEY_LEFT_SUPER] || io.KeysDown[KEY_RIGHT_SUPER];
#endif
}

}  // namespace

void map_keys(ImGuiIO& io) {
  io.KeyMap[ImGuiKey_Tab] = KEY_TAB;
  io.KeyMap[ImGuiKey_LeftArrow] = KEY_LEFT;
  io.KeyMap[ImGuiKey_RightArrow] = KEY_RIGHT;
  io.KeyMap[ImGuiKey_UpArrow] = KEY_UP;
  io.KeyMap[ImGuiKey_DownArrow] = KEY_DOWN;
  io.KeyMap[ImGuiKey_PageUp] = KEY_PAGE_UP;
  io.KeyMap[ImGuiKey_PageDown] = KEY_PAGE_DOWN;
  io.KeyMap[ImGuiKey_Home] = KEY_HOME;
  io.KeyMap[ImGuiKey_End] = KEY_END;
  io.KeyMap[ImGuiKey_Insert] = KEY_INSERT;
  io.KeyMap[ImGuiKey_Delete] = KEY_DELETE;
  io.KeyMap[ImGuiKey_Backspace] = KEY_BACKSPACE;
  io.KeyMap[ImGuiKey_Space] = KEY_SPACE;
  io.KeyMap[ImGuiKey_Enter] = KEY_ENTER;
  io.KeyMap[ImGuiKey_Escape] = KEY_ESCAPE;
  io.KeyMap[ImGuiKey_KeyPadEnter] = KEY_KEYPAD_ENTER;
  io.KeyMap[ImGuiKey_A] = KEY_A;
  io.KeyMap[ImGuiKey_C] = KEY_C;
  io.KeyMap[ImGuiKey_V] = KEY_V;
  io.KeyMap[ImGuiKey_X] = KEY_X;
  io.KeyMap[ImGuiKey_Y] = KEY_Y;
  io.KeyMap[ImGuiKey_Z] = KEY_Z;
}

bool enter_pressed() {
  return ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), true) ||
         ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter), true);
}

void KeyboardQueue::key(int code, bool down) {
  events_.push_back({Kind::Key, code, down});
}

void KeyboardQueue::character(unsigned int codepoint) {
  events_.push_back({Kind::Character, static_cast<int>(codepoint), false});
}

void KeyboardQueue::focus_lost() {
  events_.push_back({Kind::FocusLost});
}

bool KeyboardQueue::feed(ImGuiIO& io) {
  std::set<int> changed;  // keys that already moved in this frame
  bool pressed = false;   // a non-modifier key went down in this frame
  bool typed = false;     // a character was handed over in this frame
  while (!events_.empty()) {
    const Event& event = events_.front();
    if (event.kind == Kind::FocusLost) {
      if (!changed.empty() || typed) break;
      // The toolkit forgets every key in the next frame; nothing else may share it.
      io.AddFocusEvent(false);
      events_.pop_front();
      break;
    }
    if (event.kind == Kind::Character) {
      if (pressed) break;
      io.AddInputCharacter(static_cast<unsigned int>(event.code));
      typed = true;
      events_.pop_front();
      continue;
    }
    if (!in_range(io, event.code)) {  // a key the toolkit has no slot for
      events_.pop_front();
      continue;
    }
    if (changed.contains(event.code)) break;
    if (is_modifier(event.code) ? typed || pressed : event.down && pressed) break;
    io.KeysDown[event.code] = event.down;
    update_modifiers(io);
    changed.insert(event.code);
    pressed = pressed || (event.down && !is_modifier(event.code));
    events_.pop_front();
  }
  return !events_.empty();
}

}  // namespace lumisk::gui::detail
