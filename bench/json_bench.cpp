// Reading and writing a status reply and a 10 KiB document, ours beside
// nlohmann::json on the same bytes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/json/json.hpp"

namespace {

const std::string STATUS_REPLY = R"({"result":"ok","version":"2.0.1"})";

// A device list of about 10 KiB: nested objects and arrays, escaped and
// non-ASCII strings, integers and doubles.
std::string make_document() {
  std::string text = "{\"devices\":[";
  for (int i = 0; text.size() < 10 * 1024 - 200; ++i) {
    if (i > 0) text += ",";
    char entry[256];
    std::snprintf(entry, sizeof entry,
                  "{\"name\":\"vantoro_test-%04d\",\"address\":\"192.168.%d.%d\",\"port\":%d,"
                  "\"rssi\":%.3f,\"tags\":[\"cast\",\"caf\\u00e9 \\\"lab\\\"\",null,true],"
                  "\"info\":{\"fw\":\"2.0.%d\",\"uptime\":%d}}",
                  i, i / 200, i % 200, 8000 + i, -42.125 - i * 0.37, i, 100000 + i * 977);
    text += entry;
  }
  text += "],\"count\":1,\"ok\":true}";
  return text;
}

const std::string& document() {
  static const std::string text = [] {
    std::string t = make_document();
    if (t.size() < 9 * 1024 || t.size() > 11 * 1024 || !lumisk::json::read(t).ok()) std::abort();
    return t;
  }();
  return text;
}

void read_ours(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    auto value = lumisk::json::read(text);
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void write_ours(benchmark::State& state, const std::string& text) {
  const auto value = lumisk::json::read(text);
  for (auto _ : state) {
    auto out = lumisk::json::to_compact_text(*value);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void read_nlohmann(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    auto value = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void write_nlohmann(benchmark::State& state, const std::string& text) {
  const auto value = nlohmann::json::parse(text);
  for (auto _ : state) {
    auto out = value.dump();
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_read_status_ours(benchmark::State& s) {
  read_ours(s, STATUS_REPLY);
}
void BM_read_status_nlohmann(benchmark::State& s) {
  read_nlohmann(s, STATUS_REPLY);
}
void BM_write_status_ours(benchmark::State& s) {
  write_ours(s, STATUS_REPLY);
}
void BM_write_status_nlohmann(benchmark::State& s) {
  write_nlohmann(s, STATUS_REPLY);
}
void BM_read_10k_ours(benchmark::State& s) {
  read_ours(s, document());
}
void BM_read_10k_nlohmann(benchmark::State& s) {
  read_nlohmann(s, document());
}
void BM_write_10k_ours(benchmark::State& s) {
  write_ours(s, document());
}
void BM_write_10k_nlohmann(benchmark::State& s) {
  write_nlohmann(s, document());
}

BENCHMARK(BM_read_status_ours);
BENCHMARK(BM_read_status_nlohmann);
BENCHMARK(BM_write_status_ours);
BENCHMARK(BM_write_status_nlohmann);
BENCHMARK(BM_read_10k_ours);
BENCHMARK(BM_read_10k_nlohmann);
BENCHMARK(BM_write_10k_ours);
BENCHMARK(BM_write_10k_nlohmann);

}  // namespace
