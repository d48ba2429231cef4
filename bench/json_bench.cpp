// Reading and writing JSON: ours beside RapidJSON (with and without its UTF-8
// check) and nlohmann::json on the same bytes, and the peak heap each takes to
// read a document, in bytes of heap per byte of text.
//
// Run the timings interleaved so that all readers see the same machine:
//   json_bench --benchmark_filter='read_(status|object600|array1M)/' --benchmark_repetitions=15
//     --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
// and the memory figures once each:
//   json_bench --benchmark_filter=heap_
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <rapidjson/document.h>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <new>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/json/json.hpp"

// ---------------------------------------------------------------------------
// Heap accounting: every operator new of the process (ours and nlohmann's) and
// RapidJSON's base allocator count the usable size of each block.

namespace {

// Counted only while a heap benchmark runs, so that the timings pay nothing.
std::atomic<bool> counting{false};
std::atomic<std::size_t> heap_in_use{0};
std::atomic<std::size_t> heap_peak{0};

void count_allocation(void* block) {
  if (block == nullptr || !counting.load(std::memory_order_relaxed)) return;
  const std::size_t now = heap_in_use += malloc_usable_size(block);
  std::size_t peak = heap_peak.load();
  while (now > peak && !heap_peak.compare_exchange_weak(peak, now)) {
  }
}

void count_release(void* block) {
  if (block != nullptr && counting.load(std::memory_order_relaxed)) heap_in_use -= malloc_usable_size(block);
}

// Out of line, so that the compiler does not pair a free() with an inlined new.
[[gnu::noinline]] void* counted_malloc(std::size_t size) {
  void* block = std::malloc(size == 0 ? 1 : size);
  count_allocation(block);
  return block;
}

[[gnu::noinline]] void counted_free(void* block) {
  count_release(block);
  std::free(block);
}

}  // namespace

void* operator new(std::size_t size) {
  if (void* block = counted_malloc(size)) return block;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return counted_malloc(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return counted_malloc(size);
}
void operator delete(void* block) noexcept {
  counted_free(block);
}
void operator delete[](void* block) noexcept {
  counted_free(block);
}
void operator delete(void* block, std::size_t) noexcept {
  counted_free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
  counted_free(block);
}

namespace {

// RapidJSON's allocator interface over the counted heap.
class CountedRapidAllocator {
 public:
  [[maybe_unused]] static const bool kNeedFree = true;  // part of the allocator concept
  void* Malloc(std::size_t size) { return size == 0 ? nullptr : counted_malloc(size); }
  void* Realloc(void* block, std::size_t, std::size_t new_size) {
    if (new_size == 0) {
      counted_free(block);
      return nullptr;
    }
    count_release(block);
    void* moved = std::realloc(block, new_size);
    count_allocation(moved);
    return moved;
  }
  static void Free(void* block) { counted_free(block); }
};

using RapidDocument =
    rapidjson::GenericDocument<rapidjson::UTF8<>, rapidjson::MemoryPoolAllocator<CountedRapidAllocator>,
                               CountedRapidAllocator>;

// ---------------------------------------------------------------------------
// The documents.

const std::string STATUS_REPLY = R"({"result":"ok","version":"2.0.1"})";

// One device record as a status page might describe it: nested objects and
// arrays, escaped and non-ASCII strings, integers and doubles.
std::string device_record(int i) {
  char entry[512];
  std::snprintf(entry, sizeof entry,
                "{\"name\":\"vantoro_test-%04d\",\"address\":\"192.168.%d.%d\",\"port\":%d,"
                "\"rssi\":%.3f,\"tags\":[\"cast\",\"caf\\u00e9 \\\"lab\\\"\",null,true],"
                "\"info\":{\"fw\":\"2.0.%d\",\"uptime\":%d}}",
                i, i / 200 % 256, i % 200, 8000 + i % 1000, -42.125 - i % 100 * 0.37, i % 50,
                100000 + i * 977);
  return entry;
}

// A status reply with the details a device adds: about 600 bytes.
std::string make_object() {
  std::string text =
      "{\"result\":\"ok\",\"version\":\"2.0.1\",\"build\":\"2024-05-17T09:12:44Z\","
      "\"device\":" +
      device_record(42) +
      ",\"network\":{\"ssid\":\"Lab \\u00c9tage 3\",\"bssid\":\"a4:2b:b0:c1:9e:07\",\"channel\":36,"
      "\"signal_dbm\":-51.5,\"ipv4\":\"10.0.3.17\",\"ipv6\":[\"fe80::a62b:b0ff:fec1:9e07\"]},"
      "\"uptime_s\":86523,\"load\":[0.12,0.34,0.29],\"cast\":{\"sessions\":0,\"apps\":[\"Backdrop\","
      "\"Lumisk Test\"],\"muted\":false,\"volume\":0.65},\"errors\":[]}";
  return text;
}

// An array of device records: about 1 MiB.
std::string make_array() {
  std::string text = "[";
  for (int i = 0; text.size() < 1024 * 1024 - 300; ++i) {
    if (i > 0) text += ",";
    text += device_record(i);
  }
  text += "]";
  return text;
}

constexpr std::size_t LARGE = 10 * 1024 * 1024;

// 10 MiB of `[first,second,first,second,…]`.
std::string make_repeated_array(std::string_view first, std::string_view second) {
  std::string text = "[";
  text.reserve(LARGE + first.size() + second.size() + 2);
  for (bool odd = false; text.size() < LARGE; odd = !odd) {
    if (text.size() > 1) text += ",";
    text += odd ? second : first;
  }
  text += "]";
  return text;
}

// 10 MiB of `{"a":0,"b":0,…}`: every key distinct and as short as it can be.
std::string make_short_keys() {
  std::string text = "{";
  for (unsigned i = 0; text.size() < LARGE; ++i) {
    if (i > 0) text += ",";
    text += '"';
    unsigned n = i;
    do {
      text += static_cast<char>('a' + n % 26);
      n /= 26;
    } while (n > 0);
    text += "\":0";
  }
  text += "}";
  return text;
}

// 10 MiB of arrays nested as deep as the reader allows, side by side.
std::string make_deep() {
  const std::string part = std::string(127, '[') + std::string(127, ']');
  return make_repeated_array(part, part);
}

// The same with objects of one member.
std::string make_deep_objects() {
  std::string part;
  for (int i = 0; i < 127; ++i)
    part += "{\"\":";
  part += "0" + std::string(127, '}');
  return make_repeated_array(part, part);
}

// 10 MiB of the smallest objects whose keys stand out of order.
std::string make_unsorted_pairs() {
  return make_repeated_array("{\"a\":0,\"\":0}", "{\"a\":0,\"\":0}");
}

const std::string& text_of(std::string (*make)()) {
  static std::map<std::string (*)(), std::string> made;
  auto [it, fresh] = made.try_emplace(make);
  if (fresh) {
    it->second = make();
    if (!lumisk::json::read(it->second).ok()) std::abort();
  }
  return it->second;
}

std::string make_zeros() {
  return make_repeated_array("0", "0");
}
std::string make_empty_objects() {
  return make_repeated_array("{}", "{}");
}
std::string make_empty_arrays() {
  return make_repeated_array("[]", "[]");
}
std::string make_short_strings() {
  return make_repeated_array("\"\"", "\" \"");
}

// ---------------------------------------------------------------------------
// The readers.

struct Reader {
  const char* name;
  std::function<void(const std::string&)> read;  // reads the text and drops the value
};

void read_ours(const std::string& text) {
  auto value = lumisk::json::read(text);
  if (!value.ok()) std::abort();
  benchmark::DoNotOptimize(value);
}

template <unsigned FLAGS>
void read_rapidjson(const std::string& text) {
  RapidDocument document;
  document.Parse<FLAGS>(text.data(), text.size());
  if (document.HasParseError()) std::abort();
  benchmark::DoNotOptimize(document);
}

void read_nlohmann(const std::string& text) {
  auto value = nlohmann::json::parse(text);
  benchmark::DoNotOptimize(value);
}

const Reader READERS[] = {
    {"ours", read_ours},
    {"rapidjson_utf8", read_rapidjson<rapidjson::kParseValidateEncodingFlag>},
    {"rapidjson", read_rapidjson<rapidjson::kParseDefaultFlags>},
    {"nlohmann", read_nlohmann},
};

void time_reading(benchmark::State& state, const Reader& reader, const std::string& text) {
  for (auto _ : state)
    reader.read(text);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// One read with the heap counted: the peak above what was in use before, per
// byte of text (the text itself is the caller's and not counted).
void heap_of_reading(benchmark::State& state, const Reader& reader, const std::string& text) {
  std::size_t extra = 0;
  for (auto _ : state) {
    heap_in_use = 0;
    heap_peak = 0;
    counting = true;
    reader.read(text);
    counting = false;
    extra = heap_peak.load();
  }
  state.counters["heap_bytes"] = static_cast<double>(extra);
  state.counters["heap_per_text_byte"] = static_cast<double>(extra) / static_cast<double>(text.size());
}

void write_ours(benchmark::State& state, const std::string& text) {
  const auto value = lumisk::json::read(text);
  for (auto _ : state) {
    auto out = lumisk::json::to_compact_text(*value);
    benchmark::DoNotOptimize(out);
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

struct Input {
  const char* name;
  std::string (*make)();
};

const std::string& status_text() {
  return STATUS_REPLY;
}

// The three that a status check meets, written back as compact text too.
const Input WRITTEN[] = {
    {"status", nullptr},
    {"object600", make_object},
    {"array1M", make_array},
};

// Everything read, timed and with its heap counted.
const Input READ[] = {
    {"status", nullptr},
    {"object600", make_object},
    {"array1M", make_array},
    {"zeros10M", make_zeros},
    {"empty_objects10M", make_empty_objects},
    {"empty_arrays10M", make_empty_arrays},
    {"short_strings10M", make_short_strings},
    {"short_keys10M", make_short_keys},
    {"deep10M", make_deep},
    {"deep_objects10M", make_deep_objects},
    {"unsorted_pairs10M", make_unsorted_pairs},
};

const std::string& input_text(const Input& input) {
  return input.make == nullptr ? status_text() : text_of(input.make);
}

const bool registered = [] {
  for (const Input& input : READ) {
    for (const Reader& reader : READERS) {
      benchmark::RegisterBenchmark((std::string("read_") + input.name + "/" + reader.name).c_str(),
                                   [&](benchmark::State& s) { time_reading(s, reader, input_text(input)); });
    }
  }
  for (const Input& input : READ) {
    for (const Reader& reader : READERS) {
      benchmark::RegisterBenchmark(
          (std::string("heap_") + input.name + "/" + reader.name).c_str(),
          [&](benchmark::State& s) { heap_of_reading(s, reader, input_text(input)); })
          ->Iterations(1);
    }
  }
  for (const Input& input : WRITTEN) {
    benchmark::RegisterBenchmark((std::string("write_") + input.name + "/ours").c_str(),
                                 [&](benchmark::State& s) { write_ours(s, input_text(input)); });
    benchmark::RegisterBenchmark((std::string("write_") + input.name + "/nlohmann").c_str(),
                                 [&](benchmark::State& s) { write_nlohmann(s, input_text(input)); });
  }
  return true;
}();

}  // namespace
