// Measures one window program from the outside, on the X display in DISPLAY:
// starts it, finds its top-level window by title, and watches what the X
// server is asked to draw into that window (the DAMAGE extension).
//
//   window_meter TITLE SETTLE_S MEASURE_S PROGRAM [ARGS...]
//
// Prints one line of figures:
//   start_ms      from just before the program was started to its first
//                 drawing into the window (its first presented frame)
//   start_cpu_ms  the program's CPU time (all threads) when that drawing was seen
//   cpu_percent   user + system time over MEASURE_S seconds, after SETTLE_S
//                 seconds of rest, as a percentage of one core
//   presents      frames presented per second in that time (a burst of damage
//                 with less than 10 ms between its parts counts as one frame)
//   minflt        minor page faults per second in that time
//   rss_kib       resident memory at the end
// The program is ended with SIGTERM afterwards.
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct ProcessTimes {
  double cpu_seconds = 0;
  long long minor_faults = 0;
};

// The process's CPU clock counts every thread in nanoseconds; /proc counts ticks.
std::optional<double> cpu_clock_seconds(pid_t pid) {
  clockid_t clock = 0;
  timespec now{};
  if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &now) != 0) return std::nullopt;
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

std::optional<ProcessTimes> read_times(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // The command name may hold blanks and parentheses: fields count from the last ')'.
  std::size_t close = text.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(text.substr(close + 2));
  std::vector<std::string> f;
  std::string field;
  while (fields >> field)
    f.push_back(field);
  // After the name: state(3) ... minflt(10) ... utime(14) stime(15); f[0] is field 3.
  if (f.size() < 13) return std::nullopt;
  const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
  ProcessTimes times;
  times.minor_faults = std::stoll(f[7]);
  times.cpu_seconds = (std::stod(f[11]) + std::stod(f[12])) / tick;
  if (auto precise = cpu_clock_seconds(pid)) times.cpu_seconds = *precise;
  return times;
}

long rss_kib(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(file, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

// A top-level window whose name is `title`, or None.
Window find_window(Display* display, const std::string& title) {
  Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
  unsigned int count = 0;
  Window found = None;
  if (XQueryTree(display, root, &root, &parent, &children, &count) == 0) return None;
  for (unsigned int i = 0; i < count && found == None; ++i) {
    char* name = nullptr;
    if (XFetchName(display, children[i], &name) != 0 && name != nullptr) {
      if (title == name) found = children[i];
      XFree(name);
    }
  }
  if (children != nullptr) XFree(children);
  return found;
}

int failure(pid_t child, const std::string& text) {
  std::fprintf(stderr, "window_meter: %s\n", text.c_str());
  if (child > 0) {
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
  }
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: window_meter TITLE SETTLE_S MEASURE_S PROGRAM [ARGS...]\n");
    return 2;
  }
  const std::string title = argv[1];
  const double settle = std::atof(argv[2]);
  const double measure = std::atof(argv[3]);

  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return failure(-1, "cannot open the display");
  int damage_event = 0, damage_error = 0;
  if (!XDamageQueryExtension(display, &damage_event, &damage_error))
    return failure(-1, "the X server has no DAMAGE extension");

  const Clock::time_point started = Clock::now();
  pid_t child = fork();
  if (child == 0) {
    execvp(argv[4], argv + 4);
    _exit(127);
  }
  if (child < 0) return failure(-1, "cannot start the program");

  Window window = None;
  while (window == None) {
    if (Clock::now() - started > std::chrono::seconds(30)) return failure(child, "no window titled " + title);
    if (waitpid(child, nullptr, WNOHANG) == child)
      return failure(-1, "the program ended before its window opened");
    window = find_window(display, title);
    if (window == None) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  Damage damage = XDamageCreate(display, window, XDamageReportRawRectangles);
  // A window already mapped is reported as damaged when the watch begins: no frame.
  XSync(display, False);
  while (XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
  }

  // Frames: bursts of damage events; `last` is when the latest event arrived.
  std::optional<Clock::time_point> first, last;
  long long frames = 0;
  auto pump = [&](Clock::time_point until) {
    const int fd = ConnectionNumber(display);
    while (true) {
      while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != damage_event + XDamageNotify) continue;
        Clock::time_point now = Clock::now();
        if (!first) first = now;
        if (!last || now - *last > std::chrono::milliseconds(10)) ++frames;
        last = now;
      }
      Clock::time_point now = Clock::now();
      if (now >= until) return;
      auto left = std::chrono::duration_cast<std::chrono::microseconds>(until - now);
      fd_set read_set;
      FD_ZERO(&read_set);
      FD_SET(fd, &read_set);
      timeval wait{static_cast<time_t>(left.count() / 1000000),
                   static_cast<suseconds_t>(left.count() % 1000000)};
      select(fd + 1, &read_set, nullptr, nullptr, &wait);
    }
  };

  while (!first) {
    if (Clock::now() - started > std::chrono::seconds(30))
      return failure(child, "the window was never drawn");
    pump(Clock::now() + std::chrono::milliseconds(50));
  }
  const double start_ms = std::chrono::duration<double, std::milli>(*first - started).count();
  // CPU time to the first frame: what start-up costs, less the waiting that a loaded machine adds.
  auto at_first = read_times(child);

  pump(Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(settle)));
  auto before = read_times(child);
  const Clock::time_point from = Clock::now();
  frames = 0;
  pump(from + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(measure)));
  auto after = read_times(child);
  const double wall = std::chrono::duration<double>(Clock::now() - from).count();
  const long rss = rss_kib(child);
  if (!before || !after) return failure(child, "cannot read the program's times");

  std::printf("start_ms=%.1f start_cpu_ms=%.1f cpu_percent=%.2f presents=%.2f minflt=%.0f rss_kib=%ld\n",
              start_ms, at_first ? at_first->cpu_seconds * 1000.0 : 0.0,
              100.0 * (after->cpu_seconds - before->cpu_seconds) / wall, static_cast<double>(frames) / wall,
              static_cast<double>(after->minor_faults - before->minor_faults) / wall, rss);
  XDamageDestroy(display, damage);
  XCloseDisplay(display);
  kill(child, SIGTERM);
  waitpid(child, nullptr, 0);
  return 0;
}
