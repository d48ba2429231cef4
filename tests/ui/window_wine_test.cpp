// lumisk.exe under wine and Xvfb in a network namespace of its own, driven
// from Linux beside the fake test device and a status server on 127.0.0.1:
// its window, a scan started with the mouse, a check typed into the URL
// field, the end when the window is closed. The Windows build's tests
// run this (tests/ui/CMakeLists.txt) with LUMISK_EXE, LUMISK_WINE_RUN and
// LUMISK_WINE_PREFIX set. Screenshots are kept beside the Linux window tests'.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "window_check_fixture.hpp"

namespace lumisk::window_test {
namespace {

std::string setting(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') {
    ADD_FAILURE() << name << " is not set: run this from the Windows build's tests";
    return {};
  }
  return value;
}

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++n;
  return n;
}

// The Linux window tests' display, layout and input, with lumisk.exe in the
// place of the Linux program.
class WindowUnderWine : public WindowCheck {
 protected:
  std::unique_ptr<Child> start_exe() {
    return std::make_unique<Child>(
        std::vector<std::string>{setting("LUMISK_WINE_RUN"), setting("LUMISK_WINE_PREFIX"),
                                 setting("LUMISK_EXE")},
        std::vector<std::string>{"DISPLAY=" + display_->name(), "LIBGL_ALWAYS_SOFTWARE=1", "WAYLAND_DISPLAY"},
        dir_ + "/lumisk.out", dir_ + "/lumisk.err");
  }

  // The program's top-level window, once it is mapped: wine's first start in
  // a fresh prefix takes a while.
  unsigned long find_window() {
    window_ = find_program_window(display_->name(), 60s);
    return window_;
  }
};

TEST_F(WindowUnderWine, OpensScansAndChecksAndClosesWithStatus0) {
  const Layout& at = layout_;
  StatusServer server;
  Child device({FAKE_MDNS_DEVICE, "vantoro_test-wine"}, {}, dir_ + "/device.out", dir_ + "/device.err");
  ASSERT_TRUE(wait_until([&] { return device.output().find("listening") != std::string::npos; }, 5s))
      << device.errors();

  auto program = start_exe();
  const unsigned long window = find_window();
  ASSERT_NE(window, 0u) << "no window titled Lumisk: " << program->errors();
  const std::string id = std::to_string(window);
  EXPECT_NE(run("DISPLAY=" + display_->name() + " xprop -id " + id + " WM_NAME").find("\"Lumisk\""),
            std::string::npos);
  const std::string geometry = run("DISPLAY=" + display_->name() + " xwininfo -id " + id);
  EXPECT_NE(geometry.find("Width: 980"), std::string::npos) << geometry;
  EXPECT_NE(geometry.find("Height: 740"), std::string::npos) << geometry;
  const std::string icon = run("DISPLAY=" + display_->name() + " xprop -id " + id + " _NET_WM_ICON");
  EXPECT_NE(icon.find("Icon (16 x 16)"), std::string::npos) << icon.substr(0, 300);

  int status = 0;
  x("windowsize " + id + " " + std::to_string(WIDTH) + " " + std::to_string(HEIGHT), &status);
  ASSERT_EQ(status, 0);
  x("windowmove " + id + " 0 0");
  ASSERT_TRUE(wait_until([&] { return near(button_pixel(screenshot("1_idle")), CHECK_FILL, 8); }, 30s))
      << "the window never showed its layout at " << WIDTH << "x" << HEIGHT << ": " << program->errors();
  EXPECT_EQ(count_of(device.output(), "query "), 0u) << "a query before Start";

  // Start: the whole query, byte for byte, identifier 4C4B, one PTR question of class 10.
  click(at.start);
  ASSERT_TRUE(wait_until([&] { return count_of(device.output(), "query 40 bytes ") >= 1; }, 5s))
      << device.output() << program->errors();
  EXPECT_NE(device.output().find("query 40 bytes 4c4b000000010000000000000b5f676f6f676c6563617374045f746370"
                                 "056c6f63616c00000c000a"),
            std::string::npos)
      << device.output();
  screenshot("2_scanning");

  // A check typed into the URL field and started with Return reaches the
  // server, and its row shows the Ok glyph. Keys are held as a user holds
  // them: a press and release within one frame would never be seen.
  click(at.field);
  std::this_thread::sleep_for(200ms);
  press("ctrl+a");
  press("BackSpace");
  x("type --delay 40 '" + server.base_url() + "'");
  std::this_thread::sleep_for(200ms);
  press("Return");
  ASSERT_EQ(server.wait_for_requests(1, 10s), std::vector<std::string>{"GET /status HTTP/1.1"})
      << program->errors();
  ASSERT_TRUE(wait_for_rows(OK, 1, 10s, "3_checked")) << "no Ok row appeared";

  ASSERT_TRUE(request_close(display_->name(), window));
  auto exit_status = program->wait_for_exit(10s);
  ASSERT_TRUE(exit_status) << "the program did not end when its window was closed";
  EXPECT_EQ(*exit_status, 0) << program->errors();
}

// Without an X server wine cannot make the program's window: the shell's
// error on the console and status 1.
TEST(WindowUnderWineWithoutDisplay, SaysErrorAndEndsWithStatus1) {
  const std::string dir = artefact_dir();
  Child program({setting("LUMISK_WINE_RUN"), setting("LUMISK_WINE_PREFIX"), setting("LUMISK_EXE")},
                {"DISPLAY", "WAYLAND_DISPLAY"}, dir + "/nodisplay.out", dir + "/nodisplay.err");
  auto status = program.wait_for_exit(60s);
  ASSERT_TRUE(status) << "the program did not end";
  EXPECT_EQ(*status, 1);
  const std::string errors = program.errors();
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors.rfind("Error: ", 0), 0u) << errors;
  EXPECT_EQ(errors.back(), '\n') << errors;
}

}  // namespace
}  // namespace lumisk::window_test
