// The real program under Xvfb in a network namespace of its own: a status
// check typed into the URL field and started with Return, against servers on
// 127.0.0.1 in the same namespace; judged from the server's side and from the
// window's pixels. Screenshots are kept in the build folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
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

std::string artefact_dir() {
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
std::vector<Pixel> pixels(const std::string& png, int x, int y, int w, int h) {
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

bool near(const Pixel& p, gui::Rgb c, int tolerance) {
  return std::abs(p.r - c.r) <= tolerance && std::abs(p.g - c.g) <= tolerance &&
         std::abs(p.b - c.b) <= tolerance;
}

// Mean y of the pixels near `colour`; none found gives -1.
double mean_y_of(const std::vector<Pixel>& area, gui::Rgb colour, int tolerance, int* count) {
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

class WindowCheck : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = artefact_dir() + "/" + testing::UnitTest::GetInstance()->current_test_info()->name();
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
    // the headless tests, which run it in-process. Under TSan the same driver
    // is uninstrumented: its own threads are left out.
    auto program = std::make_unique<Child>(
        std::vector<std::string>{LUMISK_PROGRAM},
        std::vector<std::string>{
            "DISPLAY=" + display_->name(), "LIBGL_ALWAYS_SOFTWARE=1", "WAYLAND_DISPLAY",
            "ASAN_OPTIONS=detect_leaks=0",
            "TSAN_OPTIONS=suppressions=" + std::string(LUMISK_SOURCE_DIR) + "/tests/ui/window_check_gl.supp"},
        dir_ + "/lumisk.out", dir_ + "/lumisk.err");
    std::string id =
        run("DISPLAY=" + display_->name() +
            " timeout 20 xdotool search --sync --onlyvisible --name '^Lumisk$' 2>/dev/null | head -n1");
    while (!id.empty() && std::isspace(static_cast<unsigned char>(id.back())))
      id.pop_back();
    EXPECT_FALSE(id.empty()) << program->errors();
    if (id.empty()) return program;
    window_ = std::stoul(id);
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

// A compact JSON object without "result", about `size` bytes long (at most that).
std::string reply_without_result(std::size_t size) {
  std::string body = "{\"items\":[";
  while (body.size() + 20 < size)
    body += "\"vantoro_test\",";
  return body + "\"end\"]}";
}

// What a peer can make the program show: replies judged bad whose compact text
// the row and the log line show whole. The window stays, keeps its pace while
// both are on screen (a third check keeps the spinner turning, so every frame
// is a new one), and its memory settles.
TEST_F(WindowCheck, LongRepliesAreShownWhileTheWindowKeepsItsPace) {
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
  FrameWatcher watcher(display_->name(), window_);
  std::this_thread::sleep_for(1s);
  const auto from = std::chrono::steady_clock::now();
  std::vector<long> resident;
  for (int i = 0; i < 16; ++i) {
    resident.push_back(resident_kib(program->pid()));
    std::this_thread::sleep_for(250ms);
  }
  const auto to = std::chrono::steady_clock::now();
  const FrameCadence cadence = cadence_between(watcher, from, to);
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
TEST_F(WindowCheck, AFloodOfLongNamesLeavesTheWindowRunningAtItsPace) {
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
  FrameWatcher watcher(display_->name(), window_);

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
  const FrameCadence cadence = cadence_between(watcher, from, to);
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
    if (server.wait_for_requests(static_cast<std::size_t>(tap_number), 3s).size() ==
        static_cast<std::size_t>(tap_number))
      started = tap_number;
    else
      break;
    std::this_thread::sleep_for(300ms);  // the result is in: Check is enabled again
  }
  EXPECT_EQ(started, 20) << "a tap of Return was lost";
  close_window(*program);
}

TEST_F(WindowCheck, CtrlAThenTypingReplacesTheFieldAndEditingKeysKeepTheirOrder) {
  StatusServer first, second, third;
  auto program = start_program();
  ASSERT_NE(window_, 0u);
  check_url(first.base_url());
  ASSERT_EQ(first.wait_for_requests(1, 5s).size(), 1u);
  std::this_thread::sleep_for(500ms);

  // Everything typed replaces what the field held.
  click(layout_.field);
  std::this_thread::sleep_for(200ms);
  tap("ctrl+a");
  type_at_once(second.base_url());
  tap("Return");
  EXPECT_EQ(second.wait_for_requests(1, 5s).size(), 1u) << "the field did not hold the new address alone";
  EXPECT_EQ(first.requests().size(), 1u);
  std::this_thread::sleep_for(500ms);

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
