// How a URL is shown to the user: a password that the URL carries never
// appears on screen or in the event log. The URL itself (row key, request)
// keeps the text as typed; only what is displayed goes through here.
#pragma once
#include <string>
#include <string_view>

namespace lumisk::ui {

// `text` with the password of every "scheme://user:password@" in it replaced
// by "***"; text without such a password comes back unchanged. Never fails.
std::string redact_url_password(std::string_view text);

}  // namespace lumisk::ui
