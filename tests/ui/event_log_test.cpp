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

TEST(ChooseLogColour, FirstMatchingRuleInOrderCaseSensitive) {
  struct Case {
    std::string line;
    gui::Rgb colour;
  };
  const Case cases[] = {
      {"[10:00:00] \u2713 MDNS FROM VANTORO FOUND: vantoro_test-1._googlecast._tcp.local", LOG_GREEN},
      {"[10:00:00] HTTP OK: https://h  version=1  (3ms)", LOG_GREEN},
      {"[10:00:00] Found it", LOG_GREEN},
      {"[10:00:00] HTTP Error: https://h  boom", LOG_RED},
      {"[10:00:00] Gone: x", LOG_RED},
      {"[10:00:00] mDNS socket error: No such device (os error 19)", LOG_RED},
      {"[10:00:00] THIS IS US", LOG_YELLOW},
      {"[10:00:00] \u2192 Query sent: _googlecast._tcp.local.  (class=10, txn_id=0x4C4B)", LOG_GREY},
      {"[10:00:00] Browsing _googlecast._tcp.local. on All interfaces  (class=10, txn_id=0x4C4B)", LOG_GREY},
      {"[10:00:00] Stopped.", LOG_GREY},
      {std::string(READY_LINE), LOG_GREY},
      {"", LOG_GREY},
      // Precedence: the earlier rule wins.
      {"HTTP OK but an error too", LOG_GREEN},
      {"Found and Gone", LOG_GREEN},
      {"Error: THIS IS US", LOG_RED},
      // Letter case counts.
      {"ERROR in capitals", LOG_GREY},
      {"found in small letters", LOG_GREY},
      {"gone", LOG_GREY},
      {"http ok", LOG_GREY},
      {"this is us", LOG_GREY},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(choose_log_colour(c.line), c.colour) << c.line;
  }
}

}  // namespace
}  // namespace lumisk::ui
