// The judge of a status reply over any body read as JSON and over failures
// of every stage: Ok exactly for an object whose "result" is the string "ok"
// (with its "version" string), otherwise BadResponse with the value's compact
// text, which reads back as the same value; failures keep their forms.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

#include "http_probe/http_check.hpp"

using lumisk::http_probe::BAD_RESPONSE_PREFIX;
using lumisk::http_probe::classify_status_reply;
using lumisk::http_probe::HttpCheckStatus;
using lumisk::http_probe::JSON_ERROR_PREFIX;
using lumisk::http_probe::ReplyFailure;
using lumisk::http_probe::ReplyOutcome;

namespace {

void check_value(const lumisk::json::Value& value) {
  const auto judged = classify_status_reply(ReplyOutcome(value));
  const std::string* result = nullptr;
  const std::string* version = nullptr;
  if (const auto* object = std::get_if<lumisk::json::Object>(&value.data)) {
    if (auto r = object->find("result"); r != object->end())
      result = std::get_if<std::string>(&r->second.data);
    if (auto v = object->find("version"); v != object->end())
      version = std::get_if<std::string>(&v->second.data);
  }
  if (result != nullptr && *result == "ok") {
    if (judged.status != HttpCheckStatus::Ok || judged.error) __builtin_trap();
    if ((version == nullptr) != !judged.version || (version != nullptr && *version != *judged.version))
      __builtin_trap();
    return;
  }
  if (judged.status != HttpCheckStatus::BadResponse || judged.version || !judged.error) __builtin_trap();
  if (judged.error->rfind(BAD_RESPONSE_PREFIX, 0) != 0) __builtin_trap();
  auto again = lumisk::json::read(std::string_view(*judged.error).substr(BAD_RESPONSE_PREFIX.size()));
  if (!again || !(*again == value)) __builtin_trap();
}

void check_failure(ReplyFailure::Stage stage, const std::string& text) {
  const auto judged = classify_status_reply(ReplyOutcome(lumisk::err(ReplyFailure{stage, text})));
  if (judged.status != HttpCheckStatus::Error || judged.version || !judged.error) __builtin_trap();
  std::string expected;
  switch (stage) {
    case ReplyFailure::Stage::Request:
      expected = text;
      break;
    case ReplyFailure::Stage::BodyTimeout:
      expected = std::string(JSON_ERROR_PREFIX) + text;
      break;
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
    check_value(*value);
  else
    check_failure(ReplyFailure::Stage::Body, value.error());
  check_failure(stage, body);
  return 0;
}
