// The check thread end to end: one record on the queue, with every field.
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <optional>
#include <thread>

#include "fixtures/http_script_server.hpp"
#include "fixtures/system_error_texts.hpp"
#include "http_probe/http_check.hpp"

namespace lumisk::http_probe {
namespace {

using lumisk::testing::http_reply;
using lumisk::testing::ScriptConnection;
using lumisk::testing::ScriptServer;
using lumisk::testing::UnansweredPort;
using namespace std::chrono_literals;

http::ClientSettings quick() {
  http::ClientSettings s;
  s.timeout = 2s;
  s.connect_timeout = 2s;
  return s;
}

ScriptServer answering(std::string reply) {
  return ScriptServer([reply](ScriptConnection& c, int) {
    c.read_request();
    c.send(reply);
  });
}

// Runs one check on its own thread, as the interface does, and takes its records.
std::vector<HttpCheckResult> run_on_thread(const std::string& url,
                                           std::optional<http::ClientSettings> settings,
                                           std::chrono::seconds wait = 5s) {
  auto [sender, receiver] = channel::unbounded<HttpCheckResult>();
  std::thread worker([url, settings, s = std::move(sender)]() mutable {
    if (settings)
      run_http_check(url, std::move(s), *settings);
    else
      run_http_check(url, std::move(s));
  });
  worker.detach();
  std::vector<HttpCheckResult> records;
  for (;;) {
    auto got = receiver.recv_for(wait);
    if (!got) {
      EXPECT_EQ(got.error(), channel::RecvError::Disconnected) << "the thread neither sent nor ended";
      break;
    }
    records.push_back(std::move(*got));
  }
  return records;
}

TEST(RunHttpCheck, OneRecordWithEveryField) {
  ScriptServer server = answering(http_reply(200, R"({"result":"ok","version":"4.2"})"));
  std::string url = server.url() + "//";
  auto records = run_on_thread(url, quick());
  ASSERT_EQ(records.size(), 1u);
  const HttpCheckResult& r = records[0];
  EXPECT_EQ(r.url, url);
  EXPECT_EQ(r.status_url, server.url() + "/status");
  EXPECT_EQ(r.status, HttpCheckStatus::Ok);
  EXPECT_EQ(r.version, "4.2");
  EXPECT_EQ(r.error, std::nullopt);
  EXPECT_EQ(r.checked_at.size(), 8u);
  ASSERT_TRUE(r.elapsed_ms.has_value());
  EXPECT_LT(*r.elapsed_ms, 2000u);
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST(RunHttpCheck, BadResponseAndErrorRecords) {
  ScriptServer bad = answering(http_reply(200, R"({"version":"2.0","result":"fail"})"));
  auto records = run_on_thread(bad.url(), quick());
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].status, HttpCheckStatus::BadResponse);
  EXPECT_EQ(records[0].version, std::nullopt);
  EXPECT_EQ(records[0].error, R"(result != "ok": {"result":"fail","version":"2.0"})");
  EXPECT_TRUE(records[0].elapsed_ms.has_value());

  ScriptServer failing = answering(http_reply(500, R"({"result":"ok"})"));
  records = run_on_thread(failing.url(), quick());
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].status, HttpCheckStatus::Error);
  EXPECT_EQ(records[0].error, failing.url() + "/status: status code 500");
}

TEST(RunHttpCheck, DroppedReceiverEndsTheThreadSilently) {
  // The interface goes away while the check is under way: the server holds
  // its answer until the receiving end is gone, so the record is made and
  // sent into a queue without receiver.
  auto interface_gone = std::make_shared<std::promise<void>>();
  std::shared_future<void> gone = interface_gone->get_future().share();
  ScriptServer server([gone](ScriptConnection& c, int) {
    c.read_request();
    gone.wait_for(10s);
    c.send(http_reply(200, R"({"result":"ok"})"));
  });
  auto [sender, receiver] = channel::unbounded<HttpCheckResult>();
  std::optional<channel::Receiver<HttpCheckResult>> interface(std::move(receiver));

  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  auto ended = std::make_shared<std::promise<void>>();
  std::future<void> thread_ended = ended->get_future();
  std::thread worker([url = server.url(), s = std::move(sender), ended]() mutable {
    run_http_check(url, std::move(s), quick());
    ended->set_value();
  });
  for (int i = 0; i < 500 && server.requests().empty(); ++i)
    std::this_thread::sleep_for(10ms);
  interface.reset();
  interface_gone->set_value();
  const bool ended_in_time = thread_ended.wait_for(5s) == std::future_status::ready;
  if (ended_in_time)
    worker.join();
  else
    worker.detach();  // it would keep the test from ending
  const std::string out = ::testing::internal::GetCapturedStdout();
  const std::string err = ::testing::internal::GetCapturedStderr();

  EXPECT_TRUE(ended_in_time) << "the thread did not end once its record could not be sent";
  EXPECT_EQ(out, "");
  EXPECT_EQ(err, "");
  EXPECT_EQ(server.requests().size(), 1u);  // asked once, never again
}

TEST(RunHttpCheck, PasswordsInTheRecordAreHidden) {
  // A server that puts its own credentials in a redirect's Location; and a
  // URL typed with the scheme in capitals, read as http, credentials sent.
  struct Case {
    std::string location;
    std::string error_end;  // after the status URL
  };
  const Case cases[] = {
      {"http://u2:srvpw@[::bad/",
       "/status: Bad URL: Bad redirection: http://u2:***@[::bad/: invalid IPv6 address"},
      {"\\\\u2:srvpw@[::bad", "/status: Bad URL: Bad redirection: \\\\u2:***@[::bad: invalid IPv6 address"},
      {"ftp://u2:srvpw@files.example/fw.bin", "/status: Unknown Scheme: ftp://u2:***@files.example/fw.bin"},
  };
  for (const Case& c : cases) {
    ScriptServer server = answering(http_reply(302, "", {"Location: " + c.location}));
    const std::string typed = "HTTP://tech:s3cret@127.0.0.1:" + std::to_string(server.port());
    auto records = run_on_thread(typed, quick());
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].url, typed);  // the row's key stays as typed
    EXPECT_EQ(records[0].error, "http://tech:***@127.0.0.1:" + std::to_string(server.port()) + c.error_end);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_TRUE(server.requests()[0].starts_with("GET /status HTTP/1.1\r\nHost: 127.0.0.1:"))
        << server.requests()[0];
    EXPECT_NE(server.requests()[0].find("Authorization: Basic dGVjaDpzM2NyZXQ=\r\n"), std::string::npos);
  }
}

TEST(RunHttpCheck, RealEightSecondLimitOnASilentServer) {
  ScriptServer server([](ScriptConnection& c, int) {
    c.read_request();
    c.wait_for_close(20s);
  });
  auto records = run_on_thread(server.url(), std::nullopt, 15s);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].error,
            server.url() + "/status: Network Error: Network Error: Error encountered in the status line: " +
                testing::TIMED_OUT_TEXT);
  ASSERT_TRUE(records[0].elapsed_ms.has_value());
  EXPECT_GE(*records[0].elapsed_ms, 7990u);
  EXPECT_LT(*records[0].elapsed_ms, 8500u);
}

TEST(RunHttpCheck, RealThirtySecondConnectLimit) {
  UnansweredPort unanswered;
  std::string url = "http://127.0.0.1:" + std::to_string(unanswered.port());
  auto records = run_on_thread(url, std::nullopt, 40s);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].error, url + "/status: Connection Failed: Connect error: connection timed out");
  ASSERT_TRUE(records[0].elapsed_ms.has_value());
  EXPECT_GE(*records[0].elapsed_ms, 29990u);
  EXPECT_LT(*records[0].elapsed_ms, 30500u);
}

}  // namespace
}  // namespace lumisk::http_probe
