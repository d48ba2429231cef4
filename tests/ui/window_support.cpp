/*
 * Spawns and drives the processes a window test needs. Child starts a program with stdin from
 * /dev/null and stdout and stderr in files, and on destruction terminates and reaps it unless
 * wait_for_exit already has. VirtualDisplay runs Xvfb as a Child and reads its display number from
 * a pipe. The free functions run shell commands, find and close the program's window, read CPU
 * time and memory from /proc, and turn frame times into gap statistics.
 */
#include "window_support.hpp"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace lumisk::window_test {

namespace {

// A file that cannot be opened gives an empty string, which is how resident_kib returns 0 once a
// process has ended.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Aborts rather than throwing, so a set-up error ends the whole run at once.
[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "window test set-up failed: %s\n", what.c_str());
  std::abort();
}

}  // namespace

Child::Child(std::vector<std::string> argv, std::vector<std::string> env, std::string out_path,
             std::string err_path, int extra_fd_source)
    : out_path_(std::move(out_path)), err_path_(std::move(err_path)) {
  // Each change removes every entry starting with its NAME= and is appended only if it holds '='.
  // For example "DISPLAY=:5" replaces DISPLAY, while a bare "WAYLAND_DISPLAY" only removes it.
  std::vector<std::string> environment;
  for (char** e = environ; *e; ++e)
    environment.emplace_back(*e);
  for (const std::string& change : env) {
    std::string name = change.substr(0, change.find('='));
    std::erase_if(environment,
                  [&](const std::string& e) { return e.compare(0, name.size() + 1, name + "=") == 0; });
    if (change.find('=') != std::string::npos) environment.push_back(change);
  }
  // These pointers point into argv and environment, which must stay alive and unchanged until
  // posix_spawn returns.
  std::vector<char*> args, envp;
  for (std::string& a : argv)
    args.push_back(a.data());
  args.push_back(nullptr);
  for (std::string& e : environment)
    envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Inside the child, extra_fd_source appears as fd 3.
  if (extra_fd_source >= 0) posix_spawn_file_actions_adddup2(&actions, extra_fd_source, 3);
  // posix_spawn does no PATH search, so args[0] must be a path.
  int rc = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) fail(std::string("cannot start ") + argv[0] + ": " + std::strerror(rc));
}

// After SIGTERM it allows two seconds, then sends SIGKILL and blocks until the child is reaped.
Child::~Child() {
  if (!reaped_ && pid_ > 0) {
    ::kill(pid_, SIGTERM);
    if (!wait_for_exit(std::chrono::milliseconds(2000))) {
      ::kill(pid_, SIGKILL);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
  }
}

// Polls with WNOHANG every 20 ms. Setting reaped_ stops the destructor from signalling a pid that
// may be reused. A signal gives its negated number, for example -9 for SIGKILL.
std::optional<int> Child::wait_for_exit(std::chrono::milliseconds limit) {
  std::optional<int> result;
  wait_until(
      [&] {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) != pid_) return false;
        reaped_ = true;
        result = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
        return true;
      },
      limit);
  return result;
}

// Rereads the file on each call, so polling sees new output.
std::string Child::output() const {
  return read_file(out_path_);
}
std::string Child::errors() const {
  return read_file(err_path_);
}

VirtualDisplay::VirtualDisplay(const std::string& log_dir, const std::string& screen) {
  int fds[2];
  if (::pipe(fds) != 0) fail("pipe");
  // -displayfd lets the server pick a free display: parallel tests share /tmp.
  server_.emplace(std::vector<std::string>{"/usr/bin/Xvfb", "-displayfd", "3", "-screen", "0", screen,
                                           "-nolisten", "tcp"},
                  std::vector<std::string>{}, log_dir + "/xvfb.out", log_dir + "/xvfb.err", fds[1]);
  ::close(fds[1]);
  std::string number;
  char c;
  // For example "12\n" gives number_ 12 and the name ":12".
  while (::read(fds[0], &c, 1) == 1 && c != '\n')
    number += c;
  ::close(fds[0]);
  if (number.empty()) fail("Xvfb gave no display: " + server_->errors());
  number_ = std::stoi(number);
}

std::string run(const std::string& command, int* status) {
  std::string output;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) fail("popen " + command);
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
    output.append(buffer, n);
  int rc = ::pclose(pipe);
  // A shell that did not exit normally gives -1.
  if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return output;
}

unsigned long find_program_window(const std::string& display, std::chrono::seconds limit) {
  std::string id = run("DISPLAY=" + display + " timeout " + std::to_string(limit.count()) +
                       " xdotool search --sync --onlyvisible --name '^Lumisk$' 2>/dev/null | head -n1");
  // A trailing newline is trimmed, and an empty result from a timeout or no match gives 0.
  while (!id.empty() && std::isspace(static_cast<unsigned char>(id.back())))
    id.pop_back();
  return id.empty() ? 0 : std::stoul(id);
}

bool request_close(const std::string& display, unsigned long window) {
  Display* x = XOpenDisplay(display.c_str());
  if (!x) return false;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // A nonzero Status does not mean the window has closed. The flush sends the event before the
  // connection closes.
  Status sent = XSendEvent(x, window, False, NoEventMask, &event);
  XFlush(x);
  XCloseDisplay(x);
  return sent != 0;
}

double cpu_seconds(int pid) {
  std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  // The command name may hold blanks; the fields after it are counted from ')'.
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  // Counting starts at 3 after ") ", so fields 14 and 15 are utime and stime in ticks. For example
  // 250 + 50 ticks at 100 per second give 3.0 seconds.
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) stime = std::stoull(field);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

long resident_kib(int pid) {
  std::istringstream lines(read_file("/proc/" + std::to_string(pid) + "/status"));
  std::string line;
  while (std::getline(lines, line)) {
    // stol skips the blanks after the label and stops at " kB".
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

FrameCadence cadence_between(const lumisk::testing::DamageWatch& presents,
                             std::chrono::steady_clock::time_point from,
                             std::chrono::steady_clock::time_point to) {
  using std::chrono::duration_cast;
  using std::chrono::milliseconds;
  auto ms = [](std::chrono::steady_clock::time_point at) {
    return duration_cast<milliseconds>(at.time_since_epoch()).count();
  };
  std::vector<std::chrono::steady_clock::time_point> frames;
  for (long long at : presents.frames_between(ms(from), ms(to)))
    frames.push_back(std::chrono::steady_clock::time_point(milliseconds(at)));
  FrameCadence cadence;
  cadence.frames = frames.size();
  // Gaps run from `from` to the first frame, between frames, and from the last frame to `to`. So
  // there is always at least one gap. For example from 0, frames at 10 and 40, to 100 give gaps
  // 10, 30 and 60: longest 60, median 30.
  std::vector<milliseconds> gaps;
  auto previous = from;
  for (auto at : frames) {
    gaps.push_back(duration_cast<milliseconds>(at - previous));
    previous = at;
  }
  gaps.push_back(duration_cast<milliseconds>(to - previous));
  cadence.longest_gap = *std::max_element(gaps.begin(), gaps.end());
  std::sort(gaps.begin(), gaps.end());
  // With an even count this is the upper middle value.
  cadence.median_gap = gaps[gaps.size() / 2];
  return cadence;
}

}  // namespace lumisk::window_test
