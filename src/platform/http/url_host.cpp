/*
 * Parses the host part of a URL into a kind and a canonical text. Bracketed input goes to the IPv6
 * parser and is written back in compressed form. Other input is percent-decoded and checked for
 * forbidden bytes, then mapped to ASCII, by IDNA when needed or by lower-casing alone. A host
 * whose last label reads as a number must then parse as IPv4, in decimal, octal or hex parts;
 * otherwise it is a domain. url_utf8_sanitize replaces ill-formed UTF-8 with U+FFFD, and
 * domain_to_ascii uses it to refuse such input.
 */
#include "platform/http/url_host.hpp"

#include <idn2.h>

#include "platform/ascii.hpp"
#include "platform/utf8.hpp"

#include <array>
#include <cstdio>
#include <optional>
#include <vector>

namespace lumisk::http {
namespace {

using ascii::hex_value;
using ascii::is_digit;
using ascii::to_lower;

bool is_forbidden_domain_code_point(unsigned char c) {
  // Every byte up to and including space, so NUL, tab and line feed too, counts as forbidden, as
  // does DEL.
  if (c <= 0x20 || c == 0x7F) return true;
  switch (c) {
    case '#':
    case '%':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|': return true;
    default: return false;
  }
}

bool has_forbidden_domain_code_point(std::string_view s) {
  for (char c : s) {
    if (is_forbidden_domain_code_point(static_cast<unsigned char>(c))) return true;
  }
  return false;
}

// Numbers past 2^32 only need to be told apart from valid ones, so they stop
// growing there and a long run of digits cannot overflow.
constexpr std::uint64_t IPV4_NUMBER_CAP = std::uint64_t{1} << 33;

// A "0x" or "0X" prefix means hex, and a leading zero followed by more characters means octal:
// "0x1F" gives 31 and "010" gives 8, while "08" fails and "0" is decimal zero. A bare "0x" has no
// digits left and gives 0.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view s) {
  if (s.empty()) return std::nullopt;
  unsigned radix = 10;
  if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    s.remove_prefix(2);
    radix = 16;
  } else if (s.size() >= 2 && s[0] == '0') {
    s.remove_prefix(1);
    radix = 8;
  }
  std::uint64_t value = 0;
  for (char c : s) {
    unsigned digit;
    if (radix == 16 && ascii::is_hex_digit(c)) {
      digit = static_cast<unsigned>(hex_value(c));
    } else if (radix == 10 && is_digit(c)) {
      digit = static_cast<unsigned>(c - '0');
    } else if (radix == 8 && c >= '0' && c <= '7') {
      digit = static_cast<unsigned>(c - '0');
    } else {
      return std::nullopt;
    }
    value = value * radix + digit;
    // Before the cap is applied the value is at most 2^33 * 16 + 15, far below 2^64, so the
    // multiplication never wraps.
    if (value > IPV4_NUMBER_CAP) value = IPV4_NUMBER_CAP;
  }
  return value;
}

// A single trailing dot is ignored, as in "1.2.3.4.", but an input that is only empty gives false.
// Besides an all-digit label, a hex or octal label such as "0x1f" also counts, and so does a bare
// "0x", which parses as 0.
bool ends_in_a_number(std::string_view s) {
  auto parts = ascii::split(s, '.');
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  std::string_view last = parts.back();
  if (!last.empty()) {
    bool digits = true;
    for (char c : last)
      digits = digits && is_digit(c);
    if (digits) return true;
  }
  return parse_ipv4_number(last).has_value();
}

std::optional<std::uint32_t> parse_ipv4(std::string_view s) {
  auto parts = ascii::split(s, '.');
  // An empty part anywhere but the end, as in "1..2", reaches parse_ipv4_number and fails there.
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::vector<std::uint64_t> numbers;
  for (auto part : parts) {
    auto n = parse_ipv4_number(part);
    if (!n) return std::nullopt;
    numbers.push_back(*n);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return std::nullopt;
  }
  // With n parts the last one covers the remaining 5 - n bytes: for n = 1 the limit is 2^32, and
  // for n = 4 it is 256. A capped value, above 2^32, is always refused here.
  std::uint64_t limit = std::uint64_t{1} << (8 * (5 - numbers.size()));
  if (numbers.back() >= limit) return std::nullopt;
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
    address += numbers[i] << (8 * (3 - i));
  return static_cast<std::uint32_t>(address);
}

std::string serialize_ipv4(std::uint32_t a) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", (a >> 24) & 0xFF, (a >> 16) & 0xFF, (a >> 8) & 0xFF,
                a & 0xFF);
  return buf;
}

using Ipv6 = std::array<std::uint16_t, 8>;

// Each piece holds up to four hex digits. `compress` records the piece index where "::" stood, and
// an embedded dotted IPv4 fills the last two pieces.
std::optional<Ipv6> parse_ipv6(std::string_view in) {
  Ipv6 address{};
  int piece = 0;
  int compress = -1;
  std::size_t p = 0;
  auto at = [&](std::size_t i) -> int { return i < in.size() ? static_cast<unsigned char>(in[i]) : -1; };
  // A leading colon is only allowed as the start of "::".
  if (at(p) == ':') {
    if (at(p + 1) != ':') return std::nullopt;
    p += 2;
    ++piece;
    compress = piece;
  }
  while (at(p) != -1) {
    if (piece == 8) return std::nullopt;
    // A colon reached at the start of a piece means the previous separator was the first half of
    // "::".
    if (at(p) == ':') {
      if (compress != -1) return std::nullopt;
      ++p;
      ++piece;
      compress = piece;
      continue;
    }
    unsigned value = 0;
    int length = 0;
    // A fifth hex digit stops this loop and is then refused below, because it is neither ':' nor
    // '.'.
    while (length < 4 && at(p) != -1 && ascii::is_hex_digit(static_cast<char>(at(p)))) {
      value = value * 16 + static_cast<unsigned>(hex_value(static_cast<char>(at(p))));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      if (length == 0) return std::nullopt;
      // The digits just read as hex are read again as the first decimal IPv4 number, which needs
      // two free pieces.
      p -= static_cast<std::size_t>(length);
      if (piece > 6) return std::nullopt;
      int numbers_seen = 0;
      while (at(p) != -1) {
        int ipv4_piece = -1;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4) {
            ++p;
          } else {
            return std::nullopt;
          }
        }
        if (at(p) == -1 || !is_digit(static_cast<char>(at(p)))) return std::nullopt;
        while (at(p) != -1 && is_digit(static_cast<char>(at(p)))) {
          int number = at(p) - '0';
          if (ipv4_piece == -1) {
            ipv4_piece = number;
          } else if (ipv4_piece == 0) {
            // A multi-digit number with a leading zero, such as "01", is refused.
            return std::nullopt;
          } else {
            ipv4_piece = ipv4_piece * 10 + number;
          }
          if (ipv4_piece > 255) return std::nullopt;
          ++p;
        }
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    } else if (at(p) == ':') {
      ++p;
      // A trailing single colon, as in "1:", is refused.
      if (at(p) == -1) return std::nullopt;
    } else if (at(p) != -1) {
      return std::nullopt;
    }
    address[piece] = static_cast<std::uint16_t>(value);
    ++piece;
  }
  // The pieces written after "::" are moved to the end of the address. For "1::2", address[1] = 2
  // and piece = 2, so swaps = 1, and swapping address[7] with address[1] gives 1,0,0,0,0,0,0,2.
  if (compress != -1) {
    int swaps = piece - compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return std::nullopt;
  }
  return address;
}

std::string serialize_ipv6(const Ipv6& a) {
  // The first longest run of two or more zero pieces is written as "::".
  int compress = -1;
  // Because `best` starts at 1, a single zero piece is never compressed.
  int best = 1;
  for (int i = 0; i < 8;) {
    if (a[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && a[j] == 0)
      ++j;
    if (j - i > best) {
      best = j - i;
      compress = i;
    }
    i = j;
  }
  std::string out = "[";
  bool ignore_zero = false;
  for (int i = 0; i < 8; ++i) {
    if (ignore_zero && a[i] == 0) continue;
    ignore_zero = false;
    if (compress == i) {
      // Only at index 0 are both colons needed; otherwise the previous piece has already written
      // its trailing ':'. For 1,0,0,0,0,0,0,2 the output is "[1::2]".
      out += i == 0 ? "::" : ":";
      ignore_zero = true;
      continue;
    }
    char buf[8];
    std::snprintf(buf, sizeof buf, "%x", static_cast<unsigned>(a[i]));
    out += buf;
    if (i != 7) out += ':';
  }
  out += ']';
  return out;
}

// IDNA is needed for any non-ASCII byte, or for a label beginning "xn--", with the "xn" matched in
// either case.
bool needs_idna(std::string_view domain) {
  for (char c : domain) {
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  }
  for (auto label : ascii::split(domain, '.')) {
    if (label.size() >= 4 && to_lower(label[0]) == 'x' && to_lower(label[1]) == 'n' && label[2] == '-' &&
        label[3] == '-') {
      return true;
    }
  }
  return false;
}

std::optional<std::string> domain_to_ascii(const std::string& domain) {
  // An ASCII domain with no punycode label maps to its lower-case form, and
  // the IDNA library is left out there: it would apply DNS length limits
  // that URLs do not have.
  if (!needs_idna(domain)) {
    std::string out = domain;
    for (char& c : out)
      c = to_lower(c);
    return out;
  }
  // Bytes that are no UTF-8 would decode to U+FFFD, which IDNA refuses.
  if (url_utf8_sanitize(domain) != domain) return std::nullopt;
  uint8_t* out = nullptr;
  // The library allocates `out`, which is freed once it has been copied. Input is NFC-normalised
  // first, and nontransitional processing is used.
  int rc = idn2_lookup_u8(reinterpret_cast<const uint8_t*>(domain.c_str()), &out,
                          IDN2_NONTRANSITIONAL | IDN2_NFC_INPUT);
  if (rc != IDN2_OK) return std::nullopt;
  std::string result(reinterpret_cast<const char*>(out));
  idn2_free(out);
  for (char& c : result)
    c = to_lower(c);
  return result;
}

}  // namespace

std::string url_utf8_sanitize(std::string_view s) {
  static constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(s.size());
  auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const utf8::Sequence seq = utf8::next_sequence(bytes.subspan(i));
    if (seq.length != 0) {
      out.append(s.substr(i, seq.length));
      i += seq.length;
    } else {
      // The bytes read so far form one bad sequence; the byte that broke it
      // is read again as the start of the next.
      out += REPLACEMENT;
      // When bad_at is 0 the first byte was bad on its own; advancing by one byte keeps the loop
      // moving.
      i += seq.bad_at == 0 ? 1 : seq.bad_at;
    }
  }
  return out;
}

Result<UrlHost, UrlError> url_parse_host(std::string_view input) {
  if (!input.empty() && input.front() == '[') {
    // A lone "[" is refused as well.
    if (input.size() < 2 || input.back() != ']') return err(UrlError::InvalidIpv6Address);
    auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return err(UrlError::InvalidIpv6Address);
    return UrlHost{HostKind::Ipv6, serialize_ipv6(*address)};
  }
  std::string domain = ascii::percent_decode(input);
  // IDNA passes these ASCII characters through unchanged, so refusing them
  // first gives the same outcome and names the real fault.
  if (has_forbidden_domain_code_point(domain)) return err(UrlError::InvalidDomainCharacter);
  auto ascii = domain_to_ascii(domain);
  if (!ascii) return err(UrlError::IdnaError);
  // An empty input decodes and lowers to "", and ends up here.
  if (ascii->empty()) return err(UrlError::EmptyHost);
  // The ASCII form can differ from the decoded input, so it is checked again.
  if (has_forbidden_domain_code_point(*ascii)) return err(UrlError::InvalidDomainCharacter);
  // "0x7f.1" takes this path: 127 << 24 plus 1 gives 127.0.0.1.
  if (ends_in_a_number(*ascii)) {
    auto address = parse_ipv4(*ascii);
    if (!address) return err(UrlError::InvalidIpv4Address);
    return UrlHost{HostKind::Ipv4, serialize_ipv4(*address)};
  }
  return UrlHost{HostKind::Domain, std::move(*ascii)};
}

}  // namespace lumisk::http
