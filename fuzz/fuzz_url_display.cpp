// Normalising what a user types and every text that a check of it shows: for
// any typed text holding "user:<secret>@" and any Location a server sends
// holding "u2:<secret>@", no text of the result row, of the log line or of
// the check's error holds either secret. The secrets are written in mixed
// case, which no host text keeps.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "http_probe/check_result.hpp"
#include "platform/http/client.hpp"
#include "platform/http/redact.hpp"
#include "ui/frame.hpp"
#include "ui/http_check_row.hpp"
#include "ui/http_results.hpp"

using namespace lumisk;

namespace {

constexpr std::string_view TYPED_SECRET = "Pw9Q";
constexpr std::string_view SERVER_SECRET = "Sv8Z";

// The secrets begin with capitals that the texts around them never hold:
// nothing but the secret itself can form one, not even once a URL reader has
// dropped tabs and line breaks or decoded a host.
std::string without_secrets(std::string text) {
  for (char& c : text)
    if (c == TYPED_SECRET[0] || c == SERVER_SECRET[0]) c = static_cast<char>(c - 'A' + 'a');
  return text;
}

bool shows_a_secret(std::string_view text) {
  return text.find(TYPED_SECRET) != std::string_view::npos ||
         text.find(SERVER_SECRET) != std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  const std::string before = without_secrets(provider.ConsumeRandomLengthString(120));
  const std::string after = without_secrets(provider.ConsumeRandomLengthString(120));
  const std::string location_before = without_secrets(provider.ConsumeRandomLengthString(80));
  const std::string location_after = without_secrets(provider.ConsumeRemainingBytesAsString());
  const std::string typed = before + "user:" + std::string(TYPED_SECRET) + "@" + after;
  const std::string location = location_before + "u2:" + std::string(SERVER_SECRET) + "@" + location_after;

  // Texts without an "@" are shown as they are.
  for (const std::string& part : {before, after})
    if (part.find('@') == std::string::npos && http::redact_passwords(part) != part) __builtin_trap();

  auto url = ui::normalise_check_url(typed);
  if (!url) __builtin_trap();  // the text holds more than white space
  http_probe::HttpCheckResult record;
  record.url = *url;
  record.status_url = http_probe::build_status_url(*url);

  // The failures a check of this URL can report, as the client writes them.
  std::vector<std::string> errors;
  auto parsed = http::parse_url(record.status_url);
  if (!parsed) {
    errors.push_back(http::Error{http::ErrorKind::BadUrl, std::nullopt,
                                 "failed to parse URL: " + std::string(http::url_error_name(parsed.error())),
                                 std::string(http::url_error_description(parsed.error())), 0, std::nullopt}
                         .text());
  } else {
    const std::string shown = parsed->serialize_redacted();
    errors.push_back(http::Error{
        http::ErrorKind::DnsFailed, shown,
        "resolve dns name '" + parsed->host + ":" + std::to_string(parsed->port_or_default()) + "'",
        "Name or service not known", 0, std::nullopt}
                         .text());
    errors.push_back(
        http::Error{http::ErrorKind::Status, shown, std::nullopt, std::nullopt, 401, std::nullopt}.text());
    auto next = http::follow_location(*parsed, location, shown);
    if (next)
      errors.push_back(http::Error{http::ErrorKind::Status, next->serialize_redacted(), std::nullopt,
                                   std::nullopt, 404, shown}
                           .text());
    else
      errors.push_back(next.error().text());
  }

  std::vector<std::string> texts = {ui::shown_row_url(record), ui::request_line(record)};
  for (const std::string& error : errors) {
    // The record carries its error as the check thread stores it.
    record.status = http_probe::HttpCheckStatus::Error;
    record.error = http::redact_passwords(error);
    if (http::redact_passwords(*record.error) != *record.error) __builtin_trap();  // a fixed point
    texts.push_back(*record.error);
    texts.push_back(ui::http_result_line(record));
  }
  // A server may put the same text in its version.
  record.status = http_probe::HttpCheckStatus::Ok;
  record.error.reset();
  record.version = http::redact_passwords(location);
  texts.push_back("v" + *record.version);
  texts.push_back(ui::http_result_line(record));

  for (const std::string& text : texts)
    if (shows_a_secret(text)) __builtin_trap();
  return 0;
}
