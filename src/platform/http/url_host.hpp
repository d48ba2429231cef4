// Host reading for the URL reader: domains through IDNA, IPv4 in every
// historical form, and IPv6 literals.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/http/url.hpp"

namespace lumisk::http {

struct UrlHost {
  HostKind kind = HostKind::Domain;
  std::string text;  // serialised form
};

// The host of a special URL, read from its raw (still percent-encoded) text;
// the reader's error when it is no valid host.
Result<UrlHost, UrlError> url_parse_host(std::string_view input);

// `s` with every ill-formed UTF-8 sequence replaced by U+FFFD, the way a
// decoder of the Encoding Standard reads bytes; never fails.
std::string url_utf8_sanitize(std::string_view s);

}  // namespace lumisk::http
