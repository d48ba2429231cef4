// The real program under Xvfb in a network namespace of its own: a status
// check typed into the URL field and started with Return, against servers on
// 127.0.0.1 in the same namespace; judged from the server's side and from the
// window's pixels. Screenshots are kept in the build folder.
#include "window_check_fixture.hpp"

namespace lumisk::window_test {
namespace {

TEST_F(WindowCheck, ReturnInTheUrlFieldChecksAndTheRowsShowEachStatus) {
  StatusServer server, bad_server;
  bad_server.set_body(R"({"result":"no"})");
  Child device({FAKE_MDNS_DEVICE, "vantoro_test-window"}, {}, dir_ + "/device.out", dir_ + "/device.err");
  ASSERT_TRUE(wait_until([&] { return device.output().find("listening") != std::string::npos; }, 5s))
      << device.errors();

  auto started = start_program();
  ASSERT_NE(window_, 0u);
  Child& program = *started;

  // A scan fills the log while the checks run.
  click(layout_.start);
  ASSERT_TRUE(wait_until([&] { return device.output().find("query ") != std::string::npos; }, 5s))
      << device.output() << program.errors();
  std::this_thread::sleep_for(1500ms);
  screenshot("2_scanning_log");

  // 1. The server stalls: the check stays under way, Check is disabled.
  server.hold();
  check_url(server.base_url());
  ASSERT_EQ(server.wait_for_requests(1, 5s), std::vector<std::string>{"GET /status HTTP/1.1"})
      << program.errors();
  std::this_thread::sleep_for(500ms);
  std::string checking = screenshot("3_checking");
  Pixel disabled = button_pixel(checking);
  EXPECT_FALSE(near(disabled, CHECK_FILL, 8)) << "Check still looks enabled while the server stalls";
  EXPECT_LT(disabled.b, CHECK_FILL.b) << "a disabled button is drawn fainter";
  int n = 0;
  mean_y_of(result_area(checking), CHECKING, 45, &n);
  EXPECT_GT(n, 1) << "no Checking glyph in the result list";

  // 2. The answer arrives: the row turns Ok and Check is enabled again.
  server.release();
  std::string ok_shot;
  ASSERT_TRUE(wait_until(
      [&] {
        ok_shot = screenshot("4_ok");
        int count = 0;
        mean_y_of(result_area(ok_shot), OK, 45, &count);
        return count > 1;
      },
      5s))
      << "no Ok row appeared";
  EXPECT_TRUE(near(button_pixel(ok_shot), CHECK_FILL, 8));

  // 3. A reply that is not ok, and 4. a port nobody listens on.
  check_url(bad_server.base_url());
  ASSERT_EQ(bad_server.wait_for_requests(1, 5s).size(), 1u);
  std::this_thread::sleep_for(800ms);
  check_url("http://127.0.0.1:" + std::to_string(ui::testing_support::refused_port()));
  std::string all;
  int ok_n = 0, bad_n = 0, error_n = 0;
  double ok_y = 0, bad_y = 0, error_y = 0;
  wait_until(
      [&] {
        all = screenshot("5_results");
        auto area = result_area(all);
        ok_y = mean_y_of(area, OK, 45, &ok_n);
        bad_y = mean_y_of(area, BAD, 45, &bad_n);
        error_y = mean_y_of(area, ERROR, 45, &error_n);
        return ok_n > 1 && bad_n > 1 && error_n > 1;
      },
      5s);
  EXPECT_GT(ok_n, 1);
  EXPECT_GT(bad_n, 1);
  EXPECT_GT(error_n, 1);
  // In the order checked, the first at the top.
  EXPECT_LT(ok_y, bad_y);
  EXPECT_LT(bad_y, error_y);
  EXPECT_EQ(server.requests().size(), 1u);

  ASSERT_TRUE(request_close(display_->name(), window_));
  auto exit_status = program.wait_for_exit(5s);
  ASSERT_TRUE(exit_status);
  EXPECT_EQ(*exit_status, 0) << program.errors();
}

TEST_F(WindowCheck, InstantTapsOfReturnEachStartACheck) {
  StatusServer server;
  auto program = start_program();
  ASSERT_NE(window_, 0u);
  click(layout_.field);
  std::this_thread::sleep_for(200ms);
  x("type --delay 40 '" + server.base_url() + "'");
  std::this_thread::sleep_for(300ms);
  int started = 0;
  for (int tap_number = 1; tap_number <= 20; ++tap_number) {
    if (tap_number > 1) click(layout_.field);  // Return took the focus from the field
    std::this_thread::sleep_for(200ms);
    tap("Return");
    if (server.wait_for_requests(static_cast<std::size_t>(tap_number), 3s).size() !=
        static_cast<std::size_t>(tap_number))
      break;
    started = tap_number;
    // Return counts only while no check is under way: wait for its result.
    ASSERT_TRUE(wait_until([&] { return near(button_pixel(screenshot("tap")), CHECK_FILL, 8); }, 10s));
  }
  EXPECT_EQ(started, 20) << "a tap of Return was lost";
  close_window(*program);
}

TEST_F(WindowCheck, CtrlAThenTypingReplacesTheFieldAndEditingKeysKeepTheirOrder) {
  StatusServer first, second, third;
  auto program = start_program();
  ASSERT_NE(window_, 0u);
  // Return counts only while no check is under way: each waits for the result before it.
  auto result_in = [&] {
    return wait_until([&] { return near(button_pixel(screenshot("result")), CHECK_FILL, 8); }, 10s);
  };
  check_url(first.base_url());
  ASSERT_EQ(first.wait_for_requests(1, 5s).size(), 1u);
  ASSERT_TRUE(result_in());

  // Everything typed replaces what the field held.
  click(layout_.field);
  std::this_thread::sleep_for(200ms);
  tap("ctrl+a");
  type_at_once(second.base_url());
  tap("Return");
  EXPECT_EQ(second.wait_for_requests(1, 5s).size(), 1u) << "the field did not hold the new address alone";
  EXPECT_EQ(first.requests().size(), 1u);
  ASSERT_TRUE(result_in());

  // A slip mended on the way: a digit too many taken back, the scheme put in
  // front, a slash at the end; the keys act where they stand among the
  // characters.
  click(layout_.field);
  std::this_thread::sleep_for(200ms);
  tap("ctrl+a");
  type_at_once("127.0.0.1:" + std::to_string(third.port()) + "9");
  tap("BackSpace Home");
  type_at_once("http://");
  tap("End");
  type_at_once("/");
  tap("Return");
  EXPECT_EQ(third.wait_for_requests(1, 5s), std::vector<std::string>{"GET /status HTTP/1.1"})
      << "the edited address was not http://127.0.0.1:" << third.port() << "/";
  screenshot("edited");
  close_window(*program);
}

}  // namespace
}  // namespace lumisk::window_test
