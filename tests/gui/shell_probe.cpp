// A small application for the window tests: opens the shell with the options
// from its arguments and writes one line to standard output per frame, so the
// test can count frames and see when they come.
//   shell_probe TITLE WIDTH HEIGHT MIN_WIDTH MIN_HEIGHT REPAINT_MS
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/embedded.hpp"
#include "platform/gui/icon.hpp"
#include "platform/gui/shell.hpp"

namespace {

using namespace lumisk::gui;

long long now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

class Probe final : public ShellApplication {
 public:
  explicit Probe(int repaint_ms) : repaint_ms_(repaint_ms) {}
  void update(Frame& frame) override {
    std::printf("frame %lld\n", now_ms());
    std::fflush(stdout);
    if (repaint_ms_ > 0) frame.request_repaint_after(std::chrono::milliseconds(repaint_ms_));
    frame.central_panel([](Ui& ui) { ui.label("Window probe ✓ ⟳ →"); });
  }

 private:
  int repaint_ms_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fprintf(stderr, "usage: shell_probe TITLE WIDTH HEIGHT MIN_WIDTH MIN_HEIGHT REPAINT_MS\n");
    return 2;
  }
  WindowOptions options;
  options.title = argv[1];
  options.inner_size = {std::strtof(argv[2], nullptr), std::strtof(argv[3], nullptr)};
  options.min_inner_size = Vec2{std::strtof(argv[4], nullptr), std::strtof(argv[5], nullptr)};
  int repaint_ms = std::atoi(argv[6]);
  auto icon = decode_icon(lumisk::embedded::favicon_ico);
  if (!icon.ok()) {
    std::fprintf(stderr, "failed to decode favicon.ico: %s\n", icon.error().c_str());
    return 101;
  }
  options.icon = WindowIcon{icon->rgba, icon->width, icon->height};
  auto result = run_shell(options.title, options, [repaint_ms](const CreationContext& context) {
    std::printf("created scale %.2f\n", context.content_scale);
    std::fflush(stdout);
    return std::make_unique<Probe>(repaint_ms);
  });
  if (!result.ok()) {
    std::fprintf(stderr, "Error: %s\n", result.error().c_str());
    return 1;
  }
  return 0;
}
