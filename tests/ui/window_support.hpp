// Running the real program under Xvfb: child processes with their output in
// files, an X server on a display of its own, and the X tools that drive and
// inspect the window.
#pragma once
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fixtures/damage_watch.hpp"

namespace lumisk::window_test {

// A child process whose standard output and error go to files; killed (and
// reaped) when dropped unless it has already ended.
class Child {
 public:
  // Starts `argv` with `env` added to this process's environment (NAME=value;
  // a bare NAME removes the variable). Aborts the test run when it cannot start.
  Child(std::vector<std::string> argv, std::vector<std::string> env, std::string out_path,
        std::string err_path, int extra_fd_source = -1);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  int pid() const { return pid_; }
  // The exit status once the child has ended within `limit`; none if still running
  // (or -signal when a signal ended it).
  std::optional<int> wait_for_exit(std::chrono::milliseconds limit);
  std::string output() const;
  std::string errors() const;

 private:
  int pid_ = -1;
  bool reaped_ = false;
  std::string out_path_, err_path_;
};

// Xvfb on a free display, started inside the test's own namespace.
class VirtualDisplay {
 public:
  explicit VirtualDisplay(const std::string& log_dir, const std::string& screen = "1280x1024x24");
  std::string name() const { return ":" + std::to_string(number_); }

 private:
  int number_ = -1;
  std::optional<Child> server_;
};

// Runs a shell command; its standard output, and the exit status in `status`.
std::string run(const std::string& command, int* status = nullptr);

// Waits until `ready` holds or `limit` passes; true when it held.
template <class Ready>
bool wait_until(Ready ready, std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (true) {
    if (ready()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    struct timespec pause = {0, 20'000'000};
    nanosleep(&pause, nullptr);
  }
}

// Asks the window to close as a window manager would (WM_DELETE_WINDOW).
bool request_close(const std::string& display, unsigned long window);

// The program's top-level window, titled "Lumisk", once it is mapped on
// `display`; 0 when none is within `limit`.
unsigned long find_program_window(const std::string& display, std::chrono::seconds limit);

// User and system CPU time of `pid` so far, in seconds, from /proc/<pid>/stat.
double cpu_seconds(int pid);

// Resident memory of `pid` now, in KiB, from /proc/<pid>/status; 0 once it has ended.
long resident_kib(int pid);

// What frames came between two instants: how many, and the longest wait for one.
struct FrameCadence {
  std::size_t frames = 0;
  std::chrono::milliseconds longest_gap{0};
  std::chrono::milliseconds median_gap{0};
};
FrameCadence cadence_between(const lumisk::testing::DamageWatch& presents,
                             std::chrono::steady_clock::time_point from,
                             std::chrono::steady_clock::time_point to);

}  // namespace lumisk::window_test
