// The client and the status check against a real web server that we did not
// write: Debian's nginx on 127.0.0.1.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "fixtures/local_nginx.hpp"
#include "http_probe/http_check.hpp"

namespace lumisk::http_probe {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class Nginx : public ::testing::Test {
 protected:
  void SetUp() override {
    nginx_.emplace("lumisk-nginx", "", [](const std::string& d) {
      return "    gzip on; gzip_min_length 1; gzip_types application/json;\n"
             "    location = /status { default_type application/json; alias " +
             d +
             "/html/status.json; }\n"
             "    location = /old/status { return 301 /status; }\n";
    });
    ASSERT_EQ(nginx_->failure(), "");
    // The JSON is long enough that nginx compresses it.
    std::string body = R"({"result":"ok","version":"nginx-1","padding":")" + std::string(400, 'p') + "\"}";
    testing::write_file(nginx_->folder() / "html" / "status.json", body);
  }

  http::ClientSettings settings() const {
    http::ClientSettings s;
    s.timeout = 3s;
    s.connect_timeout = 3s;
    s.trust_anchors = http::TrustAnchors::from_pem(nginx_->pki().ca_bundle());
    return s;
  }

  StatusJudgement check(const std::string& url) const {
    return classify_status_reply(fetch_status_reply(build_status_url(url), settings()));
  }

  std::string http_url() const { return "http://127.0.0.1:" + std::to_string(nginx_->http_port()); }
  std::string https_url() const { return "https://localhost:" + std::to_string(nginx_->https_port()); }

  std::optional<testing::LocalNginx> nginx_;
};

TEST_F(Nginx, OkNotFoundAndRedirectOverHttpAndHttps) {
  const StatusJudgement ok{HttpCheckStatus::Ok, "nginx-1", std::nullopt};
  for (const std::string& base : {http_url(), https_url()}) {
    EXPECT_EQ(check(base), ok) << base;
    EXPECT_EQ(check(base + "/old/"), ok) << base;
    EXPECT_EQ(check(base + "/missing").error, base + "/missing/status: status code 404");
  }
  // nginx did compress the replies.
  std::ifstream log(nginx_->folder() / "access.log");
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
      "curl -s -H 'accept-encoding: gzip' http://127.0.0.1:" + std::to_string(nginx_->http_port()) +
      "/status | wc -c";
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
