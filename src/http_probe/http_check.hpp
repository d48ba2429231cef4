// The check thread of the HTTP status probe, and the judging of its reply.
#pragma once
#include <optional>
#include <string>

#include "http_probe/check_result.hpp"
#include "platform/channel.hpp"
#include "platform/http/client.hpp"
#include "platform/json/json.hpp"
#include "platform/result.hpp"

namespace lumisk::http_probe {

// The most bytes of a decoded body that are read as JSON.
inline constexpr std::size_t MAX_JSON_BODY = 10 * 1024 * 1024;

// Why no JSON value came of the request.
struct ReplyFailure {
  enum class Stage {
    Request,      // the client's failure; `text` is its whole display text
    BodyTimeout,  // a time limit ran out while the body was read; `text` is the time-out's
    Body,         // the body could not be read, or held no JSON value; `text` is why
  };
  Stage stage = Stage::Request;
  std::string text;
};

using ReplyOutcome = Result<json::Document, ReplyFailure>;

struct StatusJudgement {
  HttpCheckStatus status = HttpCheckStatus::Error;
  std::optional<std::string> version;
  std::optional<std::string> error;
  bool operator==(const StatusJudgement&) const = default;
};

// Ok (with the "version" string when there is one) for an object whose
// "result" is the string "ok"; BadResponse with the value's compact text for
// any other value; Error with the failure's text when no value was read.
StatusJudgement classify_status_reply(const ReplyOutcome& outcome);

// GET `status_url` and read its body as one JSON value.
ReplyOutcome fetch_status_reply(const std::string& status_url, const http::ClientSettings& settings);

// The whole body of one check thread: requests build_status_url(url) with the
// 8 s and 30 s limits and the built-in trust anchors, and sends exactly one
// record, its version and error texts with any password hidden; when the
// receiving end is gone the record is dropped silently.
void run_http_check(std::string url, channel::Sender<HttpCheckResult> sender);

// The same with the client's limits and trust anchors given (for tests).
void run_http_check(std::string url, channel::Sender<HttpCheckResult> sender,
                    const http::ClientSettings& settings);

}  // namespace lumisk::http_probe
