// Well-formed UTF-8 as Unicode defines it: no overlong form, no surrogate,
// nothing above U+10FFFF. Shared by every reader of outside text.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

namespace lumisk::utf8 {

struct Sequence {
  std::size_t length = 0;  // bytes of the well-formed sequence; 0 when there is none
  std::size_t bad_at = 0;  // without one: offset of the byte that breaks it (0: the lead byte)
  bool truncated = false;  // without one: the bytes end before the sequence does
};

// The sequence that starts at the first byte of `bytes` (which must not be empty).
constexpr Sequence next_sequence(std::span<const std::uint8_t> bytes) {
  const std::uint8_t lead = bytes[0];
  if (lead < 0x80) return {1, 0, false};
  std::size_t extra = 0;
  std::uint8_t low = 0x80;
  std::uint8_t high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2;
    if (lead == 0xE0) low = 0xA0;   // shorter forms are overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
  } else {
    return {0, 0, false};
  }
  for (std::size_t k = 1; k <= extra; ++k) {
    if (k >= bytes.size()) return {0, k, true};
    if (bytes[k] < low || bytes[k] > high) return {0, k, false};
    low = 0x80;
    high = 0xBF;
  }
  return {extra + 1, 0, false};
}

constexpr bool is_valid(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const Sequence s = next_sequence(bytes);
    if (s.length == 0) return false;
    bytes = bytes.subspan(s.length);
  }
  return true;
}

}  // namespace lumisk::utf8
