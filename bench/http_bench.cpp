// The status check beside curl, both against one local nginx on 127.0.0.1:
//   - a warm https check with the built-in roots against one with the test CA
//     alone, and against curl handed the same roots (its time_total);
//   - a 10 MiB JSON body sent gzip-encoded: the client's body read and the
//     whole check against `curl --compressed`, and the JSON reading alone.
// The server's certificate comes from a throw-away test CA, so it cannot chain
// to a public root: the "built-in" case hands the client the built-in set
// plus the test CA, read into one store once, exactly as the program reads
// its own set; the real built-in set alone is measured too, failing at the
// chain's verification. Run it in a network namespace, with interleaving:
//   tools/netns-run.sh build/dev/bench/http_bench --benchmark_repetitions=15
//     --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "fixtures/http_script_server.hpp"
#include "fixtures/local_nginx.hpp"
#include "fixtures/tls_test_pki.hpp"
#include "http_probe/http_check.hpp"
#include "platform/embedded.hpp"
#include "platform/http/client.hpp"
#include "platform/http/reply_head.hpp"
#include "platform/json/json.hpp"

namespace {

namespace fs = std::filesystem;
using namespace lumisk;
using namespace std::chrono_literals;

// A status reply just under the body limit: the "ok" members, then records
// of devices with random names and readings, which gzip to about 3 MiB.
std::string big_status_json() {
  std::mt19937 random(20240611);
  std::string json = R"({"result":"ok","version":"bench-10m","devices":[)";
  const std::size_t target = http_probe::MAX_JSON_BODY - 256;
  char item[160];
  for (unsigned id = 0;; ++id) {
    int n = std::snprintf(item, sizeof item, R"(%s{"id":%u,"name":"rx-%08x%04x","rssi":%d,"load":%.6f})",
                          id == 0 ? "" : ",", id, static_cast<unsigned>(random()),
                          static_cast<unsigned>(random() & 0xFFFF), -30 - static_cast<int>(random() % 60),
                          static_cast<double>(random() % 1000000) / 1e6);
    if (json.size() + static_cast<std::size_t>(n) + 2 > target) break;
    json.append(item, static_cast<std::size_t>(n));
  }
  json += "]}";
  return json;
}

std::string gzip_of(std::string_view text) {
  z_stream z{};
  deflateInit2(&z, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, text.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

class BenchServer {
 public:
  BenchServer()
      : nginx_("lumisk-bench-nginx", "  keepalive_timeout 0;\n", [](const std::string& d) {
          return "    location = /status { default_type application/json; alias " + d +
                 "/html/status.json; }\n"
                 "    location = /big/status { default_type application/json; gzip_static on; alias " +
                 d + "/html/big.json; }\n";
        }) {
    if (!nginx_.failure().empty()) {
      std::fprintf(stderr, "%s\n", nginx_.failure().c_str());
      std::abort();
    }
    const fs::path dir = nginx_.folder();
    std::string built_in(reinterpret_cast<const char*>(embedded::root_certificates.data()),
                         embedded::root_certificates.size());
    built_in_plus_ca_ = built_in + nginx_.pki().ca.certificate_pem;
    testing::write_file(dir / "built-in-plus-ca.pem", built_in_plus_ca_);
    testing::write_file(dir / "html" / "status.json", R"({"result":"ok","version":"bench"})");
    big_json_ = big_status_json();
    big_gzip_ = gzip_of(big_json_);
    testing::write_file(dir / "html" / "big.json", big_json_);
    testing::write_file(dir / "html" / "big.json.gz", big_gzip_);
  }

  std::string https_status() const {
    return "https://localhost:" + std::to_string(nginx_.https_port()) + "/status";
  }
  std::string http_big_base() const {
    return "http://127.0.0.1:" + std::to_string(nginx_.http_port()) + "/big";
  }
  std::string http_big_status() const {
    return "http://127.0.0.1:" + std::to_string(nginx_.http_port()) + "/big/status";
  }
  std::span<const std::uint8_t> ca() const { return nginx_.pki().ca_bundle(); }
  std::span<const std::uint8_t> built_in_plus_ca() const {
    return {reinterpret_cast<const std::uint8_t*>(built_in_plus_ca_.data()), built_in_plus_ca_.size()};
  }
  fs::path built_in_plus_ca_file() const { return nginx_.folder() / "built-in-plus-ca.pem"; }
  const std::string& big_json() const { return big_json_; }
  const std::string& big_gzip() const { return big_gzip_; }

 private:
  testing::LocalNginx nginx_;
  std::string built_in_plus_ca_;
  std::string big_json_;
  std::string big_gzip_;
};

// Minor page faults of the process so far: first writes to pages that the
// allocator took from the system.
long page_faults() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

// Reports the page faults per iteration of the timed loop.
class FaultCounter {
 public:
  explicit FaultCounter(benchmark::State& state) : state_(state), start_(page_faults()) {}
  ~FaultCounter() {
    if (state_.iterations() > 0)
      state_.counters["faults"] =
          static_cast<double>(page_faults() - start_) / static_cast<double>(state_.iterations());
  }

 private:
  benchmark::State& state_;
  long start_;
};

BenchServer& server() {
  static BenchServer nginx;
  return nginx;
}

http::ClientSettings settings_with(http::TrustAnchors anchors) {
  http::ClientSettings s;
  s.timeout = 8s;
  s.connect_timeout = 30s;
  s.trust_anchors = std::move(anchors);
  return s;
}

// One curl run: its own time_total in seconds, or a negative value when it failed.
double curl_time_total(const std::string& options) {
  const std::string command = "curl -s -S -o /dev/null -w '%{time_total}' " + options;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  double seconds = -1;
  if (std::fscanf(pipe, "%lf", &seconds) != 1) seconds = -1;
  if (::pclose(pipe) != 0) return -1;
  return seconds;
}

void run_curl(benchmark::State& state, const std::string& options) {
  for (auto _ : state) {
    double seconds = curl_time_total(options);
    if (seconds < 0) {
      state.SkipWithError("curl failed");
      break;
    }
    state.SetIterationTime(seconds);
  }
}

// ---------------------------------------------------------------------------
// https: the store's cost

void https_check(benchmark::State& state, const http::TrustAnchors& anchors,
                 http_probe::HttpCheckStatus expected) {
  const http::ClientSettings s = settings_with(anchors);
  const std::string url = server().https_status();
  auto check = [&] { return http_probe::classify_status_reply(http_probe::fetch_status_reply(url, s)); };
  if (check().status != expected) {  // also warms the process up
    state.SkipWithError("unexpected outcome");
    return;
  }
  for (auto _ : state)
    benchmark::DoNotOptimize(check());
}

void BM_HttpsWarm_TestCaAlone(benchmark::State& state) {
  https_check(state, http::TrustAnchors::from_pem(server().ca()), http_probe::HttpCheckStatus::Ok);
}
BENCHMARK(BM_HttpsWarm_TestCaAlone)->Unit(benchmark::kMillisecond);

void BM_HttpsWarm_BuiltInPlusTestCa(benchmark::State& state) {
  https_check(state, http::TrustAnchors::from_pem(server().built_in_plus_ca()),
              http_probe::HttpCheckStatus::Ok);
}
BENCHMARK(BM_HttpsWarm_BuiltInPlusTestCa)->Unit(benchmark::kMillisecond);

// The program's own store: the handshake runs to the chain's verification, which fails.
void BM_HttpsWarm_BuiltInAloneFailsVerify(benchmark::State& state) {
  https_check(state, http::TrustAnchors::built_in(), http_probe::HttpCheckStatus::Error);
}
BENCHMARK(BM_HttpsWarm_BuiltInAloneFailsVerify)->Unit(benchmark::kMillisecond);

// What every check paid before the store was shared: reading the set anew.
void BM_HttpsCold_BuiltInPlusTestCaReadPerCheck(benchmark::State& state) {
  const std::string url = server().https_status();
  for (auto _ : state) {
    const http::ClientSettings s = settings_with(http::TrustAnchors::from_pem(server().built_in_plus_ca()));
    benchmark::DoNotOptimize(http_probe::classify_status_reply(http_probe::fetch_status_reply(url, s)));
  }
}
BENCHMARK(BM_HttpsCold_BuiltInPlusTestCaReadPerCheck)->Unit(benchmark::kMillisecond);

void BM_Curl_HttpsBuiltInPlusTestCa(benchmark::State& state) {
  run_curl(state, "--cacert " + server().built_in_plus_ca_file().string() + " " + server().https_status());
}
BENCHMARK(BM_Curl_HttpsBuiltInPlusTestCa)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------
// A 10 MiB JSON body, gzip-encoded on the wire

http::ClientSettings plain_settings() {
  return settings_with(http::TrustAnchors());
}

void BM_GzipBody_ClientRead(benchmark::State& state) {
  const http::ClientSettings s = plain_settings();
  const std::string url = server().http_big_status();
  FaultCounter faults(state);
  for (auto _ : state) {
    auto response = http::get(url, s);
    if (!response) {
      state.SkipWithError(response.error().text().c_str());
      break;
    }
    auto body = response->read_body(http_probe::MAX_JSON_BODY);
    if (!body || body->size() != server().big_json().size()) {
      state.SkipWithError("body not read whole");
      break;
    }
    benchmark::DoNotOptimize(body->data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * server().big_json().size()));
}
BENCHMARK(BM_GzipBody_ClientRead)->Unit(benchmark::kMillisecond);

// The same on a thread of its own, as a check runs: its memory comes from
// an arena that was handed back by the thread before.
void BM_GzipBody_ClientReadOnItsThread(benchmark::State& state) {
  const http::ClientSettings s = plain_settings();
  const std::string url = server().http_big_status();
  FaultCounter faults(state);
  for (auto _ : state) {
    bool whole = false;
    std::thread worker([&] {
      auto response = http::get(url, s);
      if (!response) return;
      auto body = response->read_body(http_probe::MAX_JSON_BODY);
      whole = body && body->size() == server().big_json().size();
    });
    worker.join();
    if (!whole) {
      state.SkipWithError("body not read whole");
      break;
    }
  }
}
BENCHMARK(BM_GzipBody_ClientReadOnItsThread)->Unit(benchmark::kMillisecond);

void BM_GzipBody_WholeCheck(benchmark::State& state) {
  const http::ClientSettings s = plain_settings();
  const std::string url = server().http_big_status();
  FaultCounter faults(state);
  for (auto _ : state) {
    auto j = http_probe::classify_status_reply(http_probe::fetch_status_reply(url, s));
    if (j.status != http_probe::HttpCheckStatus::Ok) {
      state.SkipWithError(j.error.value_or("not ok").c_str());
      break;
    }
  }
}
BENCHMARK(BM_GzipBody_WholeCheck)->Unit(benchmark::kMillisecond);

// As the program runs it: a thread of its own for each check, its record sent on a queue.
void BM_GzipBody_WholeCheckOnItsThread(benchmark::State& state) {
  const http::ClientSettings s = plain_settings();
  const std::string url = server().http_big_base();
  auto [sender, receiver] = channel::unbounded<http_probe::HttpCheckResult>();
  FaultCounter faults(state);
  for (auto _ : state) {
    std::thread worker([&, tx = sender]() mutable { http_probe::run_http_check(url, std::move(tx), s); });
    worker.join();
    auto record = receiver.try_recv();
    if (!record || record->status != http_probe::HttpCheckStatus::Ok) {
      state.SkipWithError("not ok");
      break;
    }
  }
}
BENCHMARK(BM_GzipBody_WholeCheckOnItsThread)->Unit(benchmark::kMillisecond);

void BM_GzipBody_JsonReadAlone(benchmark::State& state) {
  const std::string& text = server().big_json();
  const std::span bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  {
    // The heap that the value holds, per byte of its text.
    const auto before = ::mallinfo2();
    auto value = json::read(bytes);
    const auto after = ::mallinfo2();
    const double held =
        static_cast<double>((after.uordblks + after.hblkhd) - (before.uordblks + before.hblkhd));
    state.counters["value_bytes_per_text_byte"] = held / static_cast<double>(text.size());
  }
  FaultCounter faults(state);
  for (auto _ : state) {
    auto value = json::read(bytes);
    benchmark::DoNotOptimize(value.ok());
  }
}
BENCHMARK(BM_GzipBody_JsonReadAlone)->Unit(benchmark::kMillisecond);

void BM_Curl_GzipBodyCompressed(benchmark::State& state) {
  run_curl(state, "--compressed " + server().http_big_status());
}
BENCHMARK(BM_Curl_GzipBodyCompressed)->UseManualTime()->Unit(benchmark::kMillisecond);

// In memory: the body reader over the gzip bytes as the wire gives them
// (64 KiB at a time), against zlib inflating the whole member into a buffer
// of the right size (the floor).
void BM_GzipBody_ReaderInMemory(benchmark::State& state) {
  const std::string& gz = server().big_gzip();
  const std::span bytes(reinterpret_cast<const std::uint8_t*>(gz.data()), gz.size());
  http::ReplyHead head;
  head.status = 200;
  head.gzip = true;
  head.content_length = gz.size();
  FaultCounter faults(state);
  for (auto _ : state) {
    auto body = http::read_reply_body(bytes, head, http_probe::MAX_JSON_BODY);
    if (!body || body->size() != server().big_json().size()) {
      state.SkipWithError("body not read whole");
      break;
    }
    benchmark::DoNotOptimize(body->data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * server().big_json().size()));
}
BENCHMARK(BM_GzipBody_ReaderInMemory)->Unit(benchmark::kMillisecond);

void BM_ZlibInflate_Floor(benchmark::State& state) {
  const std::string& gz = server().big_gzip();
  for (auto _ : state) {
    std::vector<std::uint8_t> out(server().big_json().size());
    z_stream z{};
    inflateInit2(&z, 16 + MAX_WBITS);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gz.data()));
    z.avail_in = static_cast<uInt>(gz.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    benchmark::DoNotOptimize(inflate(&z, Z_FINISH));
    inflateEnd(&z);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * server().big_json().size()));
}
BENCHMARK(BM_ZlibInflate_Floor)->Unit(benchmark::kMillisecond);

// What it costs here to give 10 MiB of fresh pages their first write: the
// price of memory that the allocator handed back to the system and takes
// again (one write per 4 KiB page).
void BM_PageFaults_TenMiB(benchmark::State& state) {
  const std::size_t size = std::size_t{10} << 20;
  for (auto _ : state) {
    void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) {
      state.SkipWithError("mmap failed");
      break;
    }
    auto* bytes = static_cast<volatile std::uint8_t*>(p);
    for (std::size_t at = 0; at < size; at += 4096)
      bytes[at] = 1;
    ::munmap(p, size);
  }
}
BENCHMARK(BM_PageFaults_TenMiB)->Unit(benchmark::kMillisecond);

// A head whose header line is just under the limit, handed over a byte at a
// time (a server that trickles): the reader's time grows with the bytes.
void BM_ReplyHead_LongLineByteByByte(benchmark::State& state) {
  const std::string head = "HTTP/1.1 200 OK\r\nX-Long: " + std::string(http::MAX_HEADER_LINE - 8, 'a') +
                           "\r\nContent-Length: 0\r\n\r\n";
  const std::span bytes(reinterpret_cast<const std::uint8_t*>(head.data()), head.size());
  for (auto _ : state) {
    auto parsed = http::parse_reply_head(bytes, static_cast<std::size_t>(state.range(0)));
    if (!parsed) state.SkipWithError(parsed.error().text.c_str());
  }
}
BENCHMARK(BM_ReplyHead_LongLineByteByByte)->Arg(1)->Arg(4096)->Unit(benchmark::kMillisecond);

}  // namespace
