#include "ui/url_display.hpp"

namespace lumisk::ui {

namespace {

constexpr std::string_view SCHEME_END = "://";
constexpr std::string_view MASK = "***";

}  // namespace

std::string redact_url_password(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  std::size_t done = 0;  // text[0, done) is already in `shown`
  std::size_t search = 0;
  while (true) {
    std::size_t scheme_end = text.find(SCHEME_END, search);
    if (scheme_end == std::string_view::npos) break;
    std::size_t authority = scheme_end + SCHEME_END.size();
    std::size_t authority_end = text.find_first_of("/?#", authority);
    if (authority_end == std::string_view::npos) authority_end = text.size();
    std::string_view authority_text = text.substr(authority, authority_end - authority);
    // The last '@' ends the user information, as a URL reader splits it: a
    // password typed with a raw '@' in it is hidden whole.
    std::size_t at = authority_text.rfind('@');
    if (at != std::string_view::npos) {
      std::size_t colon = authority_text.substr(0, at).find(':');
      if (colon != std::string_view::npos && colon + 1 < at) {
        std::size_t password = authority + colon + 1;
        shown.append(text.substr(done, password - done));
        shown.append(MASK);
        done = authority + at;
      }
    }
    search = authority;
  }
  shown.append(text.substr(done));
  return shown;
}

}  // namespace lumisk::ui
