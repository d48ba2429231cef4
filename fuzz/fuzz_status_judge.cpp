// The judge of a status reply over any body read as JSON and over failures
// of every stage: Ok exactly for an object whose "result" is the string "ok"
// (with its "version" string), otherwise BadResponse with the value's compact
// text, which reads back as the same value; failures keep their forms.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "http_probe/http_check.hpp"

using lumisk::http_probe::BAD_RESPONSE_PREFIX;
using lumisk::http_probe::classify_status_reply;
using lumisk::http_probe::HttpCheckStatus;
using lumisk::http_probe::JSON_ERROR_PREFIX;
using lumisk::http_probe::ReplyFailure;
using lumisk::http_probe::ReplyOutcome;

namespace {

void check_value(std::string_view body) {
  auto document = lumisk::json::read(body);
  if (!document) __builtin_trap();
  const auto judged = classify_status_reply(ReplyOutcome(std::move(*document)));
  const auto value = lumisk::json::read(body);  // the same again, as the judge never saw it
  std::optional<std::string_view> result;
  std::optional<std::string_view> version;
  if (value->is_object()) {
    if (auto r = value->find("result")) result = r->as_string();
    if (auto v = value->find("version")) version = v->as_string();
  }
  if (result && *result == "ok") {
    if (judged.status != HttpCheckStatus::Ok || judged.error) __builtin_trap();
    if (version.has_value() != judged.version.has_value() || (version && *version != *judged.version))
      __builtin_trap();
    return;
  }
  if (judged.status != HttpCheckStatus::BadResponse || judged.version || !judged.error) __builtin_trap();
  if (judged.error->rfind(BAD_RESPONSE_PREFIX, 0) != 0) __builtin_trap();
  auto again = lumisk::json::read(std::string_view(*judged.error).substr(BAD_RESPONSE_PREFIX.size()));
  if (!again || !(*again == *value)) __builtin_trap();
}

void check_failure(ReplyFailure::Stage stage, const std::string& text) {
  const auto judged = classify_status_reply(ReplyOutcome(lumisk::err(ReplyFailure{stage, text})));
  if (judged.status != HttpCheckStatus::Error || judged.version || !judged.error) __builtin_trap();
  std::string expected;
  switch (stage) {
    case ReplyFailure::Stage::Request: expected = text; break;
    case ReplyFailure::Stage::BodyTimeout: expected = std::string(JSON_ERROR_PREFIX) + text; break;
    case ReplyFailure::Stage::Body:
      expected = std::string(JSON_ERROR_PREFIX) + "Failed to read JSON: " + text;
      break;
  }
  if (*judged.error != expected) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  const auto stage = provider.PickValueInArray(
      {ReplyFailure::Stage::Request, ReplyFailure::Stage::BodyTimeout, ReplyFailure::Stage::Body});
  const std::string body = provider.ConsumeRemainingBytesAsString();
  auto value = lumisk::json::read(body);
  if (value)
    check_value(body);
  else
    check_failure(ReplyFailure::Stage::Body, value.error());
  check_failure(stage, body);
  return 0;
}
