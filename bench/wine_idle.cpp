// The idle window's CPU under wine beside the Linux program's on the same
// kind of X server: each program in turn, round after round, with an Xvfb of
// its own, no scan and no check, software OpenGL. Under wine the program's
// work is spread over wine's server and helpers, so its figure is the CPU of
// every process in the mount namespace that tools/wine-run.sh makes for it.
//
//   bench/wine_idle.sh [ROUNDS]    (runs this in a network namespace of its own)
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ui/window_support.hpp"

namespace {

using namespace std::chrono_literals;
using lumisk::window_test::Child;
using lumisk::window_test::cpu_seconds;
using lumisk::window_test::find_program_window;
using lumisk::window_test::request_close;
using lumisk::window_test::run;
using lumisk::window_test::VirtualDisplay;

double namespace_cpu_seconds(int pid) {
  std::error_code ignored;
  const auto own = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/ns/mnt", ignored);
  double total = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0]))) continue;
    std::error_code failed;
    if (std::filesystem::read_symlink(entry.path() / "ns/mnt", failed) != own || failed) continue;
    // A process may end between the listing and the reading of its counters.
    std::ifstream stat(entry.path() / "stat");
    if (!stat || stat.peek() == std::ifstream::traits_type::eof()) continue;
    total += cpu_seconds(std::stoi(name));
  }
  return total;
}

// Percent of one core over `measure`, after `settle` for start-up; negative
// when the window did not come or did not close with status 0.
double idle_percent(const std::vector<std::string>& argv, bool wine, const std::string& dir) {
  VirtualDisplay display(dir, "1280x1024x24");
  Child program(argv, {"DISPLAY=" + display.name(), "LIBGL_ALWAYS_SOFTWARE=1", "WAYLAND_DISPLAY"},
                dir + "/program.out", dir + "/program.err");
  const unsigned long window = find_program_window(display.name(), 60s);
  if (window == 0) {
    std::fprintf(stderr, "no window: %s\n", program.errors().c_str());
    return -1;
  }
  std::this_thread::sleep_for(3s);
  const auto cpu = [&] { return wine ? namespace_cpu_seconds(program.pid()) : cpu_seconds(program.pid()); };
  const double before = cpu();
  const auto begin = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(10s);
  const double used = cpu() - before;
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  if (!request_close(display.name(), window) || program.wait_for_exit(20s) != std::optional<int>(0)) {
    std::fprintf(stderr, "the window did not close with status 0: %s\n", program.errors().c_str());
    return -1;
  }
  return 100.0 * used / wall;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: %s WINE_RUN WINE_PREFIX LUMISK_EXE LUMISK ROUNDS\n", argv[0]);
    return 2;
  }
  const std::vector<std::string> exe = {argv[1], argv[2], argv[3]};
  const std::vector<std::string> linux_program = {argv[4]};
  const int rounds = std::atoi(argv[5]);
  const std::string dir = (std::filesystem::temp_directory_path() / "lumisk-wine-idle").string();
  std::filesystem::create_directories(dir);
  std::vector<double> wine, native, ratio;
  for (int r = 0; r < rounds; ++r) {
    const double w = idle_percent(exe, true, dir);
    const double l = idle_percent(linux_program, false, dir);
    if (w < 0 || l < 0) return 1;
    std::printf("round %d: lumisk.exe under wine %.2f %%, lumisk on Linux %.2f %% of one core\n", r + 1, w,
                l);
    std::fflush(stdout);
    wine.push_back(w);
    native.push_back(l);
    ratio.push_back(l > 0 ? w / l : 0);
  }
  const auto range = [](const std::vector<double>& v) {
    return std::to_string(*std::min_element(v.begin(), v.end())) + " to " +
           std::to_string(*std::max_element(v.begin(), v.end()));
  };
  std::printf("median of %d rounds: wine %.2f %% (%s), Linux %.2f %% (%s), wine/Linux %.2f (%s)\n", rounds,
              median(wine), range(wine).c_str(), median(native), range(native).c_str(), median(ratio),
              range(ratio).c_str());
  return 0;
}
