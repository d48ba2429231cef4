// The status URL, the local time text and the judging of a reply.
#include <gtest/gtest.h>

#include "http_probe/check_result.hpp"
#include "http_probe/http_check.hpp"

namespace lumisk::http_probe {
namespace {

TEST(BuildStatusUrl, StripsTrailingSlashesAndAppendsThePath) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://device:8443", "https://device:8443/status"},
      {"https://device/", "https://device/status"},
      {"http://device/api///", "http://device/api/status"},
      {"http://device/x?a=1", "http://device/x?a=1/status"},
      {"http://device/x#frag/", "http://device/x#frag/status"},
      {"http://device/status", "http://device/status/status"},
      {"", "/status"},
      {"///", "/status"},
  };
  for (auto [url, expected] : cases)
    EXPECT_EQ(build_status_url(url), expected) << url;
}

TEST(FormatLocalTime, EightCharactersOfTwoDigitFields) {
  std::string t = format_local_time();
  ASSERT_EQ(t.size(), 8u) << t;
  EXPECT_EQ(t[2], ':');
  EXPECT_EQ(t[5], ':');
  int h = std::stoi(t.substr(0, 2)), m = std::stoi(t.substr(3, 2)), s = std::stoi(t.substr(6, 2));
  EXPECT_TRUE(h >= 0 && h <= 23 && m >= 0 && m <= 59 && s >= 0 && s <= 60) << t;
}

StatusJudgement judge(std::string_view body) {
  auto value = json::read(body);
  if (!value) return classify_status_reply(err(ReplyFailure{ReplyFailure::Stage::Body, value.error()}));
  return classify_status_reply(std::move(*value));
}

TEST(ClassifyStatusReply, JudgesTheValue) {
  using S = HttpCheckStatus;
  const std::string bad = std::string(BAD_RESPONSE_PREFIX);
  struct Case {
    const char* body;
    StatusJudgement expected;
  };
  const Case cases[] = {
      {R"({"result":"ok","version":"2.0"})", {S::Ok, "2.0", std::nullopt}},
      {R"({"result":"ok"})", {S::Ok, std::nullopt, std::nullopt}},
      {R"({"result":"ok","version":7})", {S::Ok, std::nullopt, std::nullopt}},
      {R"({"version":"\u00e9\n","result":"ok","x":[1]})", {S::Ok, "\xc3\xa9\n", std::nullopt}},
      {R"({"result":"OK"})", {S::BadResponse, std::nullopt, bad + R"({"result":"OK"})"}},
      {R"({"version":"2.0","result":"fail"})",
       {S::BadResponse, std::nullopt, bad + R"({"result":"fail","version":"2.0"})"}},
      {R"({"result":"ok ","version":"2.0"})",
       {S::BadResponse, std::nullopt, bad + R"({"result":"ok ","version":"2.0"})"}},
      {R"({"result":true})", {S::BadResponse, std::nullopt, bad + R"({"result":true})"}},
      {R"({"status":"ok"})", {S::BadResponse, std::nullopt, bad + R"({"status":"ok"})"}},
      {"[1, 2]", {S::BadResponse, std::nullopt, bad + "[1,2]"}},
      {R"("ok")", {S::BadResponse, std::nullopt, bad + R"("ok")"}},
      {"42", {S::BadResponse, std::nullopt, bad + "42"}},
      {"null", {S::BadResponse, std::nullopt, bad + "null"}},
      {" \r\n\t{\"result\":\"ok\"}\n", {S::Ok, std::nullopt, std::nullopt}},
      {"",
       {S::Error, std::nullopt,
        "JSON parse error: Failed to read JSON: EOF while parsing a value at line 1 column 0"}},
      {R"({"result":"ok"} x)",
       {S::Error, std::nullopt,
        "JSON parse error: Failed to read JSON: trailing characters at line 1 column 17"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(judge(c.body), c.expected) << c.body;
}

TEST(ClassifyStatusReply, FailuresKeepTheirForms) {
  using S = HttpCheckStatus;
  EXPECT_EQ(classify_status_reply(
                err(ReplyFailure{ReplyFailure::Stage::Request, "http://d/status: status code 500"})),
            (StatusJudgement{S::Error, std::nullopt, "http://d/status: status code 500"}));
  EXPECT_EQ(classify_status_reply(
                err(ReplyFailure{ReplyFailure::Stage::BodyTimeout, "timed out reading response"})),
            (StatusJudgement{S::Error, std::nullopt, "JSON parse error: timed out reading response"}));
  EXPECT_EQ(classify_status_reply(err(
                ReplyFailure{ReplyFailure::Stage::Body, "response body closed before all bytes were read"})),
            (StatusJudgement{
                S::Error, std::nullopt,
                "JSON parse error: Failed to read JSON: response body closed before all bytes were read"}));
}

}  // namespace
}  // namespace lumisk::http_probe
