// How texts that may hold URLs are shown to the user: a password that a URL
// carries never appears on screen or in the event log. The URL itself (row
// key, request) keeps the text as typed; only what is displayed goes through
// here.
#pragma once
#include <string>
#include <string_view>

namespace lumisk::http {

// `text` with every password that a URL-like part of it carries replaced by
// "***". Hidden are, before an "@":
//   - the password of an authority, where a URL reader would find one: after
//     "//" or "\\" (scheme or not), or after "http:", "https:", "ws:", "wss:"
//     or "ftp:" in any letter case even without slashes, up to the next "/",
//     "\", "?" or "#", the last "@" ending the user information and its
//     first ":" starting the password (so a password with spaces or a raw
//     "@" is hidden whole);
//   - in any other word (between white space, slashes, quotes or brackets),
//     whatever follows its first ":": "user:pw@" in a path, a query or an
//     error text is hidden too.
// Text without an "@" comes back unchanged; the result is its own fixed
// point. Linear in the length of the text.
std::string redact_passwords(std::string_view text);

}  // namespace lumisk::http
