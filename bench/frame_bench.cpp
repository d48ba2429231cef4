// One frame of the whole window as the program draws it, without the window:
// the per-frame update, the panels and the toolkit's own work, headless, with
// nothing recorded (as in the window). An idle window beside one whose event
// log is full: the log's lines must cost little, since most are out of view.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "fixtures/headless.hpp"
#include "ui/event_log.hpp"
#include "ui/frame.hpp"
#include "ui/start_up.hpp"

namespace {

using namespace lumisk;

void run_frames(benchmark::State& state, std::size_t log_lines) {
  gui::HeadlessHarness h({.time_step = std::chrono::milliseconds(80), .record = false});
  ui::AppState app = ui::create_app_state(1'700'000'000, 4660, err(std::string("none")));
  for (std::size_t i = 0; app.log.size() < log_lines; ++i) {
    ui::push_log_line(app, "✓ MDNS FROM VANTORO FOUND: vantoro_test-" + std::to_string(i) +
                               "._googlecast._tcp.local  (a line long enough to wrap in a narrow window)");
  }
  auto draw = [&](gui::Frame& f) { ui::update_frame(app, f); };
  h.frames(5, draw);  // panels and scroll areas settle
  for (auto _ : state)
    h.frame(draw);
}

void BM_IdleWindowFrame(benchmark::State& state) {
  run_frames(state, 1);
}
BENCHMARK(BM_IdleWindowFrame)->Unit(benchmark::kMicrosecond);

void BM_FullLogFrame(benchmark::State& state) {
  run_frames(state, ui::LOG_MAX_LINES);
}
BENCHMARK(BM_FullLogFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
