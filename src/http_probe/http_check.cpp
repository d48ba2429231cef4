/*
 * Runs one status check on its own thread. fetch_status_reply turns the GET and its body into
 * either a JSON document or a failure tagged with its stage. classify_status_reply turns that
 * outcome into a status, with either a version or an error text. run_http_check wraps both with
 * the local start time and the elapsed milliseconds, then sends one record. A failed body read
 * gets JSON_ERROR_PREFIX in front of its text, while a request failure keeps the client's text as
 * it is.
 */
#include "http_probe/http_check.hpp"

#include <chrono>

#include "platform/http/redact.hpp"

namespace lumisk::http_probe {

StatusJudgement classify_status_reply(const ReplyOutcome& outcome) {
  if (!outcome) {
    const ReplyFailure& failure = outcome.error();
    switch (failure.stage) {
      case ReplyFailure::Stage::Request: return {HttpCheckStatus::Error, std::nullopt, failure.text};
      case ReplyFailure::Stage::BodyTimeout:
        return {HttpCheckStatus::Error, std::nullopt, std::string(JSON_ERROR_PREFIX) + failure.text};
      case ReplyFailure::Stage::Body:
        return {HttpCheckStatus::Error, std::nullopt,
                std::string(JSON_ERROR_PREFIX) + "Failed to read JSON: " + failure.text};
    }
  }
  const json::Value value = outcome->root();
  const std::optional<json::Value> result = value.find("result");
  // Anything else falls to BadResponse: a missing "result", one that is not a string, or a string
  // other than "ok". For example, {"result":"OK"} gives BadResponse followed by its compact text.
  if (result && result->as_string() == "ok") {
    std::optional<std::string> version;
    // A "version" that is missing or not a string leaves version empty, and the status is still
    // Ok.
    if (const std::optional<json::Value> v = value.find("version"); v && v->as_string())
      version = std::string(*v->as_string());
    return {HttpCheckStatus::Ok, std::move(version), std::nullopt};
  }
  return {HttpCheckStatus::BadResponse, std::nullopt,
          std::string(BAD_RESPONSE_PREFIX) + json::to_compact_text(value)};
}

ReplyOutcome fetch_status_reply(const std::string& status_url, const http::ClientSettings& settings) {
  auto response = http::get(status_url, settings);
  if (!response) return err(ReplyFailure{ReplyFailure::Stage::Request, response.error().text()});
  auto body = response->read_body(MAX_JSON_BODY);
  if (!body) {
    // A timed-out read is kept apart because classify_status_reply does not add "Failed to read
    // JSON: " to its text.
    auto stage = body.error().timed_out ? ReplyFailure::Stage::BodyTimeout : ReplyFailure::Stage::Body;
    return err(ReplyFailure{stage, std::move(body.error().text)});
  }
  auto value = json::read(std::span<const std::uint8_t>(*body));
  if (!value) return err(ReplyFailure{ReplyFailure::Stage::Body, std::move(value.error())});
  return std::move(*value);
}

void run_http_check(std::string url, channel::Sender<HttpCheckResult> sender) {
  http::ClientSettings settings;
  settings.timeout = std::chrono::seconds(HTTP_TIMEOUT_SECS);
  settings.connect_timeout = std::chrono::seconds(CONNECT_TIMEOUT_SECS);
  settings.trust_anchors = http::TrustAnchors::built_in();
  settings.max_redirects = MAX_REDIRECTS;
  run_http_check(std::move(url), std::move(sender), settings);
}

void run_http_check(std::string url, channel::Sender<HttpCheckResult> sender,
                    const http::ClientSettings& settings) {
  HttpCheckResult record;
  record.status_url = build_status_url(url);
  // The clock starts before the request, so the elapsed time covers fetching and judging but not
  // building the record.
  auto start = std::chrono::steady_clock::now();
  record.checked_at = format_local_time();
  StatusJudgement judgement = classify_status_reply(fetch_status_reply(record.status_url, settings));
  auto elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  // The URL is moved only here, after build_status_url has read it.
  record.url = std::move(url);
  record.status = judgement.status;
  // The record's texts are what the user sees: a password in them (one a
  // server put in a redirect's Location, say) is hidden before they leave
  // the thread. The URL is the row's key and stays as typed.
  if (judgement.version) record.version = http::redact_passwords(*judgement.version);
  if (judgement.error) record.error = http::redact_passwords(*judgement.error);
  record.elapsed_ms = static_cast<std::uint64_t>(elapsed.count());
  // A failed send means the interface is gone: nobody is left to tell.
  (void)sender.send(std::move(record));
}

}  // namespace lumisk::http_probe
