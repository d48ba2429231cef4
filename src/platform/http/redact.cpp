#include "platform/http/redact.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/ascii.hpp"

namespace lumisk::http {

namespace {

constexpr std::string_view MASK = "***";

// Where a URL reader ends an authority (for the special schemes, which are
// the ones with credentials worth hiding here).
bool ends_authority(char c) {
  return c == '/' || c == '\\' || c == '?' || c == '#';
}

bool is_slash(char c) {
  return c == '/' || c == '\\';
}

// URL readers drop tabs and line breaks wherever they stand.
bool is_dropped(char c) {
  return c == '\t' || c == '\n' || c == '\r';
}

bool is_scheme_char(char c) {
  auto u = static_cast<unsigned char>(c);
  return ascii::is_alpha(u) || ascii::is_digit(u) || c == '+' || c == '-' || c == '.';
}

bool ends_word(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || ends_authority(c) ||
         (c != '\0' && std::strchr("\"'<>()[]{},;`|", c) != nullptr);
}

// Whether the ":" at `colon` ends the name of a scheme whose URLs have an
// authority even without slashes, at the start of the text or after a byte
// that cannot belong to a scheme.
bool ends_special_scheme(std::string_view text, std::size_t colon) {
  constexpr std::size_t LONGEST = 5;  // "https"
  constexpr std::size_t LOOK_BACK = 64;
  std::string name;  // backwards, in lower case
  std::size_t i = colon;
  while (i > 0 && colon - i < LOOK_BACK) {
    char c = text[i - 1];
    if (is_dropped(c)) {
      --i;
      continue;
    }
    if (!is_scheme_char(c)) break;
    if (name.size() == LONGEST) return false;
    name += ascii::to_lower(static_cast<unsigned char>(c));
    --i;
  }
  std::reverse(name.begin(), name.end());
  constexpr std::array<std::string_view, 5> SPECIAL = {"http", "https", "ws", "wss", "ftp"};
  return std::find(SPECIAL.begin(), SPECIAL.end(), name) != SPECIAL.end();
}

using Span = std::pair<std::size_t, std::size_t>;  // [first, last) of a password

// Passwords where a URL reader finds an authority: one pass over the
// segments between "/", "\", "?" and "#".
void authority_passwords(std::string_view text, std::vector<Span>& hidden) {
  const std::size_t n = text.size();
  bool authority_next = false;  // the segment that comes next begins an authority
  std::size_t i = 0;
  for (;;) {
    const std::size_t segment = i;
    std::size_t start = authority_next ? segment : std::string_view::npos;
    std::size_t scheme_colon = std::string_view::npos;
    std::size_t last_at = std::string_view::npos;
    std::size_t end = segment;
    for (; end < n && !ends_authority(text[end]); ++end) {
      if (text[end] == '@') {
        last_at = end;
      } else if (text[end] == ':' && start == std::string_view::npos && ends_special_scheme(text, end)) {
        scheme_colon = end;
        start = end + 1;
      }
    }
    if (start != std::string_view::npos && last_at != std::string_view::npos && last_at > start) {
      std::size_t colon = text.substr(start, last_at - start).find(':');
      if (colon != std::string_view::npos && start + colon + 1 < last_at)
        hidden.emplace_back(start + colon + 1, last_at);
    }
    if (end >= n) return;
    if (!is_slash(text[end])) {  // a query or a fragment: no authority in it
      authority_next = false;
      i = end + 1;
      continue;
    }
    std::size_t slashes = 0;
    i = end;
    for (; i < n && (is_slash(text[i]) || is_dropped(text[i])); ++i)
      slashes += is_slash(text[i]) ? 1 : 0;
    // "http:/x" is read as "http://x", the slashes being optional after a special scheme.
    bool scheme_ends_segment = scheme_colon != std::string_view::npos &&
                               std::all_of(text.begin() + static_cast<std::ptrdiff_t>(scheme_colon + 1),
                                           text.begin() + static_cast<std::ptrdiff_t>(end), is_dropped);
    authority_next = slashes >= 2 || scheme_ends_segment;
  }
}

// "user:pw@" in any word: whatever follows the word's first ":" up to an "@".
// A special scheme's "http:" in front of the word is no part of it, so that
// "http:user:pw@host" shows its user name.
void word_passwords(std::string_view text, std::vector<Span>& hidden) {
  std::size_t word = 0;
  std::size_t first_colon = std::string_view::npos;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (ends_word(c)) {
      word = i + 1;
      first_colon = std::string_view::npos;
    } else if (c == ':') {
      if (first_colon != std::string_view::npos) continue;
      bool scheme_only = std::all_of(text.begin() + static_cast<std::ptrdiff_t>(word),
                                     text.begin() + static_cast<std::ptrdiff_t>(i),
                                     [](char b) { return is_scheme_char(b) || is_dropped(b); });
      if (scheme_only && ends_special_scheme(text, i))
        word = i + 1;
      else
        first_colon = i;
    } else if (c == '@' && first_colon != std::string_view::npos && first_colon + 1 < i) {
      hidden.emplace_back(first_colon + 1, i);
    }
  }
}

}  // namespace

std::string redact_passwords(std::string_view text) {
  if (text.find('@') == std::string_view::npos) return std::string(text);
  std::vector<Span> hidden;
  authority_passwords(text, hidden);
  word_passwords(text, hidden);
  std::sort(hidden.begin(), hidden.end());
  std::string shown;
  shown.reserve(text.size());
  std::size_t done = 0;  // text[0, done) is in `shown`, or hidden
  for (std::size_t k = 0; k < hidden.size();) {
    auto [first, last] = hidden[k];
    // Overlapping and touching spans are hidden as one.
    while (++k < hidden.size() && hidden[k].first <= last)
      last = std::max(last, hidden[k].second);
    if (last <= done) continue;
    first = std::max(first, done);
    shown.append(text.substr(done, first - done));
    shown.append(MASK);
    done = last;
  }
  shown.append(text.substr(done));
  return shown;
}

}  // namespace lumisk::http
