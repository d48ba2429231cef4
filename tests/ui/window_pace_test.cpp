// The real program under Xvfb, meeting the longest texts a peer can make it
// show, while its frames are watched through the X server's damage reports
// and its memory through /proc: replies of 2 and 10 MiB judged bad, and a
// flood of replies to its scan that name instances of 255 bytes. These
// measure time, so they run alone.
#include "window_check_fixture.hpp"

namespace lumisk::window_test {
namespace {

using WindowPace = WindowCheck;

// What a peer can make the program show: replies judged bad whose compact text
// the row and the log line show whole. The window stays, keeps its pace while
// both are on screen (a third check keeps the spinner turning, so every frame
// is a new one), and its memory settles.
TEST_F(WindowPace, LongRepliesAreShownWhileTheWindowKeepsItsPace) {
  StatusServer two_mib, ten_mib, stalled;
  two_mib.set_body(reply_without_result(2 * 1024 * 1024));
  ten_mib.set_body(reply_without_result(10 * 1024 * 1024));
  auto program = start_program();
  ASSERT_NE(window_, 0u);

  // Check is enabled again once the result is in: it has reached the row and the log.
  auto result_shown = [&](const std::string& name) {
    return wait_until([&] { return near(button_pixel(screenshot(name)), CHECK_FILL, 8); }, 20s);
  };
  check_url(two_mib.base_url());
  ASSERT_EQ(two_mib.wait_for_requests(1, 5s).size(), 1u) << program->errors();
  EXPECT_TRUE(result_shown("1_two_mib")) << "the check never ended";
  // The row's status line, the compact text of the reply, in the error colour.
  const auto list = pixels(screenshot("1_two_mib"), layout_.results_x, layout_.results_y, layout_.results_w,
                           layout_.results_h);
  EXPECT_GT(std::count_if(list.begin(), list.end(),
                          [](const Pixel& p) {
                            return near(p, {220, 100, 100}, 30);
                          }),
            1000)
      << "no status line of the bad reply in the list";
  ASSERT_FALSE(program->wait_for_exit(0ms)) << "the program ended: " << program->errors().substr(0, 2000);

  check_url(ten_mib.base_url());
  ASSERT_EQ(ten_mib.wait_for_requests(1, 5s).size(), 1u) << program->errors();
  EXPECT_TRUE(result_shown("2_ten_mib")) << "the check never ended";
  ASSERT_FALSE(program->wait_for_exit(0ms)) << "the program ended: " << program->errors().substr(0, 2000);

  stalled.hold();
  check_url(stalled.base_url());
  ASSERT_EQ(stalled.wait_for_requests(1, 5s).size(), 1u);
  std::string watch_error;
  lumisk::testing::DamageWatch presents(display_->name(), window_, watch_error);
  ASSERT_TRUE(watch_error.empty()) << watch_error;
  std::this_thread::sleep_for(1s);
  const auto from = std::chrono::steady_clock::now();
  std::vector<long> resident;
  for (int i = 0; i < 16; ++i) {
    resident.push_back(resident_kib(program->pid()));
    std::this_thread::sleep_for(250ms);
  }
  const auto to = std::chrono::steady_clock::now();
  const FrameCadence cadence = cadence_between(presents, from, to);
  std::printf(
      "with 2 and 10 MiB replies shown: %zu frames in %lld ms, median gap %lld ms, longest %lld ms\n",
      cadence.frames,
      static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count()),
      static_cast<long long>(cadence.median_gap.count()),
      static_cast<long long>(cadence.longest_gap.count()));
  EXPECT_LE(cadence.median_gap, 100ms) << "frames no longer come every 80 ms";
  EXPECT_LE(cadence.longest_gap, 400ms);
  const long first_half = *std::max_element(resident.begin(), resident.begin() + 8);
  const long second_half = *std::max_element(resident.begin() + 8, resident.end());
  std::printf("resident memory: %ld KiB, then %ld KiB\n", first_half, second_half);
  EXPECT_LE(second_half, first_half + 8 * 1024) << "memory keeps growing";
  screenshot("3_spinner_beside_long_rows");

  stalled.release();
  close_window(*program);
}

// Any host of the network can send replies to the scan's query: here, as fast
// as it can for ten seconds, each naming two matching instances of 255 bytes
// (the longest name a reply can hold), so that the log is always full of the
// longest lines it can hold. A check kept under way keeps the spinner turning,
// so that every frame is a new one.
TEST_F(WindowPace, AFloodOfLongNamesLeavesTheWindowRunningAtItsPace) {
  const std::string tail =
      "." + std::string(63, 'l') + "." + std::string(63, 'o') + "." + std::string(37, 'n');
  const std::string first = "vantoro_test-" + std::string(50, 'f') + tail + "g";
  const std::string second = "vantoro_test-" + std::string(50, 's') + tail + "h";
  Child device({FAKE_MDNS_DEVICE, "--flood", "10", first, second}, {}, dir_ + "/device.out",
               dir_ + "/device.err");
  ASSERT_TRUE(wait_until([&] { return device.output().find("listening") != std::string::npos; }, 5s))
      << device.errors();
  StatusServer stalled;
  stalled.hold();
  auto program = start_program();
  ASSERT_NE(window_, 0u);
  click(layout_.field);
  std::this_thread::sleep_for(200ms);
  x("type --delay 40 '" + stalled.base_url() + "'");
  std::string watch_error;
  lumisk::testing::DamageWatch presents(display_->name(), window_, watch_error);
  ASSERT_TRUE(watch_error.empty()) << watch_error;

  click(layout_.start);
  ASSERT_TRUE(wait_until([&] { return device.output().find("query ") != std::string::npos; }, 5s))
      << device.output() << program->errors();
  // The check, within its limit of 8 seconds, spans the measured time.
  click(layout_.field);
  press("Return");
  ASSERT_EQ(stalled.wait_for_requests(1, 5s).size(), 1u);
  std::this_thread::sleep_for(500ms);
  const auto from = std::chrono::steady_clock::now();
  std::vector<long> resident;
  for (int i = 0; i < 12; ++i) {
    resident.push_back(resident_kib(program->pid()));
    std::this_thread::sleep_for(500ms);
  }
  const auto to = std::chrono::steady_clock::now();
  screenshot("1_flooded");
  ASSERT_TRUE(wait_until([&] { return device.output().find("flood over") != std::string::npos; }, 10s))
      << device.output().substr(0, 2000);
  const std::string over = device.output().substr(device.output().find("flood over"));
  std::printf("%s", over.c_str());
  EXPECT_GT(std::stoul(over.substr(11)), 10'000u) << "the flood was not one";

  ASSERT_FALSE(program->wait_for_exit(0ms)) << "the program ended: " << program->errors().substr(0, 2000);
  const FrameCadence cadence = cadence_between(presents, from, to);
  std::printf(
      "during the flood: %zu frames in %lld ms, median gap %lld ms, longest %lld ms\n", cadence.frames,
      static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count()),
      static_cast<long long>(cadence.median_gap.count()),
      static_cast<long long>(cadence.longest_gap.count()));
  EXPECT_LE(cadence.median_gap, 100ms) << "frames no longer come every 80 ms";
  EXPECT_LE(cadence.longest_gap, 400ms);
  const long first_half = *std::max_element(resident.begin(), resident.begin() + 6);
  const long second_half = *std::max_element(resident.begin() + 6, resident.end());
  std::printf("resident memory during the flood: %ld KiB, then %ld KiB\n", first_half, second_half);
  EXPECT_LE(second_half, first_half + 8 * 1024) << "memory keeps growing";
  // The log shows the found lines, in their colour.
  const std::string shot = screenshot("2_after_the_flood");
  const auto log = pixels(shot, 0, layout_.results_y + layout_.results_h + 30, WIDTH, 80);
  EXPECT_GT(std::count_if(log.begin(), log.end(),
                          [](const Pixel& p) {
                            return near(p, {90, 210, 110}, 30);
                          }),
            200)
      << "no found lines in the log";

  click(layout_.start);  // Stop
  stalled.release();
  close_window(*program);
}

}  // namespace
}  // namespace lumisk::window_test
