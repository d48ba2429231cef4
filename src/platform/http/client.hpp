// A small HTTP/1.1 client: GET over plain TCP or TLS, one request per
// connection, redirects followed, and a display text for every failure.
#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/http/reply_body.hpp"
#include "platform/http/tls.hpp"
#include "platform/http/url.hpp"
#include "platform/result.hpp"

namespace lumisk::http {

// The client's own product token, sent as its User-Agent.
inline constexpr std::string_view USER_AGENT = "lumisk/" LUMISK_VERSION;

struct ClientSettings {
  // The whole request, counted from its start; the connection phase is not cut
  // short by it, but every read and write after it is.
  std::chrono::milliseconds timeout{8000};
  // The connection phase of each hop: name resolution and connecting.
  std::chrono::milliseconds connect_timeout{30000};
  // The trust anchors for https (none: every https request fails).
  TrustAnchors trust_anchors;
  // The request fails once this many replies in a row would have been
  // redirects, so at most max_redirects - 1 are followed.
  int max_redirects = 5;
};

enum class ErrorKind {
  BadUrl,
  UnknownScheme,
  DnsFailed,
  ConnectionFailed,
  TooManyRedirects,
  BadStatus,
  BadHeader,
  NetworkError,
  Status,  // the final reply's status is 400 or more
};

// "Bad URL", "Dns Failed", ...; "HTTP status error" for Status.
std::string_view error_kind_text(ErrorKind kind);

struct Error {
  ErrorKind kind = ErrorKind::NetworkError;
  // The request's URL as shown to the user (a password written as "***"):
  // the status URL, or for Status the URL that got the reply. Absent when the
  // URL itself could not be read.
  std::optional<std::string> url;
  std::optional<std::string> message;
  std::optional<std::string> cause;
  std::uint16_t status = 0;                    // Status only
  std::optional<std::string> redirected_from;  // Status only: the first URL, after a redirect

  // The display text: "URL: status code N[ (redirected from URL)]" for Status,
  // else "[URL: ]kind[: message][: cause]".
  std::string text() const;
};

class Connection;

// A reply of status below 400, its body still on the connection.
class Response {
 public:
  Response(Response&&) noexcept;
  Response& operator=(Response&&) noexcept;
  ~Response();

  std::uint16_t status() const { return status_; }
  const Url& url() const { return url_; }

  // The whole body, decoded from gzip when the reply says so, or why not:
  // a time-out, a cut-off or malformed body, or more than `limit` bytes.
  Result<BodyBytes, BodyError> read_body(std::size_t limit);

 private:
  friend Result<Response, Error> get(std::string_view url, const ClientSettings& settings);
  Response();
  std::uint16_t status_ = 0;
  Url url_;
  struct Body;
  std::unique_ptr<Body> body_;
};

// Where a redirect's Location leads from `current`: the URL to request next,
// or the failure (Bad URL when it cannot be resolved, Unknown Scheme when it
// leads to a scheme other than http and https). `shown` is the request's URL
// as failure texts show it. The message quotes the Location as the server
// sent it; texts for the user go through redact_passwords.
Result<Url, Error> follow_location(const Url& current, std::string_view location, const std::string& shown);

// GET `url`: the final reply of status below 400, or the failure. A status of
// 400 or more is a failure (kind Status) and its body is not read.
Result<Response, Error> get(std::string_view url, const ClientSettings& settings);

}  // namespace lumisk::http
