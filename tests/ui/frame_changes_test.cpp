// Which frames of the whole window change what it shows: the window shell
// presents only those, so an idle window must draw the very same frame again
// and again, and everything that moves on its own (a new log line, the RX
// flash, the busy spinner) must change it. Drawn headless through the real
// per-frame update at the shell's idle rate.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "fixtures/headless.hpp"
#include "ui/event_log.hpp"
#include "ui/frame.hpp"
#include "ui/start_up.hpp"

namespace lumisk::ui {
namespace {

using namespace std::chrono_literals;

class FrameChanges : public testing::Test {
 protected:
  FrameChanges() : h_({.time_step = 80ms}) {}

  // Runs `count` frames; how many of them changed what the window shows.
  int changed_frames(int count) {
    int changed = 0;
    for (int i = 0; i < count; ++i) {
      h_.frame([&](gui::Frame& f) { update_frame(state_, f); });
      if (!h_.last_frame_unchanged()) ++changed;
    }
    return changed;
  }

  gui::HeadlessHarness h_;
  AppState state_ = create_app_state(1'700'000'000, 4660, err(std::string("none")));
};

TEST_F(FrameChanges, AnIdleWindowDrawsTheSameFrameAgain) {
  changed_frames(4);  // edge panels and scroll areas settle to their content
  EXPECT_EQ(changed_frames(25), 0);
}

TEST_F(FrameChanges, AFullLogStaysStillToo) {
  for (std::size_t i = 0; i < 600; ++i)
    push_log_line(state_, "✓ MDNS FROM VANTORO FOUND: vantoro_test-" + std::to_string(i));
  changed_frames(4);
  EXPECT_EQ(changed_frames(25), 0);
}

TEST_F(FrameChanges, ANewLogLineChangesOneFrame) {
  changed_frames(4);
  push_log_line(state_, "→ Query sent: _googlecast._tcp.local.");
  EXPECT_GE(changed_frames(1), 1);
  changed_frames(3);  // the log's scroll area grows and follows its end
  EXPECT_EQ(changed_frames(10), 0);
}

TEST_F(FrameChanges, TheRxFlashShowsAndEnds) {
  changed_frames(4);
  state_.last_found = std::chrono::steady_clock::now();
  EXPECT_EQ(changed_frames(1), 1) << "the flash begins";
  state_.last_found = std::chrono::steady_clock::now() - 1s;
  EXPECT_EQ(changed_frames(1), 1) << "the flash ends";
  EXPECT_EQ(changed_frames(10), 0);
}

TEST_F(FrameChanges, TheBusySpinnerTurnsInEveryFrame) {
  changed_frames(4);
  state_.http_busy = true;
  changed_frames(3);  // the check row settles around the spinner
  EXPECT_EQ(changed_frames(10), 10);
  state_.http_busy = false;
  changed_frames(4);
  EXPECT_EQ(changed_frames(10), 0);
}

}  // namespace
}  // namespace lumisk::ui
