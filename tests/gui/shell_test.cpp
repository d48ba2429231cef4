// The real window under Xvfb: each case starts its own X server (it picks a
// free display itself), runs the probe application through the shell and
// looks at the window with the X tools. The probe reports every update of its
// own; what the shell presents is seen from the X server's side, as drawing
// into the window.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/damage_watch.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

const char* const PROBE = LUMISK_BINARY_DIR "/tests/gui/shell_probe";

long long now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

bool tool_exists(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// A child process with its standard output (and optionally error) on pipes.
struct Child {
  pid_t pid = -1;
  int out = -1;
  int err = -1;
};

Child spawn(const std::vector<std::string>& args, const std::vector<std::string>& env_set,
            const std::vector<std::string>& env_unset, int pass_fd = -1) {
  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    if (pass_fd >= 0) fcntl(pass_fd, F_SETFD, 0);
    for (const auto& name : env_unset)
      unsetenv(name.c_str());
    for (const auto& pair : env_set)
      putenv(const_cast<char*>(pair.c_str()));
    std::vector<char*> argv;
    for (const auto& a : args)
      argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  return {pid, out[0], err[0]};
}

// Reads a whole descriptor until end of file or the deadline.
std::string read_all(int fd, std::chrono::milliseconds limit) {
  std::string text;
  auto deadline = Clock::now() + limit;
  char buffer[4096];
  while (Clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    int left = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
    if (poll(&p, 1, std::max(left, 1)) <= 0) break;
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

void stop(Child& child) {
  if (child.pid > 0) {
    kill(child.pid, SIGTERM);
    int status = 0;
    waitpid(child.pid, &status, 0);
    child.pid = -1;
  }
  if (child.out >= 0) close(child.out);
  if (child.err >= 0) close(child.err);
  child.out = child.err = -1;
}

// Runs a command line with DISPLAY set and returns its standard output.
std::string run(const std::string& display, const std::string& command) {
  std::string line = "DISPLAY=" + display + " timeout 15 " + command + " 2>&1";
  std::string text;
  FILE* pipe = popen(line.c_str(), "r");
  if (pipe == nullptr) return text;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
    text.append(buffer, n);
  pclose(pipe);
  return text;
}

class WindowShell : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tool_exists("Xvfb")) << "Xvfb is missing: install xvfb (tools/install-deps.sh)";
    ASSERT_TRUE(tool_exists("xdotool")) << "xdotool is missing: install xdotool (tools/install-deps.sh)";
    ASSERT_TRUE(tool_exists("xwininfo") && tool_exists("xprop"))
        << "x11-utils is missing (tools/install-deps.sh)";
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    xvfb_ = spawn(
        {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"},
        {}, {}, fds[1]);
    close(fds[1]);
    std::string number = read_all(fds[0], 10s);
    close(fds[0]);
    while (!number.empty() && (number.back() == '\n' || number.back() == ' '))
      number.pop_back();
    ASSERT_FALSE(number.empty()) << "Xvfb did not report its display: " << read_all(xvfb_.err, 200ms);
    display_ = ":" + number;
    // Xvfb reports its number once it listens; the server answers from then on.
    std::string geometry = run(display_, "xdotool getdisplaygeometry");
    ASSERT_EQ(geometry, "1280 1024\n") << "the X server on " << display_ << " does not answer";
  }

  void TearDown() override {
    stop_probe();
    stop(xvfb_);
  }

  // Starts the probe; returns once its first frame was drawn and its window is watched.
  void start_probe(const std::string& title, int repaint_ms, int width = 980, int height = 740,
                   int change_every = 0) {
    probe_ = spawn({PROBE, title, std::to_string(width), std::to_string(height), "640", "480",
                    std::to_string(repaint_ms), std::to_string(change_every)},
                   {"DISPLAY=" + display_, "LIBGL_ALWAYS_SOFTWARE=1"}, {});
    ASSERT_GT(probe_.pid, 0);
    reader_ = std::thread([this] {
      std::string pending;
      char buffer[1024];
      while (true) {
        ssize_t n = read(probe_.out, buffer, sizeof buffer);
        if (n <= 0) break;
        pending.append(buffer, static_cast<std::size_t>(n));
        std::size_t end;
        while ((end = pending.find('\n')) != std::string::npos) {
          std::string line = pending.substr(0, end);
          pending.erase(0, end + 1);
          if (line.rfind("frame ", 0) == 0) {
            std::lock_guard lock(mutex_);
            frames_.push_back(std::stoll(line.substr(6)));
          } else if (line.rfind("change ", 0) == 0) {
            std::lock_guard lock(mutex_);
            changes_.push_back(std::stoll(line.substr(7)));
          }
        }
      }
    });
    auto deadline = Clock::now() + 30s;
    while (Clock::now() < deadline && frame_count() == 0)
      std::this_thread::sleep_for(20ms);
    ASSERT_GT(frame_count(), 0u) << "the probe drew no frame: " << read_all(probe_.err, 500ms);
    std::string found = run(display_, "xdotool search --sync --name '^" + title + "$'");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(found, m, std::regex("([0-9]+)"))) << "window not found: " << found;
    window_ = m[1];
    std::string error;
    presented_ = std::make_unique<lumisk::testing::DamageWatch>(display_, std::stoul(window_), error);
    ASSERT_TRUE(error.empty()) << error;
  }

  void stop_probe() {
    presented_.reset();
    if (probe_.pid > 0) {
      kill(probe_.pid, SIGTERM);
      waitpid(probe_.pid, nullptr, 0);
      probe_.pid = -1;
    }
    if (reader_.joinable()) reader_.join();
    stop(probe_);
  }

  // Start-up brings its own events (map, focus, expose): waits until none came for half a second.
  void wait_until_quiet() {
    auto deadline = Clock::now() + 15s;
    while (Clock::now() < deadline) {
      long long t = now_ms();
      if (frames_between(t - 500, t + 1000).empty()) return;
      std::this_thread::sleep_for(50ms);
    }
    FAIL() << "the window never went quiet";
  }

  std::size_t frame_count() {
    std::lock_guard lock(mutex_);
    return frames_.size();
  }
  std::vector<long long> frames_between(long long from, long long to) {
    std::lock_guard lock(mutex_);
    return between(frames_, from, to);
  }
  std::vector<long long> changes_between(long long from, long long to) {
    std::lock_guard lock(mutex_);
    return between(changes_, from, to);
  }
  std::vector<long long> presents_between(long long from, long long to) {
    return presented_->frames_between(from, to);
  }
  static std::vector<long long> between(const std::vector<long long>& times, long long from, long long to) {
    std::vector<long long> found;
    for (long long t : times) {
      if (t >= from && t < to) found.push_back(t);
    }
    return found;
  }

  // Waits until at least one frame is presented at or after `from`; its time, or none after `limit`.
  std::optional<long long> wait_for_present(long long from, std::chrono::milliseconds limit) {
    auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
      auto found = presents_between(from, now_ms() + 1000);
      if (!found.empty()) return found.front();
      std::this_thread::sleep_for(5ms);
    }
    return std::nullopt;
  }

  Child xvfb_;
  Child probe_;
  std::string display_;
  std::string window_;
  std::thread reader_;
  std::mutex mutex_;
  std::vector<long long> frames_;
  std::vector<long long> changes_;
  std::unique_ptr<lumisk::testing::DamageWatch> presented_;
};

TEST_F(WindowShell, OpensTheWindowWithTitleSizeMinimumAndIcon) {
  start_probe("Lumisk probe", 80);
  EXPECT_EQ(run(display_, "xdotool getwindowname " + window_), "Lumisk probe\n");

  std::string info = run(display_, "xwininfo -id " + window_);
  EXPECT_NE(info.find("Width: 980"), std::string::npos) << info;
  EXPECT_NE(info.find("Height: 740"), std::string::npos) << info;

  // The minimum travels as the window's size hints; Xvfb runs no window
  // manager, so the server itself would not refuse a smaller size.
  std::string hints = run(display_, "xprop -id " + window_ + " WM_NORMAL_HINTS");
  EXPECT_NE(hints.find("program specified minimum size: 640 by 480"), std::string::npos) << hints;

  // As plain numbers: width, height, then one ARGB value a pixel.
  std::string icon = run(display_, "xprop -id " + window_ + " -f _NET_WM_ICON 32c ' = $0+' _NET_WM_ICON");
  EXPECT_EQ(icon.rfind("_NET_WM_ICON(CARDINAL) = 16, 16, ", 0), 0u) << icon.substr(0, 200);
  // 2 size numbers and 256 pixels, black opaque (0xff000000 = 4278190080) or transparent (0).
  std::smatch m;
  std::string values = icon.substr(icon.find('=') + 1);
  std::regex number("([0-9]+)");
  std::vector<unsigned long> numbers;
  for (auto it = std::sregex_iterator(values.begin(), values.end(), number); it != std::sregex_iterator();
       ++it) {
    numbers.push_back(std::stoul((*it)[1]));
  }
  ASSERT_EQ(numbers.size(), 2u + 256u);
  for (std::size_t i = 2; i < numbers.size(); ++i) {
    EXPECT_TRUE(numbers[i] == 0 || numbers[i] == 0xff000000ul) << "pixel " << i - 2 << " = " << numbers[i];
  }
}

// The probe's label is drawn at the panel's margin: its bright pixels show that
// the fonts reached the GPU and the frame reached the screen.
TEST_F(WindowShell, PaintsTheFramesText) {
  ASSERT_TRUE(tool_exists("import")) << "ImageMagick's import is missing (tools/install-deps.sh)";
  start_probe("Lumisk paint", 80);
  std::this_thread::sleep_for(500ms);
  std::string pixels = run(display_, "import -window root -crop 200x30+0+0 +repage txt:-");
  std::regex pixel(R"(\((\d+),(\d+),(\d+)\))");
  int bright = 0, dark = 0;
  for (auto it = std::sregex_iterator(pixels.begin(), pixels.end(), pixel); it != std::sregex_iterator();
       ++it) {
    int r = std::stoi((*it)[1]), g = std::stoi((*it)[2]), b = std::stoi((*it)[3]);
    // Colour depth may be 8 or 16 bits a channel.
    int top = std::max({r, g, b});
    if (top > 255) top /= 257;
    if (top > 150) ++bright;
    if (top < 40) ++dark;
  }
  EXPECT_GT(bright, 20) << "text pixels";
  EXPECT_GT(dark, 3000) << "the dark panel behind it";
}

TEST_F(WindowShell, IdleWindowDrawsTheFramesItAsksFor) {
  start_probe("Lumisk idle", 80);
  std::this_thread::sleep_for(1s);  // past the start-up's own events
  long long from = now_ms();
  std::this_thread::sleep_for(2s);
  long long to = now_ms();
  std::size_t count = frames_between(from, to).size();
  double per_second = count * 1000.0 / static_cast<double>(to - from);
  RecordProperty("frames_per_second", std::to_string(per_second));
  std::printf("idle frame rate with 80 ms requests: %.2f frames a second\n", per_second);
  EXPECT_GE(per_second, 9.0) << count << " frames in " << to - from << " ms";
  EXPECT_LE(per_second, 16.0) << count << " frames in " << to - from << " ms";
  // Every one of those frames looked like the one already shown.
  EXPECT_EQ(presents_between(from, to).size(), 0u) << "an unchanged frame was presented again";
}

// The label changes every fourth frame: each change is presented in the frame
// that makes it, and the unchanged frames between are not.
TEST_F(WindowShell, PresentsEachChangeAndOnlyChanges) {
  start_probe("Lumisk change", 80, 980, 740, 4);
  std::this_thread::sleep_for(1s);  // past the start-up's own events
  long long from = now_ms();
  std::this_thread::sleep_for(3s);
  long long to = now_ms();
  std::this_thread::sleep_for(300ms);  // the last change's frame reaches the server
  auto changes = changes_between(from, to);
  auto updates = frames_between(from, to);
  auto presents = presents_between(from, to + 300);
  std::printf("%zu updates, %zu changes, %zu frames presented\n", updates.size(), changes.size(),
              presents.size());
  ASSERT_GE(changes.size(), 5u) << "the probe changed its label too rarely to judge";
  for (std::size_t i = 0; i < changes.size(); ++i) {
    // Presented before the next change is made (the last one within 300 ms).
    long long until = i + 1 < changes.size() ? changes[i + 1] : changes[i] + 300;
    bool shown = false;
    for (long long t : presents) {
      shown = shown || (t >= changes[i] && t < until);
    }
    EXPECT_TRUE(shown) << "the change at " << changes[i] << " was not presented before " << until;
  }
  EXPECT_LE(presents.size(), changes.size() + 1) << "frames without a change were presented";
  EXPECT_LT(presents.size() * 2, updates.size()) << "most updates change nothing and present nothing";
}

// What the window shows can be lost without the draw data changing: an
// expose, a resize or a focus change each present a frame at once.
TEST_F(WindowShell, ExposeResizeAndFocusChangePresentAFrame) {
  start_probe("Lumisk expose", 80);
  std::string root = run(display_, "xwininfo -root");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(root, m, std::regex("Window id: (0x[0-9a-f]+)"))) << root;
  const std::string root_id = m[1];
  // The window starts without the focus, so that giving it is a change.
  run(display_, "xdotool windowfocus " + root_id);
  std::this_thread::sleep_for(1s);
  long long quiet = now_ms();
  std::this_thread::sleep_for(500ms);
  ASSERT_TRUE(presents_between(quiet, now_ms()).empty()) << "the idle window presents frames of its own";

  struct Case {
    const char* what;
    std::string command;
  };
  const std::vector<Case> cases = {
      {"given the focus", "xdotool windowfocus " + window_},
      {"left by the focus", "xdotool windowfocus " + root_id},
      {"unmapped and mapped again (exposed)",
       "xdotool windowunmap --sync " + window_ + " windowmap --sync " + window_},
      {"resized", "xdotool windowsize --sync " + window_ + " 900 700"},
  };
  for (const Case& c : cases) {
    long long before = now_ms();
    run(display_, c.command);
    auto shown = wait_for_present(before, 2s);
    ASSERT_TRUE(shown) << "no frame presented after the window was " << c.what;
    std::printf("%s: presented %lld ms after the command started\n", c.what, *shown - before);
    std::this_thread::sleep_for(400ms);
  }
}

TEST_F(WindowShell, InputGivesAFrameAtOnceAndNoInputNone) {
  start_probe("Lumisk input", 0);  // no repaint requests: only input makes frames
  wait_until_quiet();
  long long quiet_from = now_ms();
  std::this_thread::sleep_for(700ms);
  EXPECT_TRUE(frames_between(quiet_from, now_ms()).empty()) << "an idle window without requests sleeps";

  for (int i = 0; i < 3; ++i) {
    long long before = now_ms();
    run(display_, "xdotool mousemove --window " + window_ + " " + std::to_string(100 + 40 * i) + " " +
                      std::to_string(120 + 30 * i));
    long long returned = now_ms();
    auto deadline = Clock::now() + 2s;
    std::vector<long long> after;
    while (Clock::now() < deadline && (after = frames_between(before, now_ms() + 1000)).empty()) {
      std::this_thread::sleep_for(2ms);
    }
    ASSERT_FALSE(after.empty()) << "no frame after mouse move " << i;
    std::printf("frame %lld ms after xdotool returned (%lld ms after it started)\n", after.front() - returned,
                after.front() - before);
    EXPECT_LE(after.front() - returned, 40)
        << "frame came " << after.front() - returned << " ms after the move";
    std::this_thread::sleep_for(200ms);
  }
}

TEST(WindowShellWithoutDisplay, ReturnsAnError) {
  Child probe =
      spawn({PROBE, "Lumisk", "980", "740", "640", "480", "80"}, {}, {"DISPLAY", "WAYLAND_DISPLAY"});
  ASSERT_GT(probe.pid, 0);
  std::string err = read_all(probe.err, 20s);
  int status = 0;
  waitpid(probe.pid, &status, 0);
  probe.pid = -1;
  stop(probe);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1) << err;
  EXPECT_EQ(err.rfind("Error: ", 0), 0u) << err;
  EXPECT_NE(err.find("DISPLAY"), std::string::npos) << err;
}

}  // namespace
