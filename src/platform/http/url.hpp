// URLs of the special schemes http and https, read after the WHATWG URL Standard.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.hpp"

namespace lumisk::http {

enum class UrlError {
  EmptyHost,
  IdnaError,
  InvalidPort,
  InvalidIpv4Address,
  InvalidIpv6Address,
  InvalidDomainCharacter,
  RelativeUrlWithoutBase,
  RelativeUrlWithCannotBeABaseBase,
  SetHostOnCannotBeABaseUrl,
  Overflow,
};

// "EmptyHost", "IdnaError", ...: the error's name; never fails.
std::string_view url_error_name(UrlError e);
// "empty host", "invalid international domain name", ...: the error's text for
// users; never fails.
std::string_view url_error_description(UrlError e);

enum class HostKind { Domain, Ipv4, Ipv6 };

struct Url {
  std::string scheme;    // lower case: "http", "https", or another one that is refused
  std::string username;  // percent-encoded as serialised
  std::string password;  // percent-encoded as serialised
  HostKind host_kind = HostKind::Domain;
  std::string host;                     // serialised: ASCII domain, dotted IPv4, or "[...]" IPv6
  std::optional<std::uint16_t> port;    // absent when it is the scheme's default
  std::string path;                     // serialised, at least "/"; for another
                                        // scheme, all that follows its colon
  std::optional<std::string> query;     // without the "?"
  std::optional<std::string> fragment;  // without the "#"

  // The port, else 80 for http and 443 for https (0 for another scheme).
  std::uint16_t port_or_default() const;
  // The whole URL as the standard serialises it; never fails.
  std::string serialize() const;
  // The same, with a password (when there is one) written as "***", for texts
  // that a user sees.
  std::string serialize_redacted() const;
  bool operator==(const Url&) const = default;
};

// An absolute URL, or `input` resolved against `base` when one is given; the
// first fault found when it is no valid URL (RelativeUrlWithoutBase for a
// relative reference without a base). A scheme other than http and https is
// kept in `scheme`, in lower case, so that the client can refuse it by name.
Result<Url, UrlError> parse_url(std::string_view input, const Url* base = nullptr);

}  // namespace lumisk::http
