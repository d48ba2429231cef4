// Every failure a check can meet on this machine, with the exact text the
// user reads, against scripted servers on 127.0.0.1 and short limits.
#include <gtest/gtest.h>

#include <thread>

#include "fixtures/http_script_server.hpp"
#include "fixtures/system_error_texts.hpp"
#include "http_probe/http_check.hpp"

namespace lumisk::http_probe {
namespace {

using lumisk::testing::closed_port;
using lumisk::testing::http_reply;
using lumisk::testing::ScriptConnection;
using lumisk::testing::ScriptServer;
using lumisk::testing::UnansweredPort;
using namespace std::chrono_literals;

const std::string TIMED_OUT = testing::TIMED_OUT_TEXT;
const std::string REFUSED = testing::REFUSED_TEXT;
const std::string NO_NAME_SERVER = testing::NO_NAME_SERVER_TEXT;
const std::string OK_BODY = R"({"result":"ok","version":"3.1"})";

http::ClientSettings quick(std::chrono::milliseconds timeout = 600ms,
                           std::chrono::milliseconds connect = 600ms) {
  http::ClientSettings s;
  s.timeout = timeout;
  s.connect_timeout = connect;
  return s;
}

StatusJudgement check(const std::string& url, const http::ClientSettings& settings = quick()) {
  return classify_status_reply(fetch_status_reply(build_status_url(url), settings));
}

std::string error_of(const std::string& url, const http::ClientSettings& settings = quick()) {
  StatusJudgement j = check(url, settings);
  EXPECT_EQ(j.status, HttpCheckStatus::Error) << url;
  return j.error.value_or("(no error)");
}

// A server that plays `script` on every connection after reading the request.
ScriptServer scripted(std::function<void(ScriptConnection&)> script) {
  return ScriptServer([script](ScriptConnection& c, int) {
    c.read_request();
    script(c);
  });
}

TEST(CheckFailure, ConnectingAndResolving) {
  std::string refused = "http://127.0.0.1:" + std::to_string(closed_port());
  EXPECT_EQ(error_of(refused), refused + "/status: Connection Failed: Connect error: " + REFUSED);

  UnansweredPort unanswered;
  std::string hanging = "http://127.0.0.1:" + std::to_string(unanswered.port());
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(error_of(hanging, quick(5000ms, 300ms)),
            hanging + "/status: Connection Failed: Connect error: connection timed out");
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, 290ms);
  EXPECT_LT(took, 1500ms);

  // This namespace has no route to any name server.
  EXPECT_EQ(
      error_of("http://cast-device.example:8080"),
      "http://cast-device.example:8080/status: Dns Failed: resolve dns name 'cast-device.example:8080': " +
          NO_NAME_SERVER);
  EXPECT_EQ(
      error_of("https://cast!device.example"),
      "https://cast!device.example/status: Dns Failed: parsing 'cast!device.example': invalid dns name");
  EXPECT_EQ(error_of("http://exa mple.com"),
            "Bad URL: failed to parse URL: InvalidDomainCharacter: invalid domain character");
}

TEST(CheckFailure, ConnectionMadeAfterTheDeadline) {
  // The connection phase may outlast the whole-request limit, but a connection
  // made after it is not used. The queue is freed while the client waits, so
  // the system's retried SYN (about a second later) is answered.
  UnansweredPort unanswered;
  std::string late = "http://127.0.0.1:" + std::to_string(unanswered.port());
  std::thread releaser([&] {
    std::this_thread::sleep_for(200ms);
    unanswered.release();
  });
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(error_of(late, quick(300ms, 5000ms)),
            late + "/status: Network Error: timed out reading response");
  EXPECT_GT(std::chrono::steady_clock::now() - start, 300ms);
  releaser.join();
}

TEST(CheckFailure, ReplyHead) {
  struct Case {
    const char* name;
    std::function<void(ScriptConnection&)> script;
    std::string expected;  // after "<status URL>: "
  };
  const Case cases[] = {
      {"never answers", [](ScriptConnection& c) { c.wait_for_close(); },
       "Network Error: Network Error: Error encountered in the status line: " + TIMED_OUT},
      {"closes at once", [](ScriptConnection&) {}, "Network Error: Unexpected EOF"},
      {"stalls in the headers",
       [](ScriptConnection& c) {
         c.send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n");
         c.wait_for_close();
       },
       "Network Error: Network Error: Error encountered in a header: " + TIMED_OUT},
      {"closes after the status line", [](ScriptConnection& c) { c.send("HTTP/1.1 200 OK\r\n"); },
       "Network Error: Unexpected EOF"},
      {"ends inside a line", [](ScriptConnection& c) { c.send("HTTP/1.1 200 OK\r\nContent-Ty"); },
       "Network Error: Header field didn't end with \\n: \"Content-Ty\""},
      {"huge header line",
       [](ScriptConnection& c) {
         c.send("HTTP/1.1 200 OK\r\nX-Big: " + std::string(102400, 'b') + "\r\n\r\n");
       },
       "Network Error: header field longer than 102400 bytes"},
      {"huge status line", [](ScriptConnection& c) { c.send("HTTP/1.1 200 " + std::string(200000, 'b')); },
       "Network Error: header field longer than 102400 bytes"},
      {"broken status line", [](ScriptConnection& c) { c.send("HTTP/1.1 OK 200\r\n\r\n"); },
       "Bad Status: invalid status line: \"HTTP/1.1 OK 200\""},
      {"broken header", [](ScriptConnection& c) { c.send("HTTP/1.1 200 OK\r\nContent-Length 5\r\n\r\n"); },
       "Bad Header: header line without a colon: \"Content-Length 5\""},
      {"status 500", [](ScriptConnection& c) { c.send(http_reply(500, OK_BODY)); }, "status code 500"},
      {"status 404", [](ScriptConnection& c) { c.send(http_reply(404, "")); }, "status code 404"},
  };
  for (const Case& c : cases) {
    ScriptServer server = scripted(c.script);
    EXPECT_EQ(error_of(server.url()), server.url() + "/status: " + c.expected) << c.name;
  }
}

TEST(CheckFailure, ReplyBody) {
  struct Case {
    const char* name;
    std::function<void(ScriptConnection&)> script;
    std::string expected;
    std::chrono::milliseconds timeout = 1500ms;
  };
  const Case cases[] = {
      {"stalled body",
       [](ScriptConnection& c) {
         c.send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"res");
         c.wait_for_close();
       },
       "JSON parse error: " + TIMED_OUT},
      {"short body", [](ScriptConnection& c) { c.send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{}"); },
       "JSON parse error: Failed to read JSON: response body closed before all bytes were read"},
      {"cut-off chunks",
       [](ScriptConnection& c) {
         c.send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n");
       },
       "JSON parse error: Failed to read JSON: response body closed before all bytes were read"},
      {"broken chunks",
       [](ScriptConnection& c) { c.send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nxyz\r\n"); },
       "JSON parse error: Failed to read JSON: invalid chunk size line: \"xyz\""},
      {"broken gzip",
       [](ScriptConnection& c) {
         c.send(http_reply(200, "{\"result\":\"ok\"}", {"Content-Encoding: gzip"}));
       },
       "JSON parse error: Failed to read JSON: invalid gzip data: incorrect header check"},
      {"empty body", [](ScriptConnection& c) { c.send(http_reply(200, "")); },
       "JSON parse error: Failed to read JSON: EOF while parsing a value at line 1 column 0"},
      {"trailing characters", [](ScriptConnection& c) { c.send(http_reply(200, "{\"result\":\"ok\"}\n}")); },
       "JSON parse error: Failed to read JSON: trailing characters at line 2 column 1"},
      {"too large", [](ScriptConnection& c) { c.send(http_reply(200, std::string((10 << 20) + 1, ' '))); },
       "JSON parse error: Failed to read JSON: response body larger than 10485760 bytes", 20s},
  };
  for (const Case& c : cases) {
    ScriptServer server = scripted(c.script);
    EXPECT_EQ(error_of(server.url(), quick(c.timeout)), c.expected) << c.name;
  }
}

// A server whose connection `index` gets replies[index] (the last one repeats).
ScriptServer chain(std::vector<std::string> replies) {
  return ScriptServer([replies](ScriptConnection& c, int index) {
    c.read_request();
    c.send(replies[std::min<std::size_t>(static_cast<std::size_t>(index), replies.size() - 1)]);
  });
}

TEST(CheckFailure, Redirects) {
  const std::string ok = http_reply(200, OK_BODY);
  auto moved = [](int status, const std::string& to) { return http_reply(status, "", {"Location: " + to}); };
  {
    ScriptServer server = chain({moved(302, "/moved"), http_reply(404, "")});
    EXPECT_EQ(error_of(server.url()),
              server.url() + "/moved: status code 404 (redirected from " + server.url() + "/status)");
  }
  {
    // Four redirects of every kind are followed.
    ScriptServer server =
        chain({moved(301, "/a"), moved(303, "b/c"), moved(307, "../d?q=1"), moved(308, "/e"), ok});
    StatusJudgement j = check(server.url());
    EXPECT_EQ(j, (StatusJudgement{HttpCheckStatus::Ok, "3.1", std::nullopt}));
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 5u);
    const char* paths[] = {"GET /status ", "GET /a ", "GET /b/c ", "GET /d?q=1 ", "GET /e "};
    for (std::size_t i = 0; i < 5; ++i)
      EXPECT_TRUE(requests[i].starts_with(paths[i])) << requests[i];
  }
  {
    ScriptServer server =
        chain({moved(302, "/a"), moved(302, "/b"), moved(302, "/c"), moved(302, "/d"), moved(302, "/e"), ok});
    EXPECT_EQ(error_of(server.url()),
              server.url() + "/status: Too Many Redirects: reached max redirects (5)");
    EXPECT_EQ(server.requests().size(), 5u);
  }
  {
    // The fifth 3xx reply fails even when it is no redirect.
    ScriptServer server = chain(
        {moved(302, "/a"), moved(302, "/b"), moved(302, "/c"), moved(302, "/d"), http_reply(300, OK_BODY)});
    EXPECT_EQ(error_of(server.url()),
              server.url() + "/status: Too Many Redirects: reached max redirects (5)");
  }
  // Replies that are not followed are read as JSON like any other.
  for (const std::string& reply :
       {http_reply(302, OK_BODY), http_reply(300, OK_BODY, {"Location: /x"}),
        http_reply(304, "", {"Location: /x"}), http_reply(305, OK_BODY, {"Location: /x"})}) {
    ScriptServer server = chain({reply});
    StatusJudgement j = check(server.url());
    if (reply.starts_with("HTTP/1.1 304"))
      EXPECT_EQ(j.error,
                "JSON parse error: Failed to read JSON: EOF while parsing a value at line 1 column 0");
    else
      EXPECT_EQ(j.status, HttpCheckStatus::Ok) << reply;
    EXPECT_EQ(server.requests().size(), 1u);
  }
  {
    ScriptServer server = chain({moved(302, "http://[::1")});
    EXPECT_EQ(error_of(server.url()),
              server.url() + "/status: Bad URL: Bad redirection: http://[::1: invalid IPv6 address");
  }
  {
    ScriptServer server = chain({moved(302, "FTP://files.example/fw.bin")});
    EXPECT_EQ(error_of(server.url()), server.url() + "/status: Unknown Scheme: ftp://files.example/fw.bin");
  }
  {
    ScriptServer server = chain({moved(302, "http://127.0.0.1:" + std::to_string(closed_port()) + "/x")});
    std::string text = error_of(server.url());
    EXPECT_TRUE(
        text.starts_with(server.url() + "/status: Connection Failed: Connect error: Connection refused"))
        << text;
  }
}

TEST(CheckFailure, PasswordNeverShown) {
  ScriptServer server = chain({http_reply(500, ""), http_reply(200, "{}")});
  std::string base = "http://tech:s3cret@127.0.0.1:" + std::to_string(server.port());
  std::string shown = "http://tech:***@127.0.0.1:" + std::to_string(server.port());
  EXPECT_EQ(error_of(base), shown + "/status: status code 500");
  EXPECT_EQ(check(base).error, std::string(BAD_RESPONSE_PREFIX) + "{}");
  // The request still carries the credentials.
  for (const auto& request : server.requests())
    EXPECT_NE(request.find("Authorization: Basic dGVjaDpzM2NyZXQ=\r\n"), std::string::npos) << request;
  std::string refused = "http://tech:s3cret@127.0.0.1:" + std::to_string(closed_port());
  std::string text = error_of(refused);
  EXPECT_EQ(text.find("s3cret"), std::string::npos) << text;
}

}  // namespace
}  // namespace lumisk::http_probe
