// lumisk.exe under wine and Xvfb in a network namespace of its own, driven
// from Linux beside the fake test device and a status server on 127.0.0.1:
// its window, a scan started with the mouse, a check typed into the URL
// field, the end when the window is closed. The Windows build's tests
// run this (tests/ui/CMakeLists.txt) with LUMISK_EXE, LUMISK_WINE_RUN,
// LUMISK_WINE_PREFIX and LUMISK_ARTEFACTS set. Screenshots are kept there.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/headless.hpp"
#include "ui/frame.hpp"
#include "ui/start_up.hpp"
#include "ui/status_server.hpp"
#include "ui/toolbar.hpp"
#include "window_support.hpp"

namespace lumisk::window_test {
namespace {

using namespace std::chrono_literals;
using gui::DrawnItem;
using gui::ItemKind;
using ui::testing_support::StatusServer;

// Wide enough that the central panel keeps the whole URL row beside the help
// panel, which grows to its widest row.
constexpr int WIDTH = 1700, HEIGHT = 900;
constexpr int GLYPH_COLUMN = 22;
const gui::Rgb CHECK_FILL{50, 100, 180};
const gui::Rgb OK_GLYPH{60, 210, 90};

std::string setting(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') {
    ADD_FAILURE() << name << " is not set: run this from the Windows build's tests";
    return {};
  }
  return value;
}

std::string artefact_dir() {
  std::string dir = setting("LUMISK_ARTEFACTS");
  if (dir.empty()) dir = std::filesystem::temp_directory_path() / "lumisk-window-wine-test";
  std::filesystem::create_directories(dir);
  return dir;
}

struct Pixel {
  int x, y, r, g, b;
};

std::vector<Pixel> pixels(const std::string& png, int x, int y, int w, int h) {
  std::string text = run("convert " + png + " -crop " + std::to_string(w) + "x" + std::to_string(h) + "+" +
                         std::to_string(x) + "+" + std::to_string(y) + " -depth 8 txt:- 2>/dev/null");
  std::vector<Pixel> out;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    Pixel p{};
    if (std::sscanf(line.c_str(), "%d,%d: (%d,%d,%d", &p.x, &p.y, &p.r, &p.g, &p.b) == 5) out.push_back(p);
  }
  return out;
}

bool near(const Pixel& p, gui::Rgb c, int tolerance) {
  return std::abs(p.r - c.r) <= tolerance && std::abs(p.g - c.g) <= tolerance &&
         std::abs(p.b - c.b) <= tolerance;
}

int count_near(const std::vector<Pixel>& area, gui::Rgb colour, int tolerance) {
  int n = 0;
  for (const Pixel& p : area)
    n += near(p, colour, tolerance) ? 1 : 0;
  return n;
}

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++n;
  return n;
}

// Where the window shows what the test needs: the same layout drawn headless.
struct Layout {
  gui::Vec2 start, field, button_fill;
  int results_x = 0, results_y = 0, results_h = 0;
};

Layout layout() {
  gui::HeadlessOptions options;
  options.display_size = {float(WIDTH), float(HEIGHT)};
  gui::HeadlessHarness h(options);
  ui::AppState state = ui::create_app_state(0, 1, err(std::string("none")));
  std::vector<DrawnItem> items;
  for (int i = 0; i < 3; ++i)
    items = h.frame([&](gui::Frame& f) { ui::update_frame(state, f); });
  Layout l;
  const DrawnItem* start = gui::find_item(items, ItemKind::Button, ui::START_TEXT);
  const DrawnItem* check = gui::find_item(items, ItemKind::Button, "Check");
  const auto fields = gui::items_of(items, ItemKind::TextField);
  const DrawnItem* expects = gui::find_item_containing(items, ItemKind::Label, "Expects: ");
  if (!start || !check || fields.empty() || !expects) {
    ADD_FAILURE() << "layout not found: " << gui::describe(items);
    return l;
  }
  const DrawnItem& field = fields.front();
  l.start = {start->pos.x + 12, start->pos.y + start->extent.y / 2};
  l.field = {field.pos.x + field.extent.x - 20, field.pos.y + field.extent.y / 2};
  l.button_fill = {check->pos.x + 3, check->pos.y + 3};
  float log_top = float(HEIGHT);
  for (const DrawnItem& p : gui::items_of(items, ItemKind::PanelBegin))
    if (p.text == "log_panel") log_top = p.pos.y;
  l.results_x = int(expects->pos.x);
  l.results_y = int(expects->pos.y + expects->extent.y);
  l.results_h = int(log_top - l.results_y - 2);
  return l;
}

class WindowUnderWine : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = artefact_dir() + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::create_directories(dir_);
    display_.emplace(dir_, "1800x1000x24");
  }

  std::unique_ptr<Child> start_exe() {
    return std::make_unique<Child>(
        std::vector<std::string>{setting("LUMISK_WINE_RUN"), setting("LUMISK_WINE_PREFIX"),
                                 setting("LUMISK_EXE")},
        std::vector<std::string>{"DISPLAY=" + display_->name(), "LIBGL_ALWAYS_SOFTWARE=1", "WAYLAND_DISPLAY"},
        dir_ + "/lumisk.out", dir_ + "/lumisk.err");
  }

  std::string x(const std::string& args, int* status = nullptr) {
    return run("DISPLAY=" + display_->name() + " xdotool " + args + " 2>&1", status);
  }

  // The program's top-level window, once it is mapped: wine's first start in
  // a fresh prefix takes a while.
  unsigned long find_window() {
    std::string id =
        run("DISPLAY=" + display_->name() +
            " timeout 60 xdotool search --sync --onlyvisible --name '^Lumisk$' 2>/dev/null | head -n1");
    while (!id.empty() && std::isspace(static_cast<unsigned char>(id.back())))
      id.pop_back();
    return id.empty() ? 0 : std::stoul(id);
  }

  void click(unsigned long window, gui::Vec2 at) {
    int status = 0;
    x("mousemove --window " + std::to_string(window) + " " + std::to_string(int(at.x)) + " " +
          std::to_string(int(at.y)),
      &status);
    ASSERT_EQ(status, 0);
    std::this_thread::sleep_for(300ms);  // hovered for a frame or more
    x("click 1", &status);
    ASSERT_EQ(status, 0);
  }

  void press(const std::string& key) {
    x("keydown " + key);
    std::this_thread::sleep_for(150ms);
    x("keyup " + key);
    std::this_thread::sleep_for(100ms);
  }

  std::string screenshot(const std::string& name) {
    std::string path = dir_ + "/" + name + ".png";
    int status = 0;
    run("DISPLAY=" + display_->name() + " import -window root " + path + " 2>&1", &status);
    EXPECT_EQ(status, 0) << "screenshot " << path;
    return path;
  }

  std::string dir_;
  std::optional<VirtualDisplay> display_;
};

TEST_F(WindowUnderWine, OpensScansAndChecksAndClosesWithStatus0) {
  const Layout at = layout();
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
  std::string shot;
  ASSERT_TRUE(wait_until(
      [&] {
        shot = screenshot("1_idle");
        auto fill = pixels(shot, int(at.button_fill.x), int(at.button_fill.y), 1, 1);
        return !fill.empty() && near(fill[0], CHECK_FILL, 8);
      },
      30s))
      << "the window never showed its layout at " << WIDTH << "x" << HEIGHT << ": " << program->errors();
  EXPECT_EQ(count_of(device.output(), "query "), 0u) << "a query before Start";

  // Start: the whole query, byte for byte, identifier 4C4B, one PTR question of class 10.
  click(window, at.start);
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
  click(window, at.field);
  std::this_thread::sleep_for(200ms);
  press("ctrl+a");
  press("BackSpace");
  x("type --delay 40 '" + server.base_url() + "'");
  std::this_thread::sleep_for(200ms);
  press("Return");
  ASSERT_EQ(server.wait_for_requests(1, 10s), std::vector<std::string>{"GET /status HTTP/1.1"})
      << program->errors();
  ASSERT_TRUE(wait_until(
      [&] {
        shot = screenshot("3_checked");
        return count_near(pixels(shot, at.results_x, at.results_y, GLYPH_COLUMN, at.results_h), OK_GLYPH,
                          45) > 1;
      },
      10s))
      << "no Ok row appeared";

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
