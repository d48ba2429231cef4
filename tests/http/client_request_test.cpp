// What a server receives from the client, and the bodies it sends back.
#include <gtest/gtest.h>

#include "fixtures/http_script_server.hpp"
#include "platform/http/client.hpp"

namespace lumisk::http {
namespace {

using lumisk::testing::gzip_bytes;
using lumisk::testing::http_reply;
using lumisk::testing::ScriptConnection;
using lumisk::testing::ScriptServer;

ClientSettings quick() {
  ClientSettings s;
  // Nothing here stalls; the limits only keep a broken client from hanging.
  s.timeout = std::chrono::milliseconds(20000);
  s.connect_timeout = std::chrono::milliseconds(20000);
  return s;
}

// A server that answers every request with `reply`.
ScriptServer answering(std::string reply) {
  return ScriptServer([reply](ScriptConnection& c, int) {
    c.read_request();
    c.send(reply);
  });
}

// The body of a GET, or "E:" and the failure.
std::string fetch_body(const std::string& url, std::size_t limit = 10 << 20) {
  auto response = get(url, quick());
  if (!response) return "E:" + response.error().text();
  auto body = response->read_body(limit);
  if (!body) return "E:" + body.error().text;
  return std::string(body->begin(), body->end());
}

TEST(Request, HeadAsTheServerSeesIt) {
  ScriptServer server = answering(http_reply(200, "{}"));
  std::string host = "127.0.0.1:" + std::to_string(server.port());
  std::string expected_tail =
      "User-Agent: lumisk/" LUMISK_VERSION "\r\nAccept: */*\r\naccept-encoding: gzip\r\n";
  struct Case {
    std::string url;
    std::string expected;
  };
  const Case cases[] = {
      {server.url() + "/status", "GET /status HTTP/1.1\r\nHost: " + host + "\r\n" + expected_tail + "\r\n"},
      {server.url() + "/x?a=1/status",
       "GET /x?a=1/status HTTP/1.1\r\nHost: " + host + "\r\n" + expected_tail + "\r\n"},
      {"http://user:pa%20ss@127.0.0.1:" + std::to_string(server.port()) + "/status",
       "GET /status HTTP/1.1\r\nHost: " + host + "\r\n" + expected_tail +
           "Authorization: Basic dXNlcjpwYSBzcw==\r\n\r\n"},
      {"http://only@127.0.0.1:" + std::to_string(server.port()) + "/status",
       "GET /status HTTP/1.1\r\nHost: " + host + "\r\n" + expected_tail +
           "Authorization: Basic b25seTo=\r\n\r\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fetch_body(c.url), "{}") << c.url;
    ASSERT_FALSE(server.requests().empty());
    EXPECT_EQ(server.requests().back(), c.expected) << c.url;
  }
}

TEST(Request, HostWithoutTheDefaultPort) {
  // Each case has a namespace of its own, so port 80 is free here.
  ScriptServer server(
      [](ScriptConnection& c, int) {
        c.read_request();
        c.send(http_reply(200, "{}"));
      },
      std::nullopt, 80);
  EXPECT_EQ(fetch_body("http://localhost/status"), "{}");
  EXPECT_EQ(fetch_body("http://127.0.0.1:80/status"), "{}");
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_TRUE(requests[0].starts_with("GET /status HTTP/1.1\r\nHost: localhost\r\n")) << requests[0];
  EXPECT_TRUE(requests[1].starts_with("GET /status HTTP/1.1\r\nHost: 127.0.0.1\r\n")) << requests[1];
}

TEST(Request, Ipv6AddressHost) {
  ScriptServer server(
      [](ScriptConnection& c, int) {
        c.read_request();
        c.send(http_reply(200, "{}"));
      },
      std::nullopt, 0, true);
  EXPECT_EQ(fetch_body(server.url() + "/status"), "{}");
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_TRUE(server.requests()[0].starts_with(
      "GET /status HTTP/1.1\r\nHost: [::1]:" + std::to_string(server.port()) + "\r\n"))
      << server.requests()[0];
}

TEST(Body, FramingsAndEncodings) {
  const std::string json = "{\"result\":\"ok\",\"version\":\"1.2\"}";
  struct Case {
    const char* name;
    std::string reply;
  };
  const Case cases[] = {
      {"length", http_reply(200, json)},
      {"gzip", http_reply(200, gzip_bytes(json), {"Content-Encoding: gzip"})},
      {"chunked", http_reply(200, "5\r\n{\"res\r\n1A\r\nult\":\"ok\",\"version\":\"1.2\"}\r\n0\r\n\r\n",
                             {"Transfer-Encoding: chunked"}, false)},
      {"chunked gzip",
       [&] {
         std::string packed = gzip_bytes(json);
         char size[16];
         std::snprintf(size, sizeof size, "%zx", packed.size());
         return http_reply(200, std::string(size) + "\r\n" + packed + "\r\n0\r\n\r\n",
                           {"Transfer-Encoding: chunked", "Content-Encoding: gzip"}, false);
       }()},
      {"until close", http_reply(200, json, {}, false)},
  };
  for (const Case& c : cases) {
    ScriptServer server = answering(c.reply);
    EXPECT_EQ(fetch_body(server.url() + "/status"), json) << c.name;
  }
}

TEST(Body, LimitHoldsForPlainAndGzipBodies) {
  const std::size_t limit = 10 << 20;
  const std::string too_large = "E:response body larger than 10485760 bytes";
  {
    ScriptServer server = answering(http_reply(200, std::string(limit, ' ')));
    EXPECT_EQ(fetch_body(server.url() + "/").size(), limit);
  }
  {
    ScriptServer server = answering(http_reply(200, std::string(limit + 1, ' ')));
    EXPECT_EQ(fetch_body(server.url() + "/"), too_large);
  }
  {
    ScriptServer server = answering(http_reply(200, std::string(limit + 1, ' '), {}, false));
    EXPECT_EQ(fetch_body(server.url() + "/"), too_large);
  }
  {
    // A gzip bomb: 64 MiB of zeros in about 64 KiB.
    std::string bomb = gzip_bytes(std::string(std::size_t{64} << 20, '\0'));
    ScriptServer server = answering(http_reply(200, bomb, {"Content-Encoding: gzip"}));
    EXPECT_EQ(fetch_body(server.url() + "/"), too_large);
  }
}

}  // namespace
}  // namespace lumisk::http
