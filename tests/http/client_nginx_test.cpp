// A real web server that we did not write: Debian's nginx, started on
// 127.0.0.1 with its configuration, pid, logs and temp files in a temp dir.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "fixtures/http_script_server.hpp"
#include "fixtures/tls_test_pki.hpp"
#include "http_probe/http_check.hpp"

namespace lumisk::http_probe {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* NGINX = "/usr/sbin/nginx";

void write_file(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

bool port_open(std::uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

class Nginx : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(NGINX)) << NGINX << " is missing: install nginx-light (tools/install-deps.sh)";
    dir_ = fs::temp_directory_path() / ("lumisk-nginx-" + std::to_string(::getpid()));
    fs::create_directories(dir_ / "html");
    pki_ = testing::make_test_pki();
    auto identity = pki_.issue({"localhost"}, {"127.0.0.1"});
    write_file(dir_ / "server.pem", identity.certificate_pem);
    write_file(dir_ / "server.key", identity.key_pem);
    http_port_ = testing::closed_port();
    https_port_ = testing::closed_port();
    std::string d = dir_.string();
    // The JSON is long enough that nginx compresses it.
    std::string body = R"({"result":"ok","version":"nginx-1","padding":")" + std::string(400, 'p') + "\"}";
    write_file(dir_ / "html" / "status.json", body);
    std::string common =
        "    gzip on; gzip_min_length 1; gzip_types application/json;\n"
        "    location = /status { default_type application/json; alias " +
        d +
        "/html/status.json; }\n"
        "    location = /old/status { return 301 /status; }\n";
    // nginx started by root hands its temporary folders to its worker user;
    // naming root keeps that possible inside a user namespace, where root is
    // the only user there is.
    write_file(dir_ / "nginx.conf",
               "daemon off;\nmaster_process off;\nuser root root;\nworker_processes 1;\npid " + d +
                   "/nginx.pid;\n"
                   "error_log " +
                   d +
                   "/error.log;\nevents { worker_connections 64; }\n"
                   "http {\n  access_log " +
                   d +
                   "/access.log;\n"
                   "  client_body_temp_path " +
                   d + "/body; proxy_temp_path " + d +
                   "/proxy;\n"
                   "  fastcgi_temp_path " +
                   d + "/fastcgi; uwsgi_temp_path " + d + "/uwsgi; scgi_temp_path " + d +
                   "/scgi;\n"
                   "  server {\n    listen 127.0.0.1:" +
                   std::to_string(http_port_) + ";\n" + common +
                   "  }\n"
                   "  server {\n    listen 127.0.0.1:" +
                   std::to_string(https_port_) +
                   " ssl;\n"
                   "    ssl_certificate " +
                   d + "/server.pem; ssl_certificate_key " + d + "/server.key;\n" + common + "  }\n}\n");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::execl(NGINX, NGINX, "-p", d.c_str(), "-c", (d + "/nginx.conf").c_str(), static_cast<char*>(nullptr));
      std::_Exit(127);
    }
    ASSERT_GT(pid_, 0);
    for (int i = 0; i < 100 && !(port_open(http_port_) && port_open(https_port_)); ++i)
      std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(port_open(http_port_) && port_open(https_port_))
        << "nginx did not start; see " << d << "/error.log";
  }

  void TearDown() override {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  http::ClientSettings settings() const {
    http::ClientSettings s;
    s.timeout = 3s;
    s.connect_timeout = 3s;
    s.trust_anchors = http::TrustAnchors::from_pem(pki_.ca_bundle());
    return s;
  }

  StatusJudgement check(const std::string& url) const {
    return classify_status_reply(fetch_status_reply(build_status_url(url), settings()));
  }

  std::string http_url() const { return "http://127.0.0.1:" + std::to_string(http_port_); }
  std::string https_url() const { return "https://localhost:" + std::to_string(https_port_); }

  fs::path dir_;
  testing::TestPki pki_;
  std::uint16_t http_port_ = 0;
  std::uint16_t https_port_ = 0;
  pid_t pid_ = -1;
};

TEST_F(Nginx, OkNotFoundAndRedirectOverHttpAndHttps) {
  const StatusJudgement ok{HttpCheckStatus::Ok, "nginx-1", std::nullopt};
  for (const std::string& base : {http_url(), https_url()}) {
    EXPECT_EQ(check(base), ok) << base;
    EXPECT_EQ(check(base + "/old/"), ok) << base;
    EXPECT_EQ(check(base + "/missing").error, base + "/missing/status: status code 404");
  }
  // nginx did compress the replies.
  std::ifstream log(dir_ / "access.log");
  std::string all((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(all.find("\"GET /old/status HTTP/1.1\" 301"), std::string::npos) << all;
  EXPECT_NE(all.find("lumisk/" LUMISK_VERSION), std::string::npos) << all;
}

TEST_F(Nginx, BodyWasGzipEncoded) {
  auto response = http::get(http_url() + "/status", settings());
  ASSERT_TRUE(response.ok());
  auto body = response->read_body(MAX_JSON_BODY);
  ASSERT_TRUE(body.ok());
  EXPECT_TRUE(std::string(body->begin(), body->end()).starts_with(R"({"result":"ok")"));
  // The same fetched by curl without decoding is shorter: nginx sent gzip.
  std::string command =
      "curl -s -H 'accept-encoding: gzip' http://127.0.0.1:" + std::to_string(http_port_) + "/status | wc -c";
  FILE* p = ::popen(command.c_str(), "r");
  ASSERT_NE(p, nullptr);
  unsigned long raw = 0;
  ASSERT_EQ(std::fscanf(p, "%lu", &raw), 1);
  ::pclose(p);
  EXPECT_LT(raw, body->size());
}

// The check's time beside curl's for the same URL, both against this nginx.
TEST_F(Nginx, ElapsedBesideCurl) {
  const int rounds = 20;
  std::uint64_t ours_ms = 0;
  long long ours_us = 0;  // the same checks timed finer, as elapsed_ms drops fractions
  double curl_s = 0;
  for (int i = 0; i < rounds; ++i) {
    auto [sender, receiver] = channel::unbounded<HttpCheckResult>();
    auto start = std::chrono::steady_clock::now();
    run_http_check(http_url(), std::move(sender), settings());
    ours_us += std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start)
                   .count();
    auto record = receiver.try_recv();
    ASSERT_TRUE(record.ok());
    ASSERT_EQ(record->status, HttpCheckStatus::Ok);
    ours_ms += record->elapsed_ms.value();
    std::string command = "curl -s -o /dev/null --compressed -w '%{time_total}' " + http_url() + "/status";
    FILE* p = ::popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    double t = 0;
    ASSERT_EQ(std::fscanf(p, "%lf", &t), 1);
    ::pclose(p);
    curl_s += t;
  }
  double curl_ms = curl_s * 1000.0;
  std::printf("run_http_check wall time over %d checks: %.3f ms\n", rounds,
              static_cast<double>(ours_us) / 1000.0);
  std::printf("elapsed_ms total over %d checks: %llu ms; curl time_total: %.3f ms; ratio %.2f\n", rounds,
              static_cast<unsigned long long>(ours_ms), curl_ms,
              curl_ms > 0 ? static_cast<double>(ours_ms) / curl_ms : 0.0);
  RecordProperty("elapsed_ms_total", std::to_string(ours_ms));
  RecordProperty("curl_ms_total", std::to_string(curl_ms));
  // Whole milliseconds against curl's microseconds: only a gross slowdown counts.
  EXPECT_LT(static_cast<double>(ours_ms), curl_ms * 10 + rounds);
}

}  // namespace
}  // namespace lumisk::http_probe
