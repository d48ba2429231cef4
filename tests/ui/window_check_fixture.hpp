// The real program under Xvfb in a network namespace of its own, in a window
// wide enough for the URL row and the result list, beside servers on
// 127.0.0.1 in the same namespace: what the window tests of checks share.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/headless.hpp"
#include "ui/frame.hpp"
#include "ui/start_up.hpp"
#include "ui/status_server.hpp"
#include "window_support.hpp"

namespace lumisk::window_test {

using namespace std::chrono_literals;
using gui::DrawnItem;
using gui::ItemKind;
using ui::testing_support::StatusServer;

// Wide enough that the central panel keeps the whole URL row beside the help
// panel, which grows to its widest row.
constexpr int WIDTH = 1700, HEIGHT = 900;
constexpr int GLYPH_COLUMN = 22;

inline std::string artefact_dir() {
  std::string dir = std::string(LUMISK_BINARY_DIR) + "/window_check_test";
  std::filesystem::create_directories(dir);
  return dir;
}

// Xvfb on a free display with a screen larger than the window.
class WideDisplay {
 public:
  explicit WideDisplay(const std::string& log_dir) {
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe");
    server_.emplace(std::vector<std::string>{"/usr/bin/Xvfb", "-displayfd", "3", "-screen", "0",
                                             "1800x1000x24", "-nolisten", "tcp"},
                    std::vector<std::string>{}, log_dir + "/xvfb.out", log_dir + "/xvfb.err", fds[1]);
    ::close(fds[1]);
    char c;
    while (::read(fds[0], &c, 1) == 1 && c != '\n')
      name_ += c;
    ::close(fds[0]);
    if (name_.empty()) throw std::runtime_error("Xvfb gave no display: " + server_->errors());
    name_ = ":" + name_;
  }
  const std::string& name() const { return name_; }

 private:
  std::string name_;
  std::optional<Child> server_;
};

struct Pixel {
  int x, y, r, g, b;
};

// Every pixel of a rectangle of a screenshot.
inline std::vector<Pixel> pixels(const std::string& png, int x, int y, int w, int h) {
  std::string text = run("convert " + png + " -crop " + std::to_string(w) + "x" + std::to_string(h) + "+" +
                         std::to_string(x) + "+" + std::to_string(y) + " -depth 8 txt:- 2>/dev/null");
  std::vector<Pixel> out;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    Pixel p{};
    if (std::sscanf(line.c_str(), "%d,%d: (%d,%d,%d", &p.x, &p.y, &p.r, &p.g, &p.b) == 5) {
      p.x += x;
      p.y += y;
      out.push_back(p);
    }
  }
  return out;
}

inline bool near(const Pixel& p, gui::Rgb c, int tolerance) {
  return std::abs(p.r - c.r) <= tolerance && std::abs(p.g - c.g) <= tolerance &&
         std::abs(p.b - c.b) <= tolerance;
}

// Mean y of the pixels near `colour`; none found gives -1.
inline double mean_y_of(const std::vector<Pixel>& area, gui::Rgb colour, int tolerance, int* count) {
  double sum = 0;
  int n = 0;
  for (const Pixel& p : area) {
    if (near(p, colour, tolerance)) {
      sum += p.y;
      ++n;
    }
  }
  *count = n;
  return n ? sum / n : -1;
}

// Where the window shows what the checks need: the same layout drawn headless.
struct Layout {
  gui::Vec2 start, field, button_fill;
  int results_x = 0, results_y = 0, results_w = 0, results_h = 0;
};

inline Layout layout() {
  gui::HeadlessOptions options;
  options.display_size = {float(WIDTH), float(HEIGHT)};
  gui::HeadlessHarness h(options);
  ui::AppState state = ui::create_app_state(0, 1, err(std::string("none")));
  std::vector<DrawnItem> items;
  for (int i = 0; i < 3; ++i)
    items = h.frame([&](gui::Frame& f) { ui::update_frame(state, f); });
  Layout l;
  const DrawnItem* start = gui::find_item(items, ItemKind::Button, "  Start  ");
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
  // The result list: below the "Expects" line, left of the help panel, above the log.
  float help_left = float(WIDTH);
  float log_top = float(HEIGHT);
  for (const DrawnItem& p : gui::items_of(items, ItemKind::PanelBegin)) {
    if (p.text == "help_panel") help_left = p.pos.x;
    if (p.text == "log_panel") log_top = p.pos.y;
  }
  l.results_x = int(expects->pos.x);
  l.results_y = int(expects->pos.y + expects->extent.y);
  l.results_w = int(help_left - expects->pos.x - 2);
  l.results_h = int(log_top - l.results_y - 2);
  return l;
}

class WindowCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = artefact_dir() + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::create_directories(dir_);
    display_.emplace(dir_);
  }

  std::string x(const std::string& args, int* status = nullptr) {
    return run("DISPLAY=" + display_->name() + " xdotool " + args + " 2>&1", status);
  }

  void click(gui::Vec2 at) {
    int status = 0;
    x("mousemove --window " + std::to_string(window_) + " " + std::to_string(int(at.x)) + " " +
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

  // Puts `text` into the URL field in place of what it holds and presses Return.
  void check_url(const std::string& text) {
    click(layout_.field);
    std::this_thread::sleep_for(200ms);
    // Keys are held as a user holds them: a press and release within one
    // frame would never be seen by the toolkit.
    press("ctrl+a");
    press("BackSpace");
    x("type --delay 40 '" + text + "'");
    std::this_thread::sleep_for(200ms);
    press("Return");
  }

  std::string screenshot(const std::string& name) {
    std::string path = dir_ + "/" + name + ".png";
    int status = 0;
    run("DISPLAY=" + display_->name() + " import -window root " + path + " 2>&1", &status);
    EXPECT_EQ(status, 0) << "screenshot " << path;
    return path;
  }

  // The column of the status glyphs, left of the rows' texts.
  std::vector<Pixel> result_area(const std::string& png) {
    return pixels(png, layout_.results_x, layout_.results_y, GLYPH_COLUMN, layout_.results_h);
  }

  Pixel button_pixel(const std::string& png) {
    auto p = pixels(png, int(layout_.button_fill.x), int(layout_.button_fill.y), 1, 1);
    return p.empty() ? Pixel{} : p[0];
  }

  // Starts the program, gives its window the test's size and waits for its
  // first frames.
  std::unique_ptr<Child> start_program() {
    // Under ASan the software GL driver, unloaded at exit, leaves allocations
    // LeakSanitizer cannot attribute; the program's own code is leak-checked by
    // the headless tests, which run it in-process. ASan's quarantine of freed
    // memory is kept small, so that what the program frees shows as freed when
    // its memory is watched. Under TSan the same driver is uninstrumented: its
    // own threads are left out.
    auto program = std::make_unique<Child>(
        std::vector<std::string>{LUMISK_PROGRAM},
        std::vector<std::string>{
            "DISPLAY=" + display_->name(), "LIBGL_ALWAYS_SOFTWARE=1", "WAYLAND_DISPLAY",
            "ASAN_OPTIONS=detect_leaks=0:quarantine_size_mb=16",
            "TSAN_OPTIONS=suppressions=" + std::string(LUMISK_SOURCE_DIR) + "/tests/ui/window_check_gl.supp"},
        dir_ + "/lumisk.out", dir_ + "/lumisk.err");
    window_ = find_program_window(display_->name(), 20s);
    EXPECT_NE(window_, 0u) << program->errors();
    if (window_ == 0) return program;
    const std::string id = std::to_string(window_);
    int status = 0;
    x("windowsize " + id + " " + std::to_string(WIDTH) + " " + std::to_string(HEIGHT), &status);
    EXPECT_EQ(status, 0);
    x("windowmove " + id + " 0 0");
    std::this_thread::sleep_for(1500ms);
    std::string geometry = run("DISPLAY=" + display_->name() + " xwininfo -id " + id);
    EXPECT_NE(geometry.find("Width: " + std::to_string(WIDTH)), std::string::npos) << geometry;
    std::string shot;
    // A loaded machine may take a while for the first frames.
    EXPECT_TRUE(wait_until(
        [&] {
          shot = screenshot("0_first_frames");
          return near(button_pixel(shot), gui::Rgb{50, 100, 180}, 8);
        },
        15s))
        << "Check not in its fill colour";
    return program;
  }

  // Ends the program as a user does, by closing its window.
  void close_window(Child& program) {
    ASSERT_TRUE(request_close(display_->name(), window_));
    auto status = program.wait_for_exit(5s);
    ASSERT_TRUE(status) << "the program did not end when its window was closed";
    EXPECT_EQ(*status, 0) << program.errors();
  }

  // How many rows of the result list show a glyph of `colour`: the groups of
  // its pixels in the glyph column, told apart by the gaps between them.
  int glyph_rows(const std::string& png, gui::Rgb colour) {
    std::vector<int> ys;
    for (const Pixel& p : result_area(png))
      if (near(p, colour, 45)) ys.push_back(p.y);
    std::sort(ys.begin(), ys.end());
    int rows = 0;
    for (std::size_t i = 0; i < ys.size(); ++i)
      if (i == 0 || ys[i] - ys[i - 1] > 12) ++rows;
    return rows;
  }

  // Waits until `rows` rows show a glyph of `colour`.
  bool wait_for_rows(gui::Rgb colour, int rows, std::chrono::milliseconds limit, const std::string& name) {
    return wait_until([&] { return glyph_rows(screenshot(name), colour) >= rows; }, limit);
  }

  // Keys as scripted input and remote desktops send them: each press and its
  // release at once, with no time between.
  void tap(const std::string& keys) { x("key --delay 0 " + keys); }
  void type_at_once(const std::string& text) { x("type --delay 0 '" + text + "'"); }

  std::string dir_;
  std::optional<WideDisplay> display_;
  unsigned long window_ = 0;
  Layout layout_ = layout();
};

const gui::Rgb CHECK_FILL{50, 100, 180};
const gui::Rgb CHECKING{180, 180, 60}, OK{60, 210, 90}, BAD{220, 150, 40}, ERROR{220, 80, 80};

// A compact JSON object without "result", about `size` bytes long (at most that).
inline std::string reply_without_result(std::size_t size) {
  std::string body = "{\"items\":[";
  while (body.size() + 20 < size)
    body += "\"vantoro_test\",";
  return body + "\"end\"]}";
}

}  // namespace lumisk::window_test
