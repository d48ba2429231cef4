// A small application for the window tests: opens the shell with the options
// from its arguments and writes one line to standard output per frame (per
// update: the shell presents only frames that look different), so the test can
// count frames and see when they come. With CHANGE_EVERY above 0 the label
// changes every CHANGE_EVERY frames, and the probe says "change" just before
// the frame that shows it.
//   shell_probe TITLE WIDTH HEIGHT MIN_WIDTH MIN_HEIGHT REPAINT_MS [CHANGE_EVERY]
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
  Probe(int repaint_ms, int change_every) : repaint_ms_(repaint_ms), change_every_(change_every) {}
  void update(Frame& frame) override {
    if (change_every_ > 0 && frames_ % change_every_ == 0 && frames_ > 0) {
      ++changes_;
      std::printf("change %lld\n", now_ms());
    }
    ++frames_;
    std::printf("frame %lld\n", now_ms());
    std::fflush(stdout);
    if (repaint_ms_ > 0) frame.request_repaint_after(std::chrono::milliseconds(repaint_ms_));
    std::string text = "Window probe ✓ ⟳ → " + std::to_string(changes_);
    frame.central_panel([&](Ui& ui) { ui.label(text); });
  }

 private:
  int repaint_ms_;
  int change_every_;
  long long frames_ = 0;
  long long changes_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7 && argc != 8) {
    std::fprintf(stderr,
                 "usage: shell_probe TITLE WIDTH HEIGHT MIN_WIDTH MIN_HEIGHT REPAINT_MS [CHANGE_EVERY]\n");
    return 2;
  }
  WindowOptions options;
  options.title = argv[1];
  options.inner_size = {std::strtof(argv[2], nullptr), std::strtof(argv[3], nullptr)};
  options.min_inner_size = Vec2{std::strtof(argv[4], nullptr), std::strtof(argv[5], nullptr)};
  int repaint_ms = std::atoi(argv[6]);
  int change_every = argc == 8 ? std::atoi(argv[7]) : 0;
  auto icon = decode_icon(lumisk::embedded::favicon_ico);
  if (!icon.ok()) {
    std::fprintf(stderr, "failed to decode favicon.ico: %s\n", icon.error().c_str());
    return 101;
  }
  options.icon = WindowIcon{icon->rgba, icon->width, icon->height};
  auto result = run_shell(options.title, options, [repaint_ms, change_every](const CreationContext& context) {
    std::printf("created scale %.2f\n", context.content_scale);
    std::fflush(stdout);
    return std::make_unique<Probe>(repaint_ms, change_every);
  });
  if (!result.ok()) {
    std::fprintf(stderr, "Error: %s\n", result.error().c_str());
    return 1;
  }
  return 0;
}
