/*
 * Tests push_log_line, which stamps each line with a time and keeps the log at no more than 600
 * lines by dropping the oldest, and choose_log_colour, which picks a line's colour from
 * case-sensitive keywords by trying its rules in order.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "ui/event_log.hpp"
#include "ui/start_up.hpp"

namespace lumisk::ui {
namespace {

AppState fresh_state() {
  return create_app_state(1'700'000'000, 4660, err(std::string("none")));
}

bool is_stamped(const std::string& line, const std::string& text) {
  // The stamp must be a valid 24-hour time, so hours run from 00 to 23 and minutes and seconds
  // from 00 to 59.
  static const std::regex stamp(R"(^\[([01][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9]\] )");
  std::smatch m;
  return std::regex_search(line, m, stamp) && line.substr(m.length()) == text;
}

TEST(PushLogLine, StampsTheLine) {
  AppState state = fresh_state();
  push_log_line(state, "Stopped.");
  ASSERT_EQ(state.log.size(), 2u);
  EXPECT_TRUE(is_stamped(state.log.back(), "Stopped.")) << state.log.back();
}

TEST(PushLogLine, KeepsAtMost600LinesDroppingTheOldest) {
  AppState state = fresh_state();
  // The Ready line plus 599 pushed lines fill the log to exactly 600 without dropping anything.
  for (int i = 1; i <= 599; ++i)
    push_log_line(state, "line " + std::to_string(i));
  ASSERT_EQ(state.log.size(), 600u);
  EXPECT_EQ(state.log.front(), std::string(READY_LINE));
  EXPECT_TRUE(is_stamped(state.log.back(), "line 599"));

  push_log_line(state, "line 600");
  ASSERT_EQ(state.log.size(), 600u);
  EXPECT_TRUE(is_stamped(state.log.front(), "line 1")) << state.log.front();
  EXPECT_TRUE(is_stamped(state.log.back(), "line 600"));

  push_log_line(state, "line 601");
  ASSERT_EQ(state.log.size(), 600u);
  EXPECT_TRUE(is_stamped(state.log.front(), "line 2")) << state.log.front();
  for (std::size_t i = 0; i < state.log.size(); ++i)
    ASSERT_TRUE(is_stamped(state.log[i], "line " + std::to_string(i + 2))) << i;
}

// The line colours of the log, by keyword rule.
const gui::Rgb GREEN{90, 210, 110}, RED{210, 90, 90}, YELLOW{255, 215, 70}, GREY{175, 175, 175};

TEST(ChooseLogColour, FirstMatchingRuleInOrderCaseSensitive) {
  struct Case {
    std::string line;
    gui::Rgb colour;
  };
  // Lines are checked both with and without a stamp, and a line that matches no rule, the empty
  // string included, is grey.
  const Case cases[] = {
      {"[10:00:00] \u2713 MDNS FROM VANTORO FOUND: vantoro_test-1._googlecast._tcp.local", GREEN},
      {"[10:00:00] HTTP OK: https://h  version=1  (3ms)", GREEN},
      {"[10:00:00] Found it", GREEN},
      {"[10:00:00] HTTP Error: https://h  boom", RED},
      {"[10:00:00] Gone: x", RED},
      {"[10:00:00] mDNS socket error: No such device (os error 19)", RED},
      {"[10:00:00] THIS IS US", YELLOW},
      {"[10:00:00] \u2192 Query sent: _googlecast._tcp.local.  (class=10, txn_id=0x4C4B)", GREY},
      {"[10:00:00] Browsing _googlecast._tcp.local. on All interfaces  (class=10, txn_id=0x4C4B)", GREY},
      {"[10:00:00] Stopped.", GREY},
      {std::string(READY_LINE), GREY},
      {"", GREY},
      // Precedence: the earlier rule wins.
      {"HTTP OK but an error too", GREEN},
      {"Found and Gone", GREEN},
      {"Error: THIS IS US", RED},
      // Letter case counts.
      {"ERROR in capitals", GREY},
      {"found in small letters", GREY},
      {"gone", GREY},
      {"http ok", GREY},
      {"this is us", GREY},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(choose_log_colour(c.line), c.colour) << c.line;
  }
}

}  // namespace
}  // namespace lumisk::ui
