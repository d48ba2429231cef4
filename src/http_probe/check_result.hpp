// The record of one HTTP status check, and the helpers that the check thread
// and the interface share.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lumisk::http_probe {

enum class HttpCheckStatus : std::uint8_t { Checking = 0, Ok = 1, BadResponse = 2, Error = 3 };

struct HttpCheckResult {
  std::string url;         // as normalised from the user's text; the row's key
  std::string status_url;  // build_status_url(url)
  HttpCheckStatus status = HttpCheckStatus::Checking;
  std::optional<std::string> version;
  std::optional<std::string> error;
  std::string checked_at;  // local HH:MM:SS at which the check began
  std::optional<std::uint64_t> elapsed_ms;
  bool operator==(const HttpCheckResult&) const = default;
};

inline constexpr std::string_view STATUS_PATH = "/status";
inline constexpr int HTTP_TIMEOUT_SECS = 8;
inline constexpr int CONNECT_TIMEOUT_SECS = 30;
inline constexpr int MAX_REDIRECTS = 5;
inline constexpr const char* TIME_FORMAT = "%H:%M:%S";
inline constexpr std::string_view JSON_ERROR_PREFIX = "JSON parse error: ";
inline constexpr std::string_view BAD_RESPONSE_PREFIX = "result != \"ok\": ";

// `url` without every trailing "/", then STATUS_PATH; nothing else is parsed.
std::string build_status_url(std::string_view url);

// The current local wall-clock time as HH:MM:SS.
std::string format_local_time();

}  // namespace lumisk::http_probe
