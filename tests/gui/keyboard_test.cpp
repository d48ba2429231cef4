// The keyboard queue: which of the waiting transitions and characters each
// frame hands the toolkit, so that none is lost and the text field reads them
// in the order they came.
#include "platform/gui/keyboard.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace lumisk::gui::detail {
namespace {

// Letters have their capital's code in the window system's numbering.
constexpr int KEY_B = 'B';
constexpr int KEY_H = 'H';

// Events as words: "+Enter" goes down, "-Enter" up, "'x" types x, "focus" is
// the loss of window focus.
int code_of(const std::string& name) {
  // "Far" and "Negative" give codes outside the 512 slots the test compares;
  // KeysWithoutASlotAreDropped expects the queue to drop them.
  static const std::pair<const char*, int> NAMES[] = {
      {"Enter", KEY_ENTER},
      {"A", KEY_A},
      {"B", KEY_B},
      {"H", KEY_H},
      {"BackSpace", KEY_BACKSPACE},
      {"End", KEY_END},
      {"Ctrl", KEY_LEFT_CONTROL},
      {"Shift", KEY_LEFT_SHIFT},
      {"Far", 600},
      {"Negative", -1},
  };
  for (const auto& [text, code] : NAMES)
    if (name == text) return code;
  // An unknown name fails the test but returns 0, so the run goes on.
  ADD_FAILURE() << "no key named " << name;
  return 0;
}

void queue(KeyboardQueue& keyboard, const std::string& events) {
  std::istringstream words(events);
  std::string word;
  while (words >> word) {
    if (word == "focus") {
      keyboard.focus_lost();
    } else if (word[0] == '\'') {
      keyboard.character(static_cast<unsigned char>(word[1]));
    } else {
      // Any other word is a key: its first character picks down or up, and the rest names the key.
      keyboard.key(code_of(word.substr(1)), word[0] == '+');
    }
  }
}

// What one frame took from the queue, as the same words in a fixed order.
std::string taken(ImGuiIO& io, const bool (&before)[512]) {
  std::vector<std::string> words;
  static const char* const KEYS[] = {"Enter", "A", "B", "H", "BackSpace", "End", "Ctrl", "Shift"};
  for (const char* name : KEYS) {
    const int code = code_of(name);
    // A key counts as taken only when its slot changed during this frame, so a key that was
    // already held shows nothing.
    if (io.KeysDown[code] != before[code])
      words.push_back((io.KeysDown[code] ? "+" : "-") + std::string(name));
  }
  // Keys come first, in the order of KEYS rather than in arrival order, then characters, then
  // focus. That is why "+Ctrl +A" is reported as "+A +Ctrl".
  for (ImWchar c : io.InputQueueCharacters)
    words.push_back("'" + std::string(1, static_cast<char>(c)));
  if (io.AppFocusLost) words.emplace_back("focus");
  std::string text;
  for (const std::string& word : words)
    text += (text.empty() ? "" : " ") + word;
  return text;
}

struct Case {
  const char* name;
  const char* events;
  std::vector<std::string> frames;
};

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

class KeyboardFrames : public testing::TestWithParam<Case> {};

TEST_P(KeyboardFrames, EachFrameTakesWhatTheToolkitReadsInOrder) {
  KeyboardQueue keyboard;
  ImGuiIO io;
  queue(keyboard, GetParam().events);
  std::vector<std::string> frames;
  for (int frame = 0; frame < 100; ++frame) {
    bool before[512];
    std::copy(std::begin(io.KeysDown), std::end(io.KeysDown), before);
    // feed gives io one frame's worth of events and returns whether more are waiting.
    const bool more = keyboard.feed(io);
    frames.push_back(taken(io, before));
    // The test empties characters and the focus flag before the next frame, so each frame shows
    // only its own. KeysDown is left as it is, because key state carries over.
    io.InputQueueCharacters.resize(0);
    io.AppFocusLost = false;
    EXPECT_EQ(more, !keyboard.empty());
    // An empty queue ends the run after one frame, so "Nothing" yields a single empty frame.
    if (!more) break;
  }
  EXPECT_EQ(frames, GetParam().frames);
  // After everything has been fed, the Ctrl modifier flag must agree with the left Ctrl slot.
  EXPECT_EQ(io.KeyCtrl, io.KeysDown[KEY_LEFT_CONTROL]);
}

// Tracing TypedLetters: frame one takes +A but not 'a, because a character after a press waits.
// Frame two takes -A, +B and the waiting 'a. Frame three takes -B and 'b.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeyboardFrames,
    testing::Values(Case{"InstantTap", "+Enter -Enter", {"+Enter", "-Enter"}},
                    Case{"HeldKey", "+Enter", {"+Enter"}},
                    Case{"CtrlA", "+Ctrl +A -A -Ctrl", {"+A +Ctrl", "-A -Ctrl"}},
                    Case{"TypedLetters", "+A 'a -A +B 'b -B", {"+A", "-A +B 'a", "-B 'b"}},
                    Case{"CharactersBeforeAPressShareItsFrame", "'a 'b +BackSpace", {"+BackSpace 'a 'b"}},
                    Case{"ACharacterAfterAPressWaits", "+BackSpace 'x", {"+BackSpace", "'x"}},
                    Case{"OnePressAFrame", "+BackSpace +End", {"+BackSpace", "+End"}},
                    Case{"AModifierAfterACharacterWaits", "'x +Ctrl", {"'x", "+Ctrl"}},
                    Case{"AModifierAfterAPressWaits", "+A +Shift", {"+A", "+Shift"}},
                    Case{"ShiftedCapital", "+Shift +H 'H -H -Shift", {"+H +Shift", "-H 'H", "-Shift"}},
                    Case{"FocusLostAlone", "+A focus -A", {"+A", "focus", "-A"}},
                    Case{"KeysWithoutASlotAreDropped", "+Far +Negative +A", {"+A"}},
                    Case{"Nothing", "", {""}}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(KeyboardFrames, TwentyInstantTapsAreTwentyPresses) {
  KeyboardQueue keyboard;
  ImGuiIO io;
  for (int i = 0; i < 20; ++i)
    queue(keyboard, "+Enter -Enter");
  int presses = 0, frames = 0;
  bool was_down = false;
  do {
    ++frames;
    keyboard.feed(io);
    // A press is a change from up to down between frames. Down and up within one frame would leave
    // the slot unchanged, and nothing would be counted.
    if (io.KeysDown[KEY_ENTER] && !was_down) ++presses;
    was_down = io.KeysDown[KEY_ENTER];
  } while (!keyboard.empty() && frames < 100);
  EXPECT_EQ(presses, 20);
  // Each tap needs two frames, one down and one up, so 20 taps take 40 frames.
  EXPECT_EQ(frames, 40);
}

}  // namespace
}  // namespace lumisk::gui::detail
