// Keyboard input for the toolkit, shared by the window shell and the headless
// harness, and the one place that speaks the toolkit's key-state API
// (io.KeyMap, io.KeysDown, GetKeyIndex).
//
// ImGui 1.86 keeps the state of each key, not its transitions: a key pressed
// and released between two frames never reaches a widget. KeyboardQueue keeps
// every transition and typed character in arrival order and hands the toolkit
// only as much of it per frame as the toolkit reads back correctly:
//   - one transition per key (a release waits for the frame after its press);
//   - one press of a non-modifier key (the text field acts on one key a frame);
//   - characters only before that press (the field takes a frame's characters
//     before its keys, so a character typed after a key waits);
//   - a modifier change only before any character or press of the frame (the
//     field reads Ctrl with both);
//   - the loss of window focus alone (the toolkit then forgets every key).
// What stays queued needs another frame at once.
// Not for panels: they see only widgets.hpp.
#pragma once
#include <deque>

struct ImGuiIO;

namespace lumisk::gui::detail {

// Key codes in the window system's numbering (GLFW's), the one the toolkit's
// key map is set up with; the shell checks them against GLFW's own names.
inline constexpr int KEY_SPACE = 32;
inline constexpr int KEY_A = 65;
inline constexpr int KEY_C = 67;
inline constexpr int KEY_V = 86;
inline constexpr int KEY_X = 88;
inline constexpr int KEY_Y = 89;
inline constexpr int KEY_Z = 90;
inline constexpr int KEY_ESCAPE = 256;
inline constexpr int KEY_ENTER = 257;
inline constexpr int KEY_TAB = 258;
inline constexpr int KEY_BACKSPACE = 259;
inline constexpr int KEY_INSERT = 260;
inline constexpr int KEY_DELETE = 261;
inline constexpr int KEY_RIGHT = 262;
inline constexpr int KEY_LEFT = 263;
inline constexpr int KEY_DOWN = 264;
inline constexpr int KEY_UP = 265;
inline constexpr int KEY_PAGE_UP = 266;
inline constexpr int KEY_PAGE_DOWN = 267;
inline constexpr int KEY_HOME = 268;
inline constexpr int KEY_END = 269;
inline constexpr int KEY_KEYPAD_ENTER = 335;
inline constexpr int KEY_LEFT_SHIFT = 340;
inline constexpr int KEY_LEFT_CONTROL = 341;
inline constexpr int KEY_LEFT_ALT = 342;
inline constexpr int KEY_LEFT_SUPER = 343;
inline constexpr int KEY_RIGHT_SHIFT = 344;
inline constexpr int KEY_RIGHT_CONTROL = 345;
inline constexpr int KEY_RIGHT_ALT = 346;
inline constexpr int KEY_RIGHT_SUPER = 347;

// Points the toolkit's named keys at the codes above (the window's backend
// does the same for the window; the headless harness calls this).
void map_keys(ImGuiIO& io);

// A key-down of Enter or keypad Enter in this frame's input, auto-repeat included.
bool enter_pressed();

class KeyboardQueue {
 public:
  void key(int code, bool down);
  void character(unsigned int codepoint);
  void focus_lost();

  // Hands the toolkit this frame's share of the queue (see above). Call it
  // before ImGui::NewFrame(). True when some input still waits for a frame.
  bool feed(ImGuiIO& io);
  bool empty() const { return events_.empty(); }

 private:
  enum class Kind { Key, Character, FocusLost };
  struct Event {
    Kind kind;
    int code = 0;  // Key: the key; Character: the code point
    bool down = false;
  };
  std::deque<Event> events_;
};

}  // namespace lumisk::gui::detail
