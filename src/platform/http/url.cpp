/*
 * Parses http and https URLs in one pass with a state machine after the WHATWG URL Standard, and
 * serialises them back. parse_url trims leading and trailing controls and spaces, drops tabs and
 * newlines, and sanitises UTF-8. It then walks the input a byte at a time; a state may step p back
 * so that another state sees the same byte, or rewind it so that the authority text is re-read as
 * the host. Path segments collect in a vector, resolved against "." and "..", and are joined at
 * the end. Other fields are percent-encoded as they are read, each with its own encode set.
 */
#include "platform/http/url.hpp"

#include <cstddef>
#include <limits>
#include <vector>

#include "platform/ascii.hpp"
#include "platform/http/url_host.hpp"

namespace lumisk::http {
namespace {

// Offsets into a URL are 32-bit in the programs that read it after us.
constexpr std::size_t MAX_URL_SIZE = std::numeric_limits<std::uint32_t>::max();

bool is_special(std::string_view scheme) {
  return scheme == "http" || scheme == "https";
}

std::uint16_t default_port(std::string_view scheme) {
  if (scheme == "http") return 80;
  if (scheme == "https") return 443;
  return 0;
}

using ascii::is_alpha;
using ascii::is_digit;
using ascii::to_lower;

// Also takes DEL and every byte above ASCII, so each UTF-8 byte is percent-encoded.
bool in_c0_control_set(unsigned char c) {
  return c < 0x20 || c > 0x7E;
}
bool in_fragment_set(unsigned char c) {
  return in_c0_control_set(c) || c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
}
// The sets nest: the special query and path sets extend this one, and the userinfo set extends the
// path set.
bool in_query_set(unsigned char c) {
  return in_c0_control_set(c) || c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
}
bool in_special_query_set(unsigned char c) {
  return in_query_set(c) || c == '\'';
}
bool in_path_set(unsigned char c) {
  return in_query_set(c) || c == '?' || c == '^' || c == '`' || c == '{' || c == '}';
}
bool in_userinfo_set(unsigned char c) {
  // The range from '[' to '^' takes in '[', '\\', ']' and '^'.
  return in_path_set(c) || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' ||
         (c >= '[' && c <= '^') || c == '|';
}

// A byte in the set becomes '%' and two upper-case hex digits, high half first: a space gives
// "%20", 0xC3 gives "%C3".
void append_encoded(std::string& out, int c, bool (*in_set)(unsigned char)) {
  auto b = static_cast<unsigned char>(c);
  if (!in_set(b)) {
    out.push_back(static_cast<char>(b));
    return;
  }
  static constexpr char HEX[] = "0123456789ABCDEF";
  out.push_back('%');
  out.push_back(HEX[b >> 4]);
  out.push_back(HEX[b & 0xF]);
}

bool is_single_dot(std::string_view s) {
  // Segments are compared after encoding, so an encoded dot counts too, in either case.
  return s == "." || ascii::equals_ignoring_case(s, "%2e");
}
bool is_double_dot(std::string_view s) {
  return s == ".." || ascii::equals_ignoring_case(s, ".%2e") || ascii::equals_ignoring_case(s, "%2e.") ||
         ascii::equals_ignoring_case(s, "%2e%2e");
}

// One leading slash is removed before splitting on '/'; an empty path gives no segments.
std::vector<std::string> split_path(std::string_view path) {
  std::vector<std::string> segments;
  if (path.empty()) return segments;
  if (path.front() == '/') path.remove_prefix(1);
  for (std::string_view segment : ascii::split(path, '/'))
    segments.emplace_back(segment);
  return segments;
}

enum class State {
  SchemeStart,
  Scheme,
  NoScheme,
  SpecialRelativeOrAuthority,
  SpecialAuthoritySlashes,
  SpecialAuthorityIgnoreSlashes,
  Relative,
  RelativeSlash,
  Authority,
  Host,
  Port,
  PathStart,
  Path,
  Query,
  Fragment,
};

// What at() gives past either end of the input; it matches no character class.
constexpr int END = -1;

std::string serialize_url(const Url& url, bool redact) {
  std::string out = url.scheme;
  out += ':';
  if (is_special(url.scheme)) {
    out += "//";
    // The userinfo is written when either part is set; the port only when it differs from the
    // default, having been dropped at parse time.
    if (!url.username.empty() || !url.password.empty()) {
      out += url.username;
      if (!url.password.empty()) {
        out += ':';
        out += redact ? std::string_view("***") : std::string_view(url.password);
      }
      out += '@';
    }
    out += url.host;
    if (url.port) {
      out += ':';
      out += std::to_string(*url.port);
    }
    out += url.path.empty() ? std::string_view("/") : std::string_view(url.path);
  } else {
    // For another scheme the path holds all that followed the colon.
    out += url.path;
  }
  if (url.query) {
    out += '?';
    out += *url.query;
  }
  if (url.fragment) {
    out += '#';
    out += *url.fragment;
  }
  return out;
}

}  // namespace

std::string_view url_error_name(UrlError e) {
  switch (e) {
    case UrlError::EmptyHost: return "EmptyHost";
    case UrlError::IdnaError: return "IdnaError";
    case UrlError::InvalidPort: return "InvalidPort";
    case UrlError::InvalidIpv4Address: return "InvalidIpv4Address";
    case UrlError::InvalidIpv6Address: return "InvalidIpv6Address";
    case UrlError::InvalidDomainCharacter: return "InvalidDomainCharacter";
    case UrlError::RelativeUrlWithoutBase: return "RelativeUrlWithoutBase";
    case UrlError::RelativeUrlWithCannotBeABaseBase: return "RelativeUrlWithCannotBeABaseBase";
    case UrlError::SetHostOnCannotBeABaseUrl: return "SetHostOnCannotBeABaseUrl";
    case UrlError::Overflow: return "Overflow";
  }
  return "?";
}

std::string_view url_error_description(UrlError e) {
  switch (e) {
    case UrlError::EmptyHost: return "empty host";
    case UrlError::IdnaError: return "invalid international domain name";
    case UrlError::InvalidPort: return "invalid port number";
    case UrlError::InvalidIpv4Address: return "invalid IPv4 address";
    case UrlError::InvalidIpv6Address: return "invalid IPv6 address";
    case UrlError::InvalidDomainCharacter: return "invalid domain character";
    case UrlError::RelativeUrlWithoutBase: return "relative URL without a base";
    case UrlError::RelativeUrlWithCannotBeABaseBase: return "relative URL with a cannot-be-a-base base";
    case UrlError::SetHostOnCannotBeABaseUrl: return "a cannot-be-a-base URL doesn\u2019t have a host to set";
    case UrlError::Overflow: return "URLs more than 4 GB are not supported";
  }
  return "?";
}

std::uint16_t Url::port_or_default() const {
  return port ? *port : default_port(scheme);
}

std::string Url::serialize() const {
  return serialize_url(*this, false);
}

std::string Url::serialize_redacted() const {
  return serialize_url(*this, true);
}

Result<Url, UrlError> parse_url(std::string_view raw, const Url* base) {
  // Checked before any copy is made.
  if (raw.size() > MAX_URL_SIZE) return err(UrlError::Overflow);

  std::size_t first = 0;
  std::size_t last = raw.size();
  while (first < last && static_cast<unsigned char>(raw[first]) <= 0x20)
    ++first;
  while (last > first && static_cast<unsigned char>(raw[last - 1]) <= 0x20)
    --last;
  std::string stripped;
  stripped.reserve(last - first);
  for (std::size_t i = first; i < last; ++i) {
    char c = raw[i];
    if (c != '\t' && c != '\n' && c != '\r') stripped.push_back(c);
  }
  const std::string input = url_utf8_sanitize(stripped);
  // Signed, so that p can step back to -1 and at() can test both ends.
  const auto n = static_cast<std::ptrdiff_t>(input.size());

  Url url;
  std::vector<std::string> path;
  std::string buffer;
  bool at_sign_seen = false;
  bool inside_brackets = false;
  bool password_token_seen = false;
  State state = State::SchemeStart;

  // Any position outside the input reads as END, which is how each state sees the end.
  auto at = [&](std::ptrdiff_t i) -> int {
    return i >= 0 && i < n ? static_cast<unsigned char>(input[static_cast<std::size_t>(i)]) : END;
  };
  auto copy_authority = [&] {
    url.username = base->username;
    url.password = base->password;
    url.host_kind = base->host_kind;
    url.host = base->host;
    url.port = base->port;
  };
  auto set_host = [&](UrlHost h) {
    url.host_kind = h.kind;
    url.host = std::move(h.text);
  };

  for (std::ptrdiff_t p = 0;; ++p) {
    const int c = at(p);
    switch (state) {
      case State::SchemeStart:
        if (is_alpha(c)) {
          buffer.push_back(to_lower(c));
          state = State::Scheme;
        } else {
          state = State::NoScheme;
          // Stepping back lets NoScheme see the same byte after the loop's ++p.
          --p;
        }
        break;

      case State::Scheme:
        if (is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.') {
          buffer.push_back(to_lower(c));
        } else if (c == ':') {
          url.scheme = std::move(buffer);
          buffer.clear();
          if (!is_special(url.scheme)) {
            // Other schemes are only named, so that the caller can refuse
            // them; what follows the colon is kept as it stands.
            url.path = input.substr(static_cast<std::size_t>(p + 1));
            return url;
          }
          // Only a base with the same scheme lets "https:foo" resolve against it.
          state = (base && base->scheme == url.scheme) ? State::SpecialRelativeOrAuthority
                                                       : State::SpecialAuthoritySlashes;
        } else {
          buffer.clear();
          state = State::NoScheme;
          // Not a scheme after all, so the parse restarts at the first byte in NoScheme; the
          // loop's ++p turns -1 into 0.
          p = -1;
        }
        break;

      case State::NoScheme:
        if (!base) return err(UrlError::RelativeUrlWithoutBase);
        // A base of another scheme is held opaque, so nothing resolves
        // against it.
        if (!is_special(base->scheme)) return err(UrlError::RelativeUrlWithCannotBeABaseBase);
        state = State::Relative;
        --p;
        break;

      case State::SpecialRelativeOrAuthority:
        if (c == '/' && at(p + 1) == '/') {
          state = State::SpecialAuthorityIgnoreSlashes;
          ++p;
        } else {
          state = State::Relative;
          --p;
        }
        break;

      case State::Relative:
        url.scheme = base->scheme;
        if (c == '/' || c == '\\') {
          state = State::RelativeSlash;
        } else {
          // A reference that doesn't start with a slash keeps the base's authority, path and
          // query. Other text replaces the last base segment, so "c" against "/a/b" gives "/a/c".
          // A "?" or "#" keeps the whole base path.
          copy_authority();
          path = split_path(base->path);
          url.query = base->query;
          if (c == '?') {
            url.query = std::string();
            state = State::Query;
          } else if (c == '#') {
            url.fragment = std::string();
            state = State::Fragment;
          } else if (c != END) {
            url.query.reset();
            if (!path.empty()) path.pop_back();
            state = State::Path;
            --p;
          }
        }
        break;

      case State::RelativeSlash:
        if (c == '/' || c == '\\') {
          state = State::SpecialAuthorityIgnoreSlashes;
        } else {
          copy_authority();
          state = State::Path;
          --p;
        }
        break;

      // Missing slashes are tolerated: "http:example.com" still reaches Authority.
      case State::SpecialAuthoritySlashes:
        state = State::SpecialAuthorityIgnoreSlashes;
        if (c == '/' && at(p + 1) == '/') {
          ++p;
        } else {
          --p;
        }
        break;

      case State::SpecialAuthorityIgnoreSlashes:
        if (c != '/' && c != '\\') {
          state = State::Authority;
          --p;
        }
        break;

      case State::Authority:
        if (c == '@') {
          // An earlier '@' belongs to the userinfo, so "a@b@host" gives the username "a%40b".
          if (at_sign_seen) buffer.insert(0, "%40");
          at_sign_seen = true;
          for (char ch : buffer) {
            // Only the first ':' splits the username from the password; later ones are encoded, so
            // "u:p:q" gives the password "p%3Aq".
            if (ch == ':' && !password_token_seen) {
              password_token_seen = true;
              continue;
            }
            append_encoded(password_token_seen ? url.password : url.username, static_cast<unsigned char>(ch),
                           in_userinfo_set);
          }
          buffer.clear();
        } else if (c == END || c == '/' || c == '?' || c == '#' || c == '\\') {
          // "u@/" has userinfo but no host.
          if (at_sign_seen && buffer.empty()) return err(UrlError::EmptyHost);
          p -= static_cast<std::ptrdiff_t>(buffer.size()) + 1;
          buffer.clear();
          state = State::Host;
        } else {
          buffer.push_back(static_cast<char>(c));
        }
        break;

      case State::Host:
        // Colons inside "[...]" belong to the IPv6 address and don't start a port.
        if (c == ':' && !inside_brackets) {
          if (buffer.empty()) return err(UrlError::EmptyHost);
          auto host = url_parse_host(buffer);
          if (!host) return err(host.error());
          set_host(std::move(host.value()));
          buffer.clear();
          state = State::Port;
        } else if (c == END || c == '/' || c == '?' || c == '#' || c == '\\') {
          // Stepped back so that PathStart sees the byte that ended the host.
          --p;
          if (buffer.empty()) return err(UrlError::EmptyHost);
          auto host = url_parse_host(buffer);
          if (!host) return err(host.error());
          set_host(std::move(host.value()));
          buffer.clear();
          state = State::PathStart;
        } else {
          if (c == '[') inside_brackets = true;
          if (c == ']') inside_brackets = false;
          buffer.push_back(static_cast<char>(c));
        }
        break;

      case State::Port:
        if (is_digit(c)) {
          buffer.push_back(static_cast<char>(c));
        } else if (c == END || c == '/' || c == '?' || c == '#' || c == '\\') {
          if (!buffer.empty()) {
            std::uint32_t value = 0;
            for (char d : buffer) {
              // Checked after each digit, so value stays below 655360 and can't overflow; "65536"
              // fails at its last digit, and "0080" gives 80.
              value = value * 10 + static_cast<std::uint32_t>(d - '0');
              if (value > 65535) return err(UrlError::InvalidPort);
            }
            if (value == default_port(url.scheme)) {
              url.port.reset();
            } else {
              url.port = static_cast<std::uint16_t>(value);
            }
            buffer.clear();
          }
          state = State::PathStart;
          --p;
        } else {
          return err(UrlError::InvalidPort);
        }
        break;

      case State::PathStart:
        state = State::Path;
        // One leading slash is consumed here; any other byte is re-read by Path.
        if (c != '/' && c != '\\') --p;
        break;

      case State::Path:
        if (c == END || c == '/' || c == '\\' || c == '?' || c == '#') {
          const bool slash = c == '/' || c == '\\';
          // ".." drops the last segment; at '?', '#' or the end it also leaves an empty one, so
          // "/a/b/.." gives "/a/" and "/a/b/../c" gives "/a/c".
          if (is_double_dot(buffer)) {
            if (!path.empty()) path.pop_back();
            if (!slash) path.emplace_back();
          } else if (is_single_dot(buffer)) {
            // "." adds nothing, except at the end, where it too leaves a trailing slash.
            if (!slash) path.emplace_back();
          } else {
            path.push_back(buffer);
          }
          buffer.clear();
          if (c == '?') {
            url.query = std::string();
            state = State::Query;
          } else if (c == '#') {
            url.fragment = std::string();
            state = State::Fragment;
          }
        } else {
          append_encoded(buffer, c, in_path_set);
        }
        break;

      case State::Query:
        if (c == '#') {
          url.fragment = std::string();
          state = State::Fragment;
        } else if (c != END) {
          // Only special schemes get here, so the set that also encodes a single quote always
          // applies.
          append_encoded(*url.query, c, in_special_query_set);
        }
        break;

      case State::Fragment:
        if (c != END) append_encoded(*url.fragment, c, in_fragment_set);
        break;
    }
    // Stops only after the END position is handled, so each state can close its buffer; a step
    // back from END keeps the loop going.
    if (p >= n) break;
  }

  // No segments gives "/"; otherwise each segment gets a leading slash, so ["a", ""] gives "/a/".
  if (path.empty()) {
    url.path = "/";
  } else {
    for (const auto& segment : path) {
      url.path += '/';
      url.path += segment;
    }
  }
  // Percent-encoding can triple an input that was just within the limit.
  if (url.path.size() + url.host.size() + url.username.size() + url.password.size() +
          (url.query ? url.query->size() : 0) + (url.fragment ? url.fragment->size() : 0) + 32 >
      MAX_URL_SIZE) {
    return err(UrlError::Overflow);
  }
  return url;
}

}  // namespace lumisk::http
