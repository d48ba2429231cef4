// One frame of the whole window as the program draws it, without the window:
// the per-frame update, the panels and the toolkit's own work, headless, with
// nothing recorded (as in the window). An idle window beside one whose event
// log is full: the log's lines must cost little, since most are out of view.
// Beside them the longest texts the program can hold: a reply of 10 MiB judged
// bad (in its row and in its log line), a log of 600 found lines of names of
// 255 bytes, and found lines pouring in as a flood brings them. The GPU's share
// is not measured; the layer hands it only what is visible in each case.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "fixtures/check_result_record.hpp"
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

std::string reply_without_result(std::size_t size) {
  std::string body = "{\"items\":[";
  while (body.size() + 20 < size)
    body += "\"vantoro_test\",";
  return body + "\"end\"]}";
}

ui::AppState ordinary_state() {
  ui::AppState state = ui::create_app_state(
      1'700'000'000, 4660, std::vector<net::ListedAddress>{{"eth0", net::Ipv4Address{10, 1, 2, 3}}});
  for (int i = 0; i < 3; ++i)
    ui::store_http_result(state, fixtures::check_result_record(
                                     "http://receiver-" + std::to_string(i) + ".local:8008",
                                     http_probe::HttpCheckStatus::Ok, "1.4", std::nullopt, 12, "10:00:00"));
  for (int i = 0; i < 40; ++i)
    ui::push_log_line(state, "\u2192 Query sent: _googlecast._tcp.local.  (class=10, txn_id=0x4C4B)");
  return state;
}

void run_frames(benchmark::State& bench, ui::AppState& state) {
  gui::HeadlessHarness h({.display_size = {1700, 900}, .record = false});
  auto frame = [&](gui::Frame& f) { ui::update_frame(state, f); };
  h.frames(3, frame);  // laid out once; the panels have taken their sizes
  for (auto _ : bench)
    h.frame(frame);
  // What the frame hands the toolkit: its cost follows these, not the texts' lengths.
  bench.counters["characters"] = static_cast<double>(h.draw_stats().characters);
  bench.counters["vertices"] = static_cast<double>(h.draw_stats().vertices);
}

void BM_OrdinaryFrame(benchmark::State& bench) {
  ui::AppState state = ordinary_state();
  run_frames(bench, state);
}
BENCHMARK(BM_OrdinaryFrame)->Unit(benchmark::kMillisecond);

void run_frames_with_a_reply(benchmark::State& bench, std::size_t size) {
  ui::AppState state = ordinary_state();
  const std::string url = "http://receiver-big.local:8008";
  const std::string error = "result != \"ok\": " + reply_without_result(size);
  ui::store_http_result(state, fixtures::check_result_record(url, http_probe::HttpCheckStatus::BadResponse,
                                                             std::nullopt, error, 900, "10:00:01"));
  ui::push_log_line(state, "HTTP Error: " + url + "  " + error);
  run_frames(bench, state);
}

void BM_FrameWithATenMebibyteReply(benchmark::State& bench) {
  run_frames_with_a_reply(bench, 10 * 1024 * 1024);
}
BENCHMARK(BM_FrameWithATenMebibyteReply)->Unit(benchmark::kMillisecond);

// The yardstick for the one above: a reply long enough to fill the row's and
// the log's visible part just the same, so that only the length differs.
void BM_FrameWithASixtyFourKibibyteReply(benchmark::State& bench) {
  run_frames_with_a_reply(bench, 64 * 1024);
}
BENCHMARK(BM_FrameWithASixtyFourKibibyteReply)->Unit(benchmark::kMillisecond);

// A version of 10 MiB: one line in the row's header, and in the log's "HTTP OK: " line.
void BM_FrameWithATenMebibyteVersion(benchmark::State& bench) {
  ui::AppState state = ordinary_state();
  const std::string url = "http://receiver-big.local:8008";
  const std::string version = reply_without_result(10 * 1024 * 1024);
  ui::store_http_result(state, fixtures::check_result_record(url, http_probe::HttpCheckStatus::Ok, version,
                                                             std::nullopt, 900, "10:00:01"));
  ui::push_log_line(state, "HTTP OK: " + url + "  version=" + version + "  (900ms)");
  run_frames(bench, state);
}
BENCHMARK(BM_FrameWithATenMebibyteVersion)->Unit(benchmark::kMillisecond);

void BM_FrameWithALogOfLongFoundLines(benchmark::State& bench) {
  ui::AppState state = ordinary_state();
  const std::string name = "vantoro_test-" + std::string(50, 'f') + "." + std::string(63, 'l') + "." +
                           std::string(63, 'o') + "." + std::string(38, 'n') + "._googlecast._tcp.local";
  for (int i = 0; i < 600; ++i)
    ui::push_log_line(state, "\u2713 MDNS FROM VANTORO FOUND: " + name);
  run_frames(bench, state);
}
BENCHMARK(BM_FrameWithALogOfLongFoundLines)->Unit(benchmark::kMillisecond);

// The flood as the window meets it: every frame takes a batch of new found
// lines, each laid out anew, while the oldest leave the log.
void BM_FrameWhileFoundLinesPourIn(benchmark::State& bench) {
  ui::AppState state = ordinary_state();
  gui::HeadlessHarness h({.display_size = {1700, 900}, .record = false});
  auto frame = [&](gui::Frame& f) { ui::update_frame(state, f); };
  const std::string name = "vantoro_test-" + std::string(50, 'f') + "." + std::string(63, 'l') + "." +
                           std::string(63, 'o') + "." + std::string(38, 'n') + "._googlecast._tcp.local";
  int n = 0;
  for (auto _ : bench) {
    for (int i = 0; i < 200; ++i)
      ui::push_log_line(state, "\u2713 MDNS FROM VANTORO FOUND: " + name + std::to_string(n++));
    h.frame(frame);
  }
}
BENCHMARK(BM_FrameWhileFoundLinesPourIn)->Unit(benchmark::kMillisecond);

}  // namespace
