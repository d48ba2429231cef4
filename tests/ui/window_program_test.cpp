// The real program under Xvfb in a network namespace of its own, beside the
// fake test device: its window, its icon, and a scan started and stopped with
// the mouse. Screenshots are kept in the build folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/damage_watch.hpp"
#include "fixtures/headless.hpp"
#include "ui/frame.hpp"
#include "ui/start_up.hpp"
#include "ui/toolbar.hpp"
#include "window_support.hpp"

namespace lumisk::window_test {
namespace {

using namespace std::chrono_literals;

std::string artefact_dir() {
  std::string dir = std::string(LUMISK_BINARY_DIR) + "/window_test";
  std::filesystem::create_directories(dir);
  return dir;
}

long long now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Watches the frames that `window` presents from now on; fails the test when it cannot.
std::unique_ptr<lumisk::testing::DamageWatch> watch_presents(const std::string& display,
                                                             unsigned long window) {
  std::string error;
  auto watch = std::make_unique<lumisk::testing::DamageWatch>(display, window, error);
  EXPECT_TRUE(error.empty()) << error;
  return watch;
}

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++n;
  return n;
}

// Where the window shows the left part of the Start/Stop button: the same
// layout drawn headless at the window's size.
gui::Vec2 start_button_point() {
  gui::HeadlessHarness h;
  ui::AppState state = ui::create_app_state(0, 1, err(std::string("none")));
  auto items = h.frame([&](gui::Frame& f) { ui::update_frame(state, f); });
  const gui::DrawnItem* start = gui::find_item(items, gui::ItemKind::Button, ui::START_TEXT);
  EXPECT_NE(start, nullptr);
  if (!start) return {};
  // "  Stop  " is narrower; both begin at the same place.
  return {start->pos.x + 12.0f, start->pos.y + start->extent.y / 2};
}

void screenshot(const std::string& display, const std::string& name) {
  std::string path = artefact_dir() + "/" + name + ".png";
  int status = 0;
  run("DISPLAY=" + display + " import -window root " + path + " 2>&1", &status);
  EXPECT_EQ(status, 0) << "screenshot " << path;
}

class WindowProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = artefact_dir() + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::create_directories(dir_);
    display_.emplace(dir_);
  }

  std::unique_ptr<Child> start_program() {
    return std::make_unique<Child>(
        std::vector<std::string>{LUMISK_PROGRAM},
        std::vector<std::string>{"DISPLAY=" + display_->name(), "LIBGL_ALWAYS_SOFTWARE=1", "WAYLAND_DISPLAY",
                                 // The GL driver's own allocations outlive
                                 // it; our code's leaks are the headless
                                 // tests' to find.
                                 "LSAN_OPTIONS=detect_leaks=0"},
        dir_ + "/lumisk.out", dir_ + "/lumisk.err");
  }

  // The program's top-level window, once it is mapped.
  unsigned long find_window() {
    const unsigned long window = find_program_window(display_->name(), 20s);
    EXPECT_NE(window, 0u) << "no window titled Lumisk";
    return window;
  }

  // Waits until the window shows its first frame (text is light, the
  // background dark), so that input reaches a drawn layout.
  bool wait_for_first_frame(unsigned long window) {
    return wait_until(
        [&] {
          std::string brightest =
              run("DISPLAY=" + display_->name() + " import -window " + std::to_string(window) +
                  " -colorspace gray -format '%[fx:maxima]' info: 2>/dev/null");
          return !brightest.empty() && std::stod(brightest) > 0.5;
        },
        30s);
  }

  std::string xprop(unsigned long window, const std::string& property) {
    return run("DISPLAY=" + display_->name() + " xprop -id " + std::to_string(window) + " " + property);
  }

  void click(unsigned long window, gui::Vec2 at) {
    std::string base = "DISPLAY=" + display_->name() + " xdotool ";
    std::string where = std::to_string(static_cast<int>(at.x)) + " " + std::to_string(static_cast<int>(at.y));
    int status = 0;
    run(base + "mousemove --window " + std::to_string(window) + " " + where, &status);
    ASSERT_EQ(status, 0);
    std::this_thread::sleep_for(300ms);  // hovered for a frame or more
    run(base + "click 1", &status);
    ASSERT_EQ(status, 0);
  }

  std::string dir_;
  std::optional<VirtualDisplay> display_;
};

TEST_F(WindowProgram, OpensItsWindowAndScansWhileStartedWithTheMouse) {
  Child device({FAKE_MDNS_DEVICE, "vantoro_test-window"}, {}, dir_ + "/device.out", dir_ + "/device.err");
  ASSERT_TRUE(wait_until([&] { return device.output().find("listening") != std::string::npos; }, 5s))
      << device.errors();
  gui::Vec2 button = start_button_point();

  auto program = start_program();
  unsigned long window = find_window();
  ASSERT_NE(window, 0u) << program->errors();

  EXPECT_NE(xprop(window, "WM_NAME").find("\"Lumisk\""), std::string::npos);
  std::string geometry = run("DISPLAY=" + display_->name() + " xwininfo -id " + std::to_string(window));
  EXPECT_NE(geometry.find("Width: 980"), std::string::npos) << geometry;
  EXPECT_NE(geometry.find("Height: 740"), std::string::npos) << geometry;
  std::string hints = xprop(window, "WM_NORMAL_HINTS");
  EXPECT_NE(hints.find("minimum size: 640 by 480"), std::string::npos) << hints;
  std::string icon = xprop(window, "_NET_WM_ICON");
  EXPECT_NE(icon.find("Icon (16 x 16)"), std::string::npos) << icon.substr(0, 300);

  ASSERT_TRUE(wait_for_first_frame(window)) << program->errors();
  std::this_thread::sleep_for(500ms);  // a few frames drawn
  screenshot(display_->name(), "idle");
  EXPECT_EQ(count_of(device.output(), "query "), 0u) << "a query before Start";

  click(window, button);
  ASSERT_TRUE(wait_until([&] { return count_of(device.output(), "query 40 bytes ") >= 1; }, 3s))
      << device.output() << program->errors();
  auto first = std::chrono::steady_clock::now();
  // The whole query, byte for byte: identifier 4C4B, one PTR question of class 10.
  EXPECT_NE(device.output().find("query 40 bytes 4c4b000000010000000000000b5f676f6f676c6563617374045f746370"
                                 "056c6f63616c00000c000a"),
            std::string::npos)
      << device.output();
  std::this_thread::sleep_for(500ms);
  screenshot(display_->name(), "scanning");
  auto presents = watch_presents(display_->name(), window);
  ASSERT_TRUE(wait_until([&] { return count_of(device.output(), "query 40 bytes ") >= 2; }, 7s))
      << device.output();
  auto interval = std::chrono::steady_clock::now() - first;
  EXPECT_GT(interval, 4500ms);
  EXPECT_LT(interval, 6000ms);
  // Without input, the repeated query's log line and the device's answer (a
  // log line and the RX flash) reach the screen: the window presents them.
  long long heard = now_ms();
  EXPECT_TRUE(wait_until([&] { return !presents->frames_between(heard - 200, now_ms() + 1000).empty(); }, 2s))
      << "nothing was presented after the repeated query";

  click(window, button);
  std::this_thread::sleep_for(500ms);
  std::size_t at_stop = count_of(device.output(), "query ");
  screenshot(display_->name(), "stopped");
  std::this_thread::sleep_for(6s);
  EXPECT_EQ(count_of(device.output(), "query "), at_stop) << "queries went on after Stop";

  ASSERT_TRUE(request_close(display_->name(), window));
  auto status = program->wait_for_exit(5s);
  ASSERT_TRUE(status) << "the program did not end when its window was closed";
  EXPECT_EQ(*status, 0) << program->errors();
}

TEST_F(WindowProgram, IdleWindowCostsLittle) {
  auto program = start_program();
  unsigned long window = find_window();
  ASSERT_NE(window, 0u) << program->errors();
  ASSERT_TRUE(wait_for_first_frame(window)) << program->errors();
  std::this_thread::sleep_for(1s);
  auto presents = watch_presents(display_->name(), window);
  long long from = now_ms();
  double before = cpu_seconds(program->pid());
  auto begin = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(10s);
  double used = cpu_seconds(program->pid()) - before;
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  double percent = 100.0 * used / wall;
  std::printf("idle window: %.2f s CPU in %.2f s = %.1f %% of one core\n", used, wall, percent);
  RecordProperty("idle_cpu_percent", std::to_string(percent));
  // The window still updates every 80 ms, but an unchanged frame is not presented again.
  EXPECT_TRUE(presents->frames_between(from, now_ms()).empty()) << "an idle window presented frames";
  // A frame every 80 ms with software rendering; a loop that never waits
  // would take a whole core or more.
  EXPECT_LT(percent, 75.0);
  ASSERT_TRUE(request_close(display_->name(), window));
  EXPECT_EQ(program->wait_for_exit(5s), std::optional<int>(0));
}

// Where things stand in the smallest window: the same layout drawn headless.
struct SmallestLayout {
  gui::Vec2 start;
  int help_top = 0, help_bottom = 0;  // the help panel's strip, the window's whole width
  int instance_left = 0, row_top = 0, row_bottom = 0;
};

SmallestLayout smallest_layout() {
  gui::HeadlessHarness h({.display_size = {640, 480}});
  ui::AppState state = ui::create_app_state(0, 1, err(std::string("none")));
  std::vector<gui::DrawnItem> items;
  for (int i = 0; i < 3; ++i)
    items = h.frame([&](gui::Frame& f) { ui::update_frame(state, f); });
  SmallestLayout l;
  const gui::DrawnItem* start = gui::find_item(items, gui::ItemKind::Button, ui::START_TEXT);
  const gui::DrawnItem* help = gui::find_item(items, gui::ItemKind::PanelBegin, "help_panel");
  const gui::DrawnItem* instance = gui::find_item_containing(items, gui::ItemKind::Label, "(lumisk-");
  if (!start || !help || !instance) {
    ADD_FAILURE() << "layout not found: " << gui::describe(items);
    return l;
  }
  l.start = {start->pos.x + 12.0f, start->pos.y + start->extent.y / 2};
  l.help_top = int(help->pos.y) + 1;
  l.help_bottom = int(help->pos.y + help->extent.y) - 1;
  l.instance_left = int(instance->pos.x);
  l.row_top = int(start->pos.y);
  l.row_bottom = int(start->pos.y + start->extent.y);
  return l;
}

struct Shot {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  const unsigned char* at(int x, int y) const { return &rgb[(std::size_t(y) * width + x) * 3]; }
};

Shot read_shot(const std::string& display, const std::string& path, int width, int height) {
  run("DISPLAY=" + display + " import -window root -crop " + std::to_string(width) + "x" +
      std::to_string(height) + "+0+0 +repage -depth 8 rgb:" + path);
  Shot shot{width, height, {}};
  std::ifstream in(path, std::ios::binary);
  shot.rgb.assign(std::istreambuf_iterator<char>(in), {});
  EXPECT_EQ(shot.rgb.size(), std::size_t(width) * height * 3) << path;
  shot.rgb.resize(std::size_t(width) * height * 3);
  return shot;
}

// In the smallest window the help panel, as wide as its widest row, leaves
// the central panel no room: nothing of the central panel may show through
// it (its device placeholder changes when a scan starts, the help panel does
// not), and the device count at the toolbar's right end stops at the texts
// left of it instead of being drawn over them.
TEST_F(WindowProgram, AtTheSmallestSizeNothingIsDrawnOverAnything) {
  const SmallestLayout layout = smallest_layout();
  auto program = start_program();
  unsigned long window = find_window();
  ASSERT_NE(window, 0u) << program->errors();
  ASSERT_TRUE(wait_for_first_frame(window)) << program->errors();
  int status = 0;
  run("DISPLAY=" + display_->name() + " xdotool windowsize " + std::to_string(window) + " 640 480", &status);
  ASSERT_EQ(status, 0);
  run("DISPLAY=" + display_->name() + " xdotool windowmove " + std::to_string(window) + " 0 0");
  std::this_thread::sleep_for(1500ms);
  std::string geometry = run("DISPLAY=" + display_->name() + " xwininfo -id " + std::to_string(window));
  ASSERT_NE(geometry.find("Width: 640"), std::string::npos) << geometry;
  ASSERT_NE(geometry.find("Height: 480"), std::string::npos) << geometry;

  const Shot idle = read_shot(display_->name(), dir_ + "/idle.rgb", 640, 480);
  screenshot(display_->name(), "smallest_idle");
  click(window, layout.start);
  std::this_thread::sleep_for(800ms);
  const Shot scanning = read_shot(display_->name(), dir_ + "/scanning.rgb", 640, 480);
  screenshot(display_->name(), "smallest_scanning");

  int changed = 0;
  for (int y = layout.help_top; y < layout.help_bottom; ++y)
    for (int x = 0; x < 640; ++x)
      if (std::memcmp(idle.at(x, y), scanning.at(x, y), 3) != 0) ++changed;
  EXPECT_EQ(changed, 0) << "pixels of the help panel changed with the central panel beneath it";

  // The count is the only text of its grey, (160, 160, 160), right of "Our ID:".
  for (const Shot* shot : {&idle, &scanning}) {
    int grey = 0;
    for (int y = layout.row_top; y < layout.row_bottom; ++y)
      for (int x = layout.instance_left; x < 640; ++x) {
        const unsigned char* p = shot->at(x, y);
        if (std::abs(p[0] - 160) < 25 && std::abs(p[1] - 160) < 25 && std::abs(p[2] - 160) < 25) ++grey;
      }
    EXPECT_EQ(grey, 0) << "the device count drawn over the texts left of it ("
                       << (shot == &idle ? "idle" : "scanning") << ")";
  }
  click(window, layout.start);  // Stop
  ASSERT_TRUE(request_close(display_->name(), window));
  EXPECT_EQ(program->wait_for_exit(5s), std::optional<int>(0));
}

TEST(WindowProgramWithoutDisplay, SaysErrorAndEndsWithStatus1) {
  std::string dir = artefact_dir();
  Child program({LUMISK_PROGRAM},
                {"DISPLAY", "WAYLAND_DISPLAY",
                 // The GL driver's own allocations outlive
                 // it; our code's leaks are the headless
                 // tests' to find.
                 "LSAN_OPTIONS=detect_leaks=0"},
                dir + "/nodisplay.out", dir + "/nodisplay.err");
  auto status = program.wait_for_exit(10s);
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, 1);
  std::string errors = program.errors();
  EXPECT_EQ(errors.rfind("Error: ", 0), 0u) << errors;
  EXPECT_EQ(errors.back(), '\n');
}

}  // namespace
}  // namespace lumisk::window_test
